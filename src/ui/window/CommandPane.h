#pragma once
// The command pane, the middle pane of the main window: a bar with the
// current project's icon and title, the five mode buttons (files, log,
// settings, packages, build), the refresh, preview and server buttons and a pill
// shown while file watching is paused; below it exactly one child, whose
// accessory (if any) shows in the bar. Switching the child sets
// the widths the pane asks of the split view (CommandPaneWidths) and tells
// the window's controller, which lays the panes out and sets what the
// inspector presents. The welcome page can be laid over the whole pane.
// Main thread only.
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "preview/PreviewBrowser.h"
#include "ui/window/CommandPaneWidths.h"
#include "ui/kit/PaneWidth.h"

class QStackedWidget;
class QToolButton;

class QSpacerItem;

namespace pelorin {

class CommandButton;
class PillButton;
class RotatingButton;
class ServerButton;
class PreviewButton;
class ProjectIconButton;
class ProjectTitleButton;
class WelcomePage;

class CommandPane : public QWidget, public SplitViewPaneWidthDataSource {
    Q_OBJECT

public:
    // What the title and the icon say of the current project.
    struct ProjectFacts {
        // The settings list shows the defaults for new projects.
        bool showsNewProjectDefaults = false;
        bool hasSelection = false;
        bool rootFolderValid = true;
        bool enabled = true;
        bool isFramework = false;
        std::string displayValue;
        // A picture of the project's own, from its folder (empty: none).
        std::string iconFile;
        // The stock picture the project took (empty: none).
        std::string iconName;
    };
    enum class ProjectIcon { project, missing, framework, custom };

    struct Actions {
        // A child was shown: `switched` when it was not the one showing
        // (the pane's widths are then set for it).
        std::function<void(CommandPaneChild child, bool switched)> childShown;
        // The project title or icon button was clicked.
        std::function<void(QWidget* anchor)> showProjects;
        // The project's menu was asked for (a right click on its icon or
        // title), at a point of the screen.
        std::function<void(QPoint at)> showProjectMenu;
        // The refresh button; `everything` when a modifier key was held.
        std::function<void(bool everything)> refresh;
        std::function<void()> preview;
        // The preview button's menu: the browsers it offers, and the one
        // chosen there.
        std::function<std::vector<PreviewBrowser::Installed>()> browsers;
        std::function<void(const PreviewBrowser& browser)> previewInBrowser;
        // The server button was clicked: the server popover, anchored there.
        std::function<void(QWidget* anchor)> showServerPopover;
        std::function<void()> resumeFileWatching;
        // The files button while the files list shows.
        std::function<void()> deselectAllFiles;
        // Whether the settings list edits the defaults of new projects
        // (which need no project).
        std::function<bool()> settingsEditNewProjectDefaults;
    };

    CommandPane(std::optional<std::int64_t> savedWidth, Actions actions, QWidget* parent = nullptr);
    ~CommandPane() override;

    // The view of a child, and its accessory (may be null); kept, owned by
    // the pane from then on.
    void setChildWidget(CommandPaneChild child, QWidget* view, QWidget* accessory = nullptr);
    // Shows a child; the files list, the packages and a project's settings
    // are shown only with a project selected, the empty pane in their place
    // otherwise.
    void displayChild(CommandPaneChild child);
    std::optional<CommandPaneChild> activeChild() const { return active_; }
    // The child last asked for (the empty pane may stand in for it).
    std::optional<CommandPaneChild> requestedChild() const { return requested_; }
    QWidget* childWidget(CommandPaneChild child) const;

    // The title and icon from what is known of the current project.
    static QString projectTitle(const ProjectFacts& facts);
    static ProjectIcon projectIcon(const ProjectFacts& facts);
    void updateProject(const ProjectFacts& facts);
    bool hasSelection() const { return facts_.hasSelection; }

    void setFileWatchingPaused(bool paused);
    void setRefreshing(bool refreshing);

    // The welcome page: shown over the pane (with the log below it), or
    // taken away, at once, fading in or out over what the pane showed.
    void toggleSplashScreen();
    bool splashWebViewIsVisible() const { return splash_ != nullptr; }

    PaneWidth widthsForPane() const override { return widths_.paneWidth(); }
    ProjectIconButton* projectIconButton() const { return projectIconButton_; }
    // Shows the preview server's state once given the server controller.
    ServerButton* serverButton() const { return serverButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCommandModeButtonsState();
    void hideAndDestroySplashWebView();
    // A pane narrower than its bar's controls at their least (the title
    // cut down to its chevron, as for the settings list's fixed width)
    // moves them, one kind after another, into the menu of the bar's
    // overflow button: first the refresh, preview and server buttons, then
    // the shown child's own control, then the project's title. The mode
    // buttons always stay.
    void fitBarToWidth();
    // The overflow button's menu: what the bar left out, each doing what
    // its button does.
    void showOverflowMenu();
    // Closes up the bar's gaps (or opens them again).
    void setBarCompact(bool compact);

    Actions actions_;
    CommandPaneWidths widths_;
    ProjectFacts facts_;
    std::optional<CommandPaneChild> active_;
    std::optional<CommandPaneChild> requested_;
    std::array<QWidget*, 6> views_{};
    std::array<QWidget*, 6> accessories_{};
    ProjectIconButton* projectIconButton_;
    ProjectTitleButton* projectTitleButton_;
    PillButton* fileWatchingPausedPill_;
    std::array<CommandButton*, 5> modeButtons_{};
    RotatingButton* refreshButton_;
    PreviewButton* previewButton_;
    ServerButton* serverButton_;
    QWidget* tools_;
    QSpacerItem* titleSpacing_;
    std::array<QSpacerItem*, 5> modeSpacings_{};
    CommandButton* overflowButton_;
    QWidget* bar_ = nullptr;
    QWidget* accessoryContainer_;
    QStackedWidget* content_;
    WelcomePage* splash_ = nullptr;
    // What the pane showed before the welcome page came or went, fading
    // out over it.
    QPointer<QWidget> fade_;
};

}  // namespace pelorin
