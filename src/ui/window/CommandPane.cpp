/*
 * Builds a pane with a bar on top and a stack of child views below, and keeps the two in step.
 * Views are handed over with setChildWidget; displayChild then switches between them, along with
 * the accessory, the checked mode button, the remembered widths and the project's title. Clicks on
 * the bar go out through the optional callbacks in actions_. fitBarToWidth hides parts of the bar
 * when space is short, and showOverflowMenu reads those hidden states to offer the same commands
 * in a menu. A welcome page can cover all of it, coming and going behind a fading picture.
 */
#include "ui/window/CommandPane.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/kit/BoundedImageReader.h"
#include "ui/kit/CommandButton.h"
#include "ui/kit/DrawnControl.h"
#include "ui/kit/OneLineText.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PillButton.h"
#include "ui/kit/PreviewButton.h"
#include "ui/kit/ProjectIconImage.h"
#include "ui/kit/RotatingButton.h"
#include "ui/kit/ServerButton.h"
#include "ui/projects/ProjectIconButton.h"
#include "ui/projects/ProjectTitleButton.h"
#include "ui/window/WelcomePage.h"

namespace pelorin {

namespace {

constexpr int kBarHeight = 52;
// Side of a glyph in points; the buttons show it two points smaller.
constexpr int kGlyph = 18;

// The enumerator's value is the index into views_, accessories_ and modeButtons_, so the order of
// the enumeration must match that of the mode buttons.
std::size_t slot(CommandPaneChild child) { return static_cast<std::size_t>(child); }

// The bar at the top of the pane: the pane's own background over a
// hairline.
class PaneBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Palette& colours = Palette::current();
        painter.fillRect(rect(), colours.appBackgroundColor);
        QColor line = colours.controlBorderColor;
        line.setAlphaF(0.45);
        painter.setPen(line);
        // The last pixel row, which the bar's layout keeps free with its bottom margin of 1.
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
};

// A picture of what the pane showed, laid over the pane and faded out in
// half a second: the welcome page comes and goes behind it. A widget that
// paints itself, so that each step of the fade reaches the screen as any
// repaint does. Clicks go through it.
class FadingPicture : public QWidget {
public:
    // Starts its own fade and deletes itself at the end, so whoever keeps a pointer to it needs
    // one that notices the deletion.
    FadingPicture(QPixmap picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {
        setObjectName("splashTransition");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(parent->rect());
        auto* fade = new QVariantAnimation(this);
        fade->setDuration(500);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        // The steps run evenly from 1 to 0: after 250 of the 500 milliseconds the picture is drawn
        // at opacity 0.5.
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
        // Deleted later and not at once, because the signal comes from the animation, a child that
        // would be destroyed in the middle of its own call.
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        // Drawn unscaled from the top left corner, so a resize during the fade does not stretch
        // it.
        painter.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1.0;
};

// The mode buttons' glyphs, drawn in one colour on an 18-point square.
enum class Glyph { files, log, settings, packages, build, more };

// One colour on transparent: the buttons use it as a stencil.
QIcon glyphIcon(Glyph glyph) {
    QIcon icon;
    const QColor c(Qt::black);
    {
        // 36 by 36 pixels at a ratio of 2, so the coordinates below run from 0 to 18 and the glyph
        // stays sharp on dense screens.
        QPixmap pixmap(kGlyph * 2, kGlyph * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        switch (glyph) {
            case Glyph::files:
                p.drawRoundedRect(QRectF(4, 2, 10, 14), 1.5, 1.5);
                p.drawLine(QPointF(6.5, 6.5), QPointF(11.5, 6.5));
                p.drawLine(QPointF(6.5, 9.5), QPointF(11.5, 9.5));
                p.drawLine(QPointF(6.5, 12.5), QPointF(9.5, 12.5));
                break;
            case Glyph::log:
                for (int i = 0; i < 3; ++i) {
                    // Three rows at 4.5, 9 and 13.5, evenly spread around the middle of the
                    // square.
                    const double y = 4.5 + i * 4.5;
                    // The round pen turns a point into a dot as wide as the line.
                    p.drawPoint(QPointF(3.5, y));
                    p.drawLine(QPointF(6.5, y), QPointF(15, y));
                }
                break;
            case Glyph::settings:
                for (int i = 0; i < 3; ++i) {
                    const double y = 4.5 + i * 4.5;
                    p.drawLine(QPointF(2.5, y), QPointF(15.5, y));
                    // The knob of the middle slider sits to the right, the other two to the left.
                    const double x = i == 1 ? 11.5 : 6.5;
                    p.setBrush(c);
                    p.drawEllipse(QPointF(x, y), 1.8, 1.8);
                    p.setBrush(Qt::NoBrush);
                }
                break;
            case Glyph::packages: {
                QPainterPath box;
                box.moveTo(9, 2.5);
                box.lineTo(15.5, 5.5);
                box.lineTo(15.5, 12.5);
                box.lineTo(9, 15.5);
                box.lineTo(2.5, 12.5);
                box.lineTo(2.5, 5.5);
                box.closeSubpath();
                p.drawPath(box);
                // The three inner edges meet at (9, 8.5), which makes the hexagon read as a box
                // seen from a corner.
                p.drawLine(QPointF(2.5, 5.5), QPointF(9, 8.5));
                p.drawLine(QPointF(15.5, 5.5), QPointF(9, 8.5));
                p.drawLine(QPointF(9, 8.5), QPointF(9, 15.5));
                break;
            }
            case Glyph::build:
                p.drawRoundedRect(QRectF(2.5, 9.5, 13, 6), 1.5, 1.5);
                p.drawLine(QPointF(9, 2.5), QPointF(9, 7.5));
                p.drawLine(QPointF(6.5, 5), QPointF(9, 7.5));
                p.drawLine(QPointF(11.5, 5), QPointF(9, 7.5));
                break;
            case Glyph::more:
                p.setBrush(c);
                for (const double x : {4.0, 9.0, 14.0}) p.drawEllipse(QPointF(x, 9), 1.2, 1.2);
                break;
        }
        // Painting has to end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The project button's pictures: a folder, a folder with a mark of
// something missing, a stack of layers for a framework.
QPixmap projectPixmap(CommandPane::ProjectIcon kind, const std::string& file, const std::string& stock,
                      const QColor& colour, const QColor& warning) {
    constexpr int size = 28;
    // The user's own picture is read at no more than 56 by 56 pixels and fitted in with its
    // proportions kept: one twice as wide as high comes out 56 by 28. If it cannot be read, the
    // kind falls back to an ordinary project, which may still find a stock icon below.
    if (kind == CommandPane::ProjectIcon::custom) {
        const QImage own = BoundedImageReader::read(QString::fromStdString(file), QSize(size * 2, size * 2)).image;
        if (!own.isNull())
            return QPixmap::fromImage(own).scaled(size * 2, size * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        kind = CommandPane::ProjectIcon::project;
    }
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour;
    fill.setAlphaF(0.16);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (kind == CommandPane::ProjectIcon::framework) {
        // Painted from the bottom layer (top at 15) to the uppermost (top at 5), so that the only
        // filled one lies over the others.
        for (int i = 2; i >= 0; --i) {
            const double top = 5 + i * 5;
            QPainterPath layer;
            layer.moveTo(14, top);
            layer.lineTo(25, top + 5);
            layer.lineTo(14, top + 10);
            layer.lineTo(3, top + 5);
            layer.closeSubpath();
            p.setBrush(i == 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
            p.drawPath(layer);
        }
        return pixmap;
    }
    // Stock icons are for ordinary projects only. A missing project goes on to the folder whatever
    // its icon name, as the warning mark is drawn on that.
    if (const KitImage picture = ProjectIconImage::named(stock);
        kind == CommandPane::ProjectIcon::project && !picture.isNull()) {
        picture.paintStencil(p, QRectF(3, 3, 22, 22), colour);
        return pixmap;
    }
    QPainterPath folder;
    folder.moveTo(3, 8);
    folder.lineTo(3, 6.5);
    folder.quadTo(3, 5, 4.5, 5);
    folder.lineTo(10.5, 5);
    folder.lineTo(13, 7.5);
    folder.lineTo(23.5, 7.5);
    folder.quadTo(25, 7.5, 25, 9);
    folder.lineTo(25, 21.5);
    folder.quadTo(25, 23, 23.5, 23);
    folder.lineTo(4.5, 23);
    folder.quadTo(3, 23, 3, 21.5);
    folder.closeSubpath();
    p.setBrush(fill);
    p.drawPath(folder);
    p.drawLine(QPointF(3, 10.5), QPointF(25, 10.5));
    if (kind == CommandPane::ProjectIcon::missing) {
        // A stroke from 13 to 17 and a dot at 20.2: an exclamation mark on the front of the
        // folder.
        p.setPen(QPen(warning, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 13), QPointF(14, 17));
        p.drawPoint(QPointF(14, 20.2));
    }
    return pixmap;
}

// The look shared by the square bar buttons, whatever their class. The class needs a constructor
// taking the parent, which owns the button.
template <typename Button>
Button* makeBarButton(const char* name, const QString& tip, QWidget* parent) {
    auto* button = new Button(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// Widgets stand on the bar from left to right in the order they are added, and belong to their Qt
// parents. Each callback in actions_ may be unset and is tested before a call. The pane shows no
// child of its own accord: views come later through setChildWidget.
CommandPane::CommandPane(std::optional<std::int64_t> savedWidth, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), widths_(savedWidth) {
    setObjectName("commandPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new PaneBar(this);
    bar_ = bar;
    bar->setObjectName("commandPaneBar");
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 16, 1);
    row->setSpacing(2);

    projectIconButton_ = new ProjectIconButton(bar);
    projectIconButton_->setObjectName("projectIconButton");
    projectIconButton_->setAutoRaise(true);
    projectIconButton_->setIconSize(QSize(28, 28));
    projectIconButton_->setFixedSize(36, 36);
    projectIconButton_->setCursor(Qt::PointingHandCursor);
    projectTitleButton_ = new ProjectTitleButton(bar);
    projectTitleButton_->setObjectName("projectTitleButton");
    row->addWidget(projectIconButton_);
    row->addWidget(projectTitleButton_, 0);
    // The layout owns this spacer and the ones after the mode buttons; the pointers are kept so
    // that setBarCompact can resize them.
    titleSpacing_ = new QSpacerItem(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addItem(titleSpacing_);

    fileWatchingPausedPill_ = new PillButton("Watching Paused", bar);
    fileWatchingPausedPill_->setObjectName("fileWatchingPausedPillButton");
    fileWatchingPausedPill_->setToolTip("File watching is paused: saved files are not built. Click to resume.");
    fileWatchingPausedPill_->setCursor(Qt::PointingHandCursor);
    fileWatchingPausedPill_->hide();
    row->addWidget(fileWatchingPausedPill_);
    // Takes up the free width, which pushes all that follows to the right end.
    row->addStretch(1);

    // The shown child's own controls, before the mode buttons.
    accessoryContainer_ = new QWidget(bar);
    accessoryContainer_->setObjectName("accessoryContainerView");
    auto* accessoryLayout = new QHBoxLayout(accessoryContainer_);
    accessoryLayout->setContentsMargins(0, 0, 12, 0);
    // Stays hidden until displayChild shows a child that has an accessory.
    accessoryContainer_->hide();
    row->addWidget(accessoryContainer_);

    // In the order of CommandPaneChild, as the index of a button is cast to the child it shows.
    // The glyphs further down follow the same order.
    const std::array<std::pair<const char*, QString>, 5> modes{{
        {"commandModeButtonFilesList", "Files"},
        {"commandModeButtonLogs", "Log"},
        {"commandModeButtonSettings", "Project Settings"},
        {"commandModeButtonPackages", "Packages"},
        {"commandModeButtonBuild", "Build"},
    }};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        modeButtons_[i] = makeBarButton<CommandButton>(modes[i].first, modes[i].second, bar);
        modeButtons_[i]->setCheckable(true);
        modeButtons_[i]->setIconSize(QSize(kGlyph - 2, kGlyph - 2));
        row->addWidget(modeButtons_[i]);
        modeSpacings_[i] = new QSpacerItem(4, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->addItem(modeSpacings_[i]);
        connect(modeButtons_[i], &QAbstractButton::clicked, this, [this, i] {
            const auto child = static_cast<CommandPaneChild>(i);
            // A click on Files while the files are already shown clears the selection first;
            // displayChild then only reports the child again.
            if (child == CommandPaneChild::filesList && active_ == CommandPaneChild::filesList &&
                actions_.deselectAllFiles)
                actions_.deselectAllFiles();
            displayChild(child);
        });
    }
    // The tools, in a box of their own: left out, they take their spacing
    // along.
    tools_ = new QWidget(bar);
    tools_->setObjectName("commandPaneToolsView");
    auto* toolsRow = new QHBoxLayout(tools_);
    toolsRow->setContentsMargins(8, 0, 0, 0);
    toolsRow->setSpacing(4);
    row->addWidget(tools_);
    refreshButton_ = makeBarButton<RotatingButton>(
        "commandButtonRefresh", "Refresh (hold a modifier key to refresh everything)", bar);
    refreshButton_->setIcon(DrawnControl::icon("command-refresh"));
    refreshButton_->setShouldColorOuterCircle(false);
    previewButton_ = new PreviewButton(bar);
    previewButton_->setObjectName("previewButton");
    previewButton_->setToolTip("Preview in Browser");
    // Adding the button to this row also moves it from the bar into tools_, so hiding that box
    // hides the button.
    toolsRow->addWidget(refreshButton_);
    // Held at its preferred size, so a narrow bar cannot squeeze it.
    previewButton_->setFixedSize(previewButton_->sizeHint());
    toolsRow->addWidget(previewButton_);
    serverButton_ = new ServerButton(bar);
    serverButton_->setObjectName("serverButton");
    serverButton_->setToolTip("Preview Server");
    serverButton_->setCursor(Qt::PointingHandCursor);
    serverButton_->setFixedSize(serverButton_->sizeHint());
    toolsRow->addWidget(serverButton_);
    overflowButton_ = makeBarButton<CommandButton>("commandPaneOverflowButton", "More", bar);
    overflowButton_->setAccessibleName("More");
    overflowButton_->setIconSize(QSize(kGlyph - 2, kGlyph - 2));
    overflowButton_->setIcon(glyphIcon(Glyph::more));
    overflowButton_->hide();
    row->addWidget(overflowButton_);
    connect(overflowButton_, &QAbstractButton::clicked, this, [this] { showOverflowMenu(); });
    column->addWidget(bar);

    content_ = new QStackedWidget(this);
    content_->setObjectName("contentContainerView");
    column->addWidget(content_, 1);

    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(projectIconButton_), static_cast<QAbstractButton*>(projectTitleButton_)}) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& at) {
            // The position arrives in the button's own coordinates, while a menu needs those of
            // the screen.
            if (actions_.showProjectMenu) actions_.showProjectMenu(button->mapToGlobal(at));
        });
    }
    connect(projectIconButton_, &QToolButton::clicked, this, [this] {
        if (actions_.showProjects) actions_.showProjects(projectIconButton_);
    });
    connect(projectTitleButton_, &QAbstractButton::clicked, this, [this] {
        // Hands over the icon button as the title's neighbour does, so the callback gets the same
        // widget from either click.
        if (actions_.showProjects) actions_.showProjects(projectIconButton_);
    });
    connect(refreshButton_, &QAbstractButton::clicked, this, [this] {
        // Any one of Shift, Control, Alt or Meta makes the callback's argument true; other
        // modifiers, such as the keypad's, do not count.
        const Qt::KeyboardModifiers held = QApplication::keyboardModifiers();
        if (actions_.refresh)
            actions_.refresh((held & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) !=
                             0);
    });
    connect(previewButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.preview) actions_.preview();
    });
    previewButton_->setBrowsers([this] {
        // Without a callback the list is simply empty.
        return actions_.browsers ? actions_.browsers() : std::vector<PreviewBrowser::Installed>{};
    });
    previewButton_->setPreviewInBrowser([this](const PreviewBrowser& browser) {
        if (actions_.previewInBrowser) actions_.previewInBrowser(browser);
    });
    connect(serverButton_, &QAbstractButton::clicked, this, [this] {
        if (actions_.showServerPopover) actions_.showServerPopover(serverButton_);
    });
    connect(fileWatchingPausedPill_, &QAbstractButton::clicked, this, [this] {
        if (actions_.resumeFileWatching) actions_.resumeFileWatching();
    });

    const std::array<Glyph, 5> glyphs{Glyph::files, Glyph::log, Glyph::settings, Glyph::packages, Glyph::build};
    for (std::size_t i = 0; i < glyphs.size(); ++i) modeButtons_[i]->setIcon(glyphIcon(glyphs[i]));
    // Gives the bar a title and an icon before the first project is reported; it needs both
    // buttons to exist.
    updateProject(facts_);
}

CommandPane::~CommandPane() = default;

// Registers the view of a child and, if it has one, the accessory for the bar. The stack and the
// accessory container become their parents. The accessory stays hidden and out of the layout until
// its child is first displayed. A null view is accepted, and that child can then not be displayed.
void CommandPane::setChildWidget(CommandPaneChild child, QWidget* view, QWidget* accessory) {
    views_[slot(child)] = view;
    accessories_[slot(child)] = accessory;
    if (view) content_->addWidget(view);
    if (accessory) {
        accessory->setParent(accessoryContainer_);
        accessory->hide();
    }
}

QWidget* CommandPane::childWidget(CommandPaneChild child) const { return views_[slot(child)]; }

// Shows a child, or the empty pane where the child needs a project and none is selected.
// requested_ keeps what was asked for: files without a selection leave requested_ at filesList and
// active_ at emptyPane. The settings are exempt while they edit the defaults for new projects,
// which belong to no project.
void CommandPane::displayChild(CommandPaneChild child) {
    requested_ = child;
    // A project's own lists need a project, and so do its settings.
    const bool projectSettings =
        child == CommandPaneChild::settingsList &&
        !(actions_.settingsEditNewProjectDefaults && actions_.settingsEditNewProjectDefaults());
    if ((child == CommandPaneChild::filesList || child == CommandPaneChild::packagesList ||
         projectSettings) &&
        !facts_.hasSelection)
        child = CommandPaneChild::emptyPane;
    QWidget* view = views_[slot(child)];
    // Without a registered view the pane stays on what it shows.
    if (!view) return;
    if (active_ == child) {
        // The click has already toggled the checkable button, so a second click on the current
        // mode would leave it unchecked without this.
        updateCommandModeButtonsState();
        // The second argument tells whether the child changed; false means it was already on show.
        if (actions_.childShown) actions_.childShown(child, false);
        return;
    }
    // The accessory of the child, or none.
    for (QWidget* accessory : accessories_)
        if (accessory) accessory->hide();
    QWidget* accessory = accessories_[slot(child)];
    if (accessory) {
        // Laid out only the first time; later switches just hide and show it.
        if (accessoryContainer_->layout()->indexOf(accessory) < 0) accessoryContainer_->layout()->addWidget(accessory);
        accessory->show();
    }
    accessoryContainer_->setVisible(accessory != nullptr);

    // Has to come before active_ changes, as it takes the child being left, the child to come and
    // the widths as they are now.
    widths_.transition(active_, child, width(), content_->width());
    active_ = child;
    content_->setCurrentWidget(view);
    updateCommandModeButtonsState();
    updateProject(facts_);
    // The accessory has changed, and with it the least width the bar needs.
    fitBarToWidth();
    // Called last, so that the callback finds the pane fully switched.
    if (actions_.childShown) actions_.childShown(child, true);
}

// Checks the button of the active child and unchecks the rest. With no active child, or one
// without a button, none is checked.
void CommandPane::updateCommandModeButtonsState() {
    for (std::size_t i = 0; i < modeButtons_.size(); ++i)
        modeButtons_[i]->setChecked(active_ && slot(*active_) == i);
}

// The first condition that holds decides: a project both missing and disabled, named "site", reads
// "site (Missing)".
QString CommandPane::projectTitle(const ProjectFacts& facts) {
    if (facts.showsNewProjectDefaults) return QStringLiteral("App Defaults");
    if (!facts.hasSelection) return QStringLiteral("Pelorin");
    // The project's name as the user wrote it ("site" stays "site").
    QString name = oneLineText(QString::fromStdString(facts.displayValue));
    if (!facts.rootFolderValid) return name + " (Missing)";
    if (!facts.enabled) return name + " (Disabled)";
    return name;
}

// Follows the title's order, but a disabled project has no picture of its own. A missing folder
// outranks a framework, and a framework outranks the user's own picture.
CommandPane::ProjectIcon CommandPane::projectIcon(const ProjectFacts& facts) {
    if (facts.showsNewProjectDefaults || !facts.hasSelection) return ProjectIcon::project;
    if (!facts.rootFolderValid) return ProjectIcon::missing;
    if (facts.isFramework) return ProjectIcon::framework;
    return facts.iconFile.empty() ? ProjectIcon::project : ProjectIcon::custom;
}

// Keeps the facts for displayChild, which tests the selection and draws the title again from them,
// and for the overflow menu. It does not switch the child itself, so a change of selection takes
// effect on the content at the next displayChild.
void CommandPane::updateProject(const ProjectFacts& facts) {
    // displayChild passes facts_ itself, and assigning it to itself changes nothing.
    facts_ = facts;
    const Palette& colours = Palette::current();
    projectTitleButton_->setText(projectTitle(facts));
    // While the defaults for new projects are shown, the stock icon name of the selected project
    // is not passed on.
    projectIconButton_->setIcon(QIcon(projectPixmap(projectIcon(facts), facts.iconFile,
                                                    facts.showsNewProjectDefaults ? std::string() : facts.iconName,
                                                    colours.accentColor, colours.orange)));
}

void CommandPane::setFileWatchingPaused(bool paused) { fileWatchingPausedPill_->setVisible(paused); }

void CommandPane::setRefreshing(bool refreshing) {
    if (refreshing)
        refreshButton_->startRotating();
    else
        refreshButton_->stopRotating();
}

// Opens the welcome page, or closes it if it is open. The log is displayed first, so it is what
// the page covers and what appears when the page goes.
void CommandPane::toggleSplashScreen() {
    if (splash_) {
        hideAndDestroySplashWebView();
        return;
    }
    displayChild(CommandPaneChild::log);
    // The page is in place at once; what was there fades out over it. (An
    // opacity effect on the page itself was not repainted on the screen
    // until something laid the window out again.)
    delete fade_.data();
    // Taken after any earlier fade is deleted and before the page exists, so that neither is in
    // the picture.
    const QPixmap before = grab();
    splash_ = new WelcomePage([this] { hideAndDestroySplashWebView(); }, this);
    splash_->setGeometry(rect());
    splash_->show();
    splash_->raise();
    // The picture raises itself when made, so it has to come after the page to lie on top of it.
    fade_ = new FadingPicture(before, this);
}

// Also the page's own way of closing, through the callback it was given. A second call finds
// splash_ null and does nothing.
void CommandPane::hideAndDestroySplashWebView() {
    if (!splash_) return;
    delete fade_.data();
    // Taken while the page is still showing, as it is the page that fades out.
    const QPixmap page = grab();
    WelcomePage* shown = splash_;
    splash_ = nullptr;
    // Taken away at once (it may be what was just clicked: it goes once
    // the click is through); its picture fades out over the pane.
    shown->hide();
    // The guarded pointer makes this harmless if the page is gone by then. If the pane is
    // destroyed first the timer never fires, and the page goes with its parent.
    QTimer::singleShot(0, this, [page = QPointer<WelcomePage>(shown)] { delete page.data(); });
    fade_ = new FadingPicture(page, this);
}

void CommandPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The page and the fading picture lie over the pane outside its layout, so they have to be
    // resized by hand.
    if (splash_) splash_->setGeometry(rect());
    if (fade_) fade_->setGeometry(rect());
    fitBarToWidth();
}

// Puts everything back first, then gives up one thing at a time until the bar fits: the tools,
// which the overflow button replaces, then the accessory, then the gaps, and last the title.
// Starting from the full bar each time makes the result depend on the width alone, so parts come
// back when the pane grows.
void CommandPane::fitBarToWidth() {
    QLayout* row = bar_ ? bar_->layout() : nullptr;
    if (!row) return;
    const int width = this->width();
    // The title shortens (its name cut, down to its chevron) before
    // anything is left out; the accessory keeps its text whole.
    auto fits = [&] {
        // The layout caches its sizes and does not notice a spacer being changed, so it must be
        // made to measure again.
        row->invalidate();
        return row->minimumSize().width() <= width;
    };
    QWidget* accessory = nullptr;
    // isHidden tells whether the accessory itself was hidden. isVisible would also be false when
    // just the container or the window is hidden, and the accessory would be lost after one narrow
    // layout.
    for (QWidget* a : accessories_)
        if (a && a->parentWidget() == accessoryContainer_ && !a->isHidden()) accessory = a;
    const bool hasAccessory = accessory != nullptr;
    setBarCompact(false);
    projectTitleButton_->setVisible(true);
    tools_->setVisible(true);
    overflowButton_->setVisible(false);
    accessoryContainer_->setVisible(hasAccessory);
    // Keeps the layout from squeezing the accessory, so a lack of room shows up in the minimum
    // width.
    if (accessory) accessory->setMinimumWidth(accessory->sizeHint().width());
    if (fits()) return;
    tools_->setVisible(false);
    overflowButton_->setVisible(true);
    if (fits()) return;
    accessoryContainer_->setVisible(false);
    if (fits()) return;
    // The bar's gaps closed up, for the project's name.
    setBarCompact(true);
    if (fits()) return;
    // With the title gone the project stays within reach through its icon and an item in the
    // overflow menu.
    projectTitleButton_->setVisible(false);
}

// Closing up saves 40 points in margins and spacers: 14 from the margins, 6 beside the title and 4
// after each of the five mode buttons. The row's own spacing of 2 between items comes on top. The
// new sizes count once the layout is invalidated, which fitBarToWidth does before measuring.
void CommandPane::setBarCompact(bool compact) {
    auto* row = static_cast<QHBoxLayout*>(bar_->layout());
    row->setSpacing(compact ? 0 : 2);
    row->setContentsMargins(compact ? 6 : 10, 0, compact ? 6 : 16, 1);
    titleSpacing_->changeSize(compact ? 0 : 6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    for (QSpacerItem* gap : modeSpacings_)
        gap->changeSize(compact ? 0 : 4, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

// Offers what fitBarToWidth has hidden, judged by the hidden state of the same widgets. The menu
// is made anew at each click and deletes itself when closed.
void CommandPane::showOverflowMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName("commandPaneOverflowMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [menu](const QString& title, const char* name, std::function<void()> action) {
        QAction* item = menu->addAction(title);
        item->setObjectName(name);
        connect(item, &QAction::triggered, menu, std::move(action));
    };
    if (projectTitleButton_->isHidden())
        add(projectTitle(facts_), "overflowProjectItem", [this] {
            // The icon button is passed because it stays on the bar when the title is left out.
            if (actions_.showProjects) actions_.showProjects(projectIconButton_);
        });
    // The shown child's own control: its button, clicked.
    if (accessoryContainer_->isHidden())
        for (QWidget* a : accessories_)
            if (auto* button = qobject_cast<QAbstractButton*>(a);
                button && button->parentWidget() == accessoryContainer_ && !button->isHidden() && active_ &&
                a == accessories_[slot(*active_)])
                add(button->text() + QStringLiteral("\u2026"), "overflowAccessoryItem",
                    [button = QPointer(button)] {
                        // The button may be deleted while the menu is open, hence the guarded
                        // pointer.
                        if (button) button->click();
                    });
    // Only when something stands above it, so the menu does not begin with a separator.
    if (!menu->isEmpty()) menu->addSeparator();
    if (tools_->isHidden()) {
        // Clicks the hidden button and so runs its own handler: held modifier keys count here too,
        // and a disabled button does nothing.
        add("Refresh", "overflowRefreshItem", [this] { refreshButton_->click(); });
        add("Preview in Browser", "overflowPreviewItem", [this] { previewButton_->click(); });
        add("Preview Server\u2026", "overflowServerItem", [this] {
            // The server button is hidden at this point, so the callback gets the overflow button,
            // which is on screen.
            if (actions_.showServerPopover) actions_.showServerPopover(overflowButton_);
        });
    }
    // Opens just below the button and returns at once; the items act later through their signals.
    menu->popup(overflowButton_->mapToGlobal(QPoint(0, overflowButton_->height())));
}

}  // namespace pelorin
