/*
 * Builds the inside of the popover in the constructor, then switches a stacked widget between its
 * loading, documentation and error pages. The page on top of the stack is the state itself:
 * state() reads it back, and no separate flag has to agree with it. showLoading, showDocumentation
 * and showFailure each take the current Palette colours again before they switch, and start or
 * stop the spinner to match the page. Neither button is connected here; their owner reaches them
 * through the accessors.
 */
#include "ui/kit/DocsPopoverContent.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include "ui/kit/DocumentationBrowser.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Spinner.h"

namespace pelorin {

namespace {

// A cross in the colour given, drawn at two scales.
QIcon closeIcon(const QColor& colour) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(12 * scale, 12 * scale);
        // The ratio lets the drawing below use one 12-point square for both sizes: at scale 2 the
        // pixmap is 24 pixels wide, yet the strokes still run from 2.5 to 9.5.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(2.5, 2.5), QPointF(9.5, 9.5));
        painter.drawLine(QPointF(9.5, 2.5), QPointF(2.5, 9.5));
        // The painter has to let go of the pixmap before the icon takes its copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Equal stretches above and below hold the widgets in the middle as a column. The layout makes
// them children of `parent`, which then owns them, and `parent` is returned so that a page can be
// built in one expression.
QWidget* centred(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* box = new QVBoxLayout(parent);
    box->addStretch(1);
    for (QWidget* widget : widgets) box->addWidget(widget, 0, Qt::AlignHCenter);
    box->addStretch(1);
    box->setSpacing(10);
    return parent;
}

}  // namespace

DocsPopoverContent::DocsPopoverContent(QWidget* parent) : QWidget(parent) {
    setObjectName("docsPopoverContent");

    title_ = new QLabel;
    title_->setObjectName("titleTextField");
    // A QLabel left to itself guesses whether its text is rich text. Plain text shows a title that
    // contains markup as the characters it was given.
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);

    auto* close = new QToolButton;
    close->setObjectName("closeButton");
    close->setAutoRaise(true);
    close->setToolTip(tr("Close"));
    close->setFixedSize(22, 22);
    closeButton_ = close;

    auto* strip = new QWidget;
    strip->setFixedHeight(kTitleStripHeight);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(12, 0, 6, 0);
    // The stretch gives the title all spare width, which keeps the close button at the right edge.
    stripLayout->addWidget(title_, 1);
    stripLayout->addWidget(close);

    spinner_ = new Spinner;
    spinner_->setObjectName("spinner");
    spinner_->setFixedSize(24, 24);
    placeholder_ = new QLabel;
    placeholder_->setObjectName("loadingPlaceholderTextField");
    placeholder_->setTextFormat(Qt::PlainText);
    loadingView_ = centred(new QWidget, {spinner_, placeholder_});
    loadingView_->setObjectName("loadingView");

    browser_ = new DocumentationBrowser;
    browser_->setObjectName("documentationView");

    errorText_ = new QLabel(tr("The documentation could not be shown."));
    errorText_->setTextFormat(Qt::PlainText);
    retryButton_ = new QPushButton(tr("Try Again"));
    retryButton_->setObjectName("retryButton");
    errorView_ = centred(new QWidget, {errorText_, retryButton_});
    errorView_->setObjectName("errorView");

    stack_ = new QStackedWidget;
    // A stacked widget makes its first page current, so a new popover reports the loading state
    // although its spinner has not been started.
    stack_->addWidget(loadingView_);
    stack_->addWidget(browser_);
    stack_->addWidget(errorView_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip);
    layout->addWidget(stack_, 1);
    // Comes last because it touches the labels, the browser and the close button, which must all
    // exist by now.
    applyColours();
}

void DocsPopoverContent::setTitle(const QString& title) { title_->setText(title); }
QString DocsPopoverContent::title() const { return title_->text(); }
void DocsPopoverContent::setPlaceholder(const QString& placeholder) { placeholder_->setText(placeholder); }
QString DocsPopoverContent::placeholder() const { return placeholder_->text(); }

void DocsPopoverContent::showLoading() {
    applyColours();
    stack_->setCurrentWidget(loadingView_);
    spinner_->startAnimation();
}

void DocsPopoverContent::showDocumentation(const QString& html, const QUrl& baseURL) {
    applyColours();
    browser_->setDocumentation(html, baseURL);
    spinner_->stopAnimation();
    stack_->setCurrentWidget(browser_);
}

void DocsPopoverContent::showFailure() {
    applyColours();
    spinner_->stopAnimation();
    stack_->setCurrentWidget(errorView_);
}

// The loading page stays on top, so state() can still answer loading while isSpinnerAnimating() is
// false.
void DocsPopoverContent::stopLoading() { spinner_->stopAnimation(); }

// Loading is the answer left over when neither other page is on top, which also covers the time
// before the first showing.
DocsPopoverContent::State DocsPopoverContent::state() const {
    if (stack_->currentWidget() == browser_) return State::content;
    if (stack_->currentWidget() == errorView_) return State::failed;
    return State::loading;
}

bool DocsPopoverContent::isSpinnerAnimating() const { return spinner_->isAnimating(); }

void DocsPopoverContent::applyColours() {
    const Palette& colours = Palette::current();
    // Changes one role in a copy of the widget's own palette, so its other roles keep their
    // colours.
    auto paint = [&](QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
        QPalette palette = widget->palette();
        palette.setColor(role, colour);
        widget->setPalette(palette);
    };
    paint(title_, QPalette::WindowText, colours.primaryLabelColor);
    paint(placeholder_, QPalette::WindowText, colours.secondaryLabelColor);
    paint(errorText_, QPalette::WindowText, colours.secondaryLabelColor);
    QPalette text = browser_->palette();
    text.setColor(QPalette::Base, colours.appBackgroundColor);
    text.setColor(QPalette::Text, colours.primaryLabelColor);
    text.setColor(QPalette::Link, colours.accentColor);
    browser_->setPalette(text);
    // The cast holds because the constructor puts a QToolButton in this field; a different button
    // class there would make it undefined behaviour. The icon is drawn anew since its colour is
    // fixed in the pixels.
    static_cast<QToolButton*>(closeButton_)->setIcon(closeIcon(colours.secondaryLabelColor));
}

void DocsPopoverContent::paintEvent(QPaintEvent*) {
    const Palette& colours = Palette::current();
    QPainter painter(this);
    painter.fillRect(rect(), colours.appBackgroundColor);
    // The separator takes the last pixel row of the title strip, y = 29 for a height of 30, so it
    // lies above the stacked page rather than under it.
    painter.fillRect(QRect(0, kTitleStripHeight - 1, width(), 1), colours.quaternaryLabelColor);
}

}  // namespace pelorin
