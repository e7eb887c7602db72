/*
 * Shows the About window: a tab bar above a stack of three pages, of which the components list is
 * filled only when first visited. A tab click and showAboutWindow both set activeSection_ and then
 * call showSection, which brings tab and page into line with it. The first visit to Components
 * creates the rows and then starts one background look-up per row, whose result is posted back to
 * the main loop. rows_ and resolvers_ are filled side by side and matched by index, so they must
 * stay equally long and in the same order.
 */
#include "ui/window/AboutWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/MainLoop.h"
#include "platform/WorkerPool.h"
#include "shared/Version.h"
#include "ui/kit/ApplicationIcon.h"
#include "ui/kit/AutoBorderScrollView.h"
#include "ui/kit/CloseKeys.h"
#include "ui/kit/Palette.h"
#include "ui/window/AboutComponents.h"
#include "ui/window/AboutWindowEngineView.h"

namespace pelorin {

namespace {

// Two rows side by side, a margin of 12 on the left and right, and a gap of 6 between the columns.
// rowX and buildComponentsList take the same 24 and 6 off again, so all three must change
// together.
constexpr int kListWidth = 2 * AboutWindowEngineView::rowWidth + 24 + 6;

// The window's dark ground, in the palette's About colour.
class AboutBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Asks for the colour at each paint, so a repaint is enough to pick up a changed palette.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Palette::current().aboutWindowBackgroundColor);
    }
};

// `alpha` runs from 0, invisible, to 1, solid white. It dims the text only; links get the accent
// colour at its own strength. The parent owns the label, and the caller places it.
QLabel* whiteLabel(const QString& text, int pixelSize, QFont::Weight weight, double alpha, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    QColor white(Qt::white);
    white.setAlphaF(static_cast<float>(alpha));
    palette.setColor(QPalette::WindowText, white);
    palette.setColor(QPalette::Text, white);
    palette.setColor(QPalette::Link, Palette::current().accentColor);
    label->setPalette(palette);
    return label;
}

}  // namespace

// Builds the two text pages in full but leaves the components list empty, so opening the window on
// another page starts no look-ups.
AboutWindow::AboutWindow(std::filesystem::path engines, QWidget* parent)
    : QWidget(parent, Qt::Window), engines_(std::move(engines)) {
    setObjectName("aboutWindow");
    setWindowTitle("About Pelorin");
    CloseKeys::install(this);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* ground = new AboutBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ground);
    auto* column = new QVBoxLayout(ground);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(10);

    segmentedControl_ = new QTabBar(ground);
    segmentedControl_->setObjectName("segmentedControl");
    segmentedControl_->setDrawBase(false);
    segmentedControl_->setExpanding(false);
    // The order is fixed by the section numbers: showSection uses activeSection_ as the tab index,
    // and segmentedControlAction maps 1 to credits and 2 to components.
    for (const char* title : {"About", "Credits", "Components"}) segmentedControl_->addTab(title);
    auto* controlRow = new QHBoxLayout;
    controlRow->addStretch(1);
    controlRow->addWidget(segmentedControl_);
    controlRow->addStretch(1);
    column->addLayout(controlRow);

    containerView_ = new QStackedWidget(ground);
    containerView_->setObjectName("containerView");
    column->addWidget(containerView_, 1);

    generalView_ = new QWidget(containerView_);
    generalView_->setObjectName("generalView");
    auto* general = new QVBoxLayout(generalView_);
    general->setContentsMargins(40, 24, 40, 32);
    general->setSpacing(8);
    // The application's icon, as its title bars show it.
    auto* mark = new QLabel(generalView_);
    mark->setObjectName("appIconView");
    mark->setFixedSize(96, 96);
    mark->setPixmap(ApplicationIcon::pixmap(96));
    general->addWidget(mark, 0, Qt::AlignHCenter);
    auto* name = whiteLabel("Pelorin", 34, QFont::Light, 1.0, generalView_);
    general->addWidget(name, 0, Qt::AlignHCenter);
    appVersionLabel_ = whiteLabel(versionLine(kPelorinVersion, kPelorinBuildString), 13, QFont::Normal, 0.84,
                                  generalView_);
    appVersionLabel_->setObjectName("appVersionLabel");
    appVersionLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    general->addWidget(appVersionLabel_, 0, Qt::AlignHCenter);
    general->addSpacing(12);
    auto* blurb = whiteLabel("Builds your web projects while you edit them, and refreshes the browsers that show "
                             "them.",
                             13, QFont::Normal, 0.84, generalView_);
    blurb->setWordWrap(true);
    blurb->setAlignment(Qt::AlignHCenter);
    general->addWidget(blurb);
    general->addStretch(1);
    general->addWidget(whiteLabel("© Mirrowdale. All rights reserved.", 11, QFont::Light, 0.6, generalView_), 0,
                       Qt::AlignHCenter);
    containerView_->addWidget(generalView_);

    creditsView_ = new QWidget(containerView_);
    creditsView_->setObjectName("creditsView");
    auto* credits = new QVBoxLayout(creditsView_);
    credits->setContentsMargins(48, 24, 48, 32);
    credits->setSpacing(14);
    credits->addWidget(whiteLabel("Credits", 22, QFont::Light, 1.0, creditsView_));
    auto* creditText = whiteLabel(
        "Pelorin is designed and built by Mirrowdale.\n\n"
        "It stands on the work of the people behind every compiler, checker, optimiser and library listed "
        "under Components: thank you.\n\n"
        "Thanks as well to everyone who reported a problem, suggested an improvement or helped another user.",
        13, QFont::Normal, 0.84, creditsView_);
    creditText->setWordWrap(true);
    credits->addWidget(creditText);
    credits->addStretch(1);
    containerView_->addWidget(creditsView_);

    scrollView_ = new AutoBorderScrollView(containerView_);
    scrollView_->setObjectName("scrollView");
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView_->setCustomBorderColor(QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    scrollView_->setTopBorderThreshold(1);
    componentsView_ = new QWidget;
    componentsView_->setObjectName("componentsView");
    // The list sits on the window's own ground.
    for (QWidget* w : {static_cast<QWidget*>(scrollView_), scrollView_->viewport(), componentsView_}) {
        // The scroll area, its viewport and the list are separate widgets, so each needs the
        // colour. Without autoFillBackground the Window colour would not be painted for a plain
        // widget.
        QPalette ground = w->palette();
        ground.setColor(QPalette::Window, Palette::current().aboutWindowBackgroundColor);
        w->setPalette(ground);
        w->setAutoFillBackground(true);
    }
    containerView_->addWidget(scrollView_);

    // The scroll bar's width is added to the list's, because the horizontal bar is switched off
    // and a covered right edge could not be reached.
    setFixedSize(kListWidth + scrollView_->verticalScrollBar()->sizeHint().width(), 540);
    // tabBarClicked comes from the mouse only. currentChanged would also fire when showSection
    // sets the index itself.
    connect(segmentedControl_, &QTabBar::tabBarClicked, this, [this](int index) { segmentedControlAction(index); });
    showSection();
}

AboutWindow::~AboutWindow() = default;

// An empty part reads "[Unknown]". The dash is followed by a no-break space, so "3.0.0" and
// "37000" give "Version 3.0.0 — Build 37000" and a line can't break right after the dash.
QString AboutWindow::versionLine(const QString& version, const QString& build) {
    const QString v = version.isEmpty() ? QString("[Unknown]") : version;
    const QString b = build.isEmpty() ? QString("[Unknown]") : build;
    return "Version " + v + QString(" ") + QChar(0x2014) + QChar(0x00A0) + "Build " + b;
}

// Even entries go left, odd ones right. For a width of 630 a column is 300 wide: entry 0 starts at
// 12 and entry 1 at 318, which ends at 618 and leaves the same 12 on the right.
int AboutWindow::rowX(int index, int width) {
    const int column = (width - 24 - 6) / 2;
    return index % 2 == 0 ? 12 : 12 + column + 6;
}

// Any number other than credits or components opens the general page. The page is chosen before
// show(), so the old one does not appear first; raise and activateWindow bring forward a window
// that is already open.
void AboutWindow::showAboutWindow(int section) {
    activeSection_ = section == credits ? credits : section == components ? components : general;
    showSection();
    show();
    raise();
    activateWindow();
}

// Qt reports a click beside the tabs as -1. A click on the current tab changes nothing.
void AboutWindow::segmentedControlAction(int index) {
    if (index < 0 || index == activeSection_) return;
    activeSection_ = index == 1 ? credits : index == 2 ? components : general;
    showSection();
}

// Expects activeSection_ to be set already, and may be called again at any time: the list and the
// look-ups each have a flag that lets them run once.
void AboutWindow::showSection() {
    segmentedControl_->setCurrentIndex(activeSection_);
    if (activeSection_ == components) {
        if (!componentsViewIsAssembled_) {
            buildComponentsList();
            // The list has its final fixed size by now. From here on the scroll area owns it.
            scrollView_->setWidget(componentsView_);
            componentsViewIsAssembled_ = true;
        }
        containerView_->setCurrentWidget(scrollView_);
        // Must come after the list is built, since the look-ups go through rows_. The flag means
        // started, not finished, and it is not reset here, so later visits keep the versions found
        // the first time.
        if (!versionsLoaded_) {
            startVersionLookUps();
            versionsLoaded_ = true;
            componentsView_->update();
        }
    } else {
        containerView_->setCurrentWidget(activeSection_ == credits ? creditsView_ : generalView_);
    }
    update();
}

// Places everything by hand, with `top` as the running lower edge of what has been laid out so
// far.
void AboutWindow::buildComponentsList() {
    const std::vector<EngineSection> sections = AboutComponents::sections(engines_);
    const int width = kListWidth;
    const int column = (width - 24 - 6) / 2;
    int top = 14;
    for (const EngineSection& section : sections) {
        QLabel* title = whiteLabel(QString::fromStdString(section.title), 22, QFont::Light, 1.0, componentsView_);
        title->setObjectName("componentsSectionTitle");
        title->setGeometry(12, top, width - 24, 35);
        top += 35;
        int rowTop = top;
        for (std::size_t i = 0; i < section.entries.size(); ++i) {
            const EngineEntry& entry = section.entries[i];
            auto* row = new AboutWindowEngineView(componentsView_);
            if (i % 2 == 0) {
                rowTop = top + 6;
                top = rowTop + row->height();
            }
            row->setGeometry(rowX(static_cast<int>(i), width), rowTop, column, row->height());
            // An entry without an address is passed as having none, not as an empty string.
            row->setEntry(QString::fromStdString(entry.name), QString::fromStdString(entry.author),
                          entry.urlString.empty() ? std::nullopt
                                                  : std::optional<QString>(QString::fromStdString(entry.urlString)));
            rows_.push_back(row);
            // Copied because `entry` refers into the local `sections`, which is gone when the
            // look-up runs.
            const EngineVersion version = entry.version;
            resolvers_.push_back([version] { return version.string(); });
        }
        top += 25;
    }
    // The last section also added its gap of 25; taking 14 off leaves 11 below the last row.
    componentsView_->setFixedSize(width, top - 14);
}

void AboutWindow::startVersionLookUps() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        ++lookUpsStarted_;
        // A QPointer turns null when its widget is destroyed, so a result that arrives after the
        // window is gone is dropped.
        QPointer<AboutWindowEngineView> row = rows_[i];
        QPointer<QWidget> list = componentsView_;
        // Each row changes as its own look-up ends, in whatever order.
        WorkerPool::shared().async([resolve = resolvers_[i], row, list] {
            // May block while a tool runs, which is why it happens on the worker. The row is
            // written in the posted step, because Qt widgets may be touched only on the main
            // thread.
            const std::string text = resolve();
            MainLoop::post([row, list, text] {
                if (row) row->setVersionText(QString::fromStdString(text));
                if (list) list->update();
            });
        });
    }
}

// Empty until the components page has been shown once.
std::vector<AboutWindowEngineView*> AboutWindow::rows() const { return rows_; }

}  // namespace pelorin
