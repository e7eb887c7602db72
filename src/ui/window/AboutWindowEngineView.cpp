/*
 * Builds one component row out of three labels and a painted border. The labels get fixed places
 * in the constructor; setEntry and setVersionText later change only their texts, so a version can
 * arrive long after the name. Each label keeps its whole text in a property next to the shortened
 * one on screen, and name and versionText read that property back. The hover flag alone picks the
 * border's colour, and clicks are handled by the row itself because its labels let the mouse
 * through.
 */
#include "ui/window/AboutWindowEngineView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "platform/DesktopServices.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

// The elide mode is kept as a property because a QLabel does not shorten text itself; setElided
// reads it back each time a text is set.
QLabel* field(QWidget* parent, const QRect& frame, int pixelSize, QFont::Weight weight, double whiteAlpha,
              Qt::Alignment alignment, Qt::TextElideMode elide) {
    auto* label = new QLabel(parent);
    label->setGeometry(frame);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    QColor text(Qt::white);
    text.setAlphaF(static_cast<float>(whiteAlpha));
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Clicks and hovering belong to the row as a whole, so the labels must not catch the mouse.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setProperty("elideMode", static_cast<int>(elide));
    return label;
}

// Sets a label's text shortened to its width, the way the row asks.
void setElided(QLabel* label, const QString& text) {
    const auto mode = static_cast<Qt::TextElideMode>(label->property("elideMode").toInt());
    label->setToolTip(text);
    // The text is measured with the label's present font and width, so both must be set before the
    // first call. Callers that need the real text take this property, since text() may end in an
    // ellipsis.
    label->setProperty("fullText", text);
    label->setText(label->fontMetrics().elidedText(text, mode, label->width()));
}

}  // namespace

AboutWindowEngineView::AboutWindowEngineView(QWidget* parent) : QWidget(parent) {
    setObjectName("aboutWindowEngineView");
    setFixedSize(rowWidth, rowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Frames from the top left (the row is 48 high).
    nameTextField_ = field(this, QRect(10, rowHeight - 24 - 19, 116, 19), 13, QFont::Medium, 1.0, Qt::AlignLeft,
                           Qt::ElideRight);
    nameTextField_->setObjectName("nameTextField");
    // The top is 48 - 25 - 14 = 9 and the right edge 129 + 158 = 287, ten short of the row's 297,
    // like the margin on the left. A long version loses its beginning, not its end.
    versionTextField_ = field(this, QRect(129, rowHeight - 25 - 14, 158, 14), 10, QFont::Light, 0.84,
                              Qt::AlignRight, Qt::ElideLeft);
    versionTextField_->setObjectName("versionTextField");
    authorTextField_ = field(this, QRect(10, rowHeight - 6 - 15, 269, 15), 10, QFont::Light, 0.84, Qt::AlignLeft,
                             Qt::ElideRight);
    authorTextField_->setObjectName("authorTextField");
    setVersionText("Loading…");
}

void AboutWindowEngineView::setEntry(const QString& name, const QString& author,
                                     const std::optional<QString>& urlString) {
    setElided(nameTextField_, name);
    setElided(authorTextField_, author);
    urlString_ = urlString;
}

void AboutWindowEngineView::setVersionText(const QString& text) {
    setElided(versionTextField_, text);
    update();
}

QString AboutWindowEngineView::versionText() const { return versionTextField_->property("fullText").toString(); }
QString AboutWindowEngineView::name() const { return nameTextField_->property("fullText").toString(); }

QColor AboutWindowEngineView::borderColor() const {
    const Palette& palette = Palette::current();
    return hovered_ ? palette.accentColor : palette.aboutWindowSecondaryBackgroundColor;
}

void AboutWindowEngineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().aboutWindowSecondaryBackgroundColor);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen one wide is centred on its path, so the half-pixel inset puts the line wholly on the
    // outermost pixels, from 0.5 to 296.5 across.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void AboutWindowEngineView::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void AboutWindowEngineView::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void AboutWindowEngineView::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the row and released outside opens nothing. The test for a
    // missing address comes before it is dereferenced.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && urlString_ &&
        LinkButton::opensInBrowser(*urlString_))
        DesktopServices::shared().openURL(urlString_->toStdString());
    QWidget::mouseReleaseEvent(event);
}

}  // namespace pelorin
