#pragma once
// The layout of the main window's split view: puts a widget into one of its
// three panes, collapses and expands the projects pane (the left one), and
// keeps that pane's state in the user defaults from one run to the next.
// Main thread only.
#include <optional>

class QSplitter;
class QWidget;

namespace pelorin {

class UserDefaults;

enum class PaneIndex { left = 0, middle = 1, right = 2 };
// The pane for an integer; none for anything but 0, 1 and 2.
std::optional<PaneIndex> paneIndexFromInt(int value);

class SplitViewController {
public:
    // The defaults keys of the projects pane's state.
    static constexpr const char* projectPaneIsCollapsedKey = "savedProjectPaneIsCollapsed";
    static constexpr const char* projectPaneWidthKey = "savedProjectPaneWidth";

    // `splitView` holds the three panes in order.
    explicit SplitViewController(QSplitter& splitView);

    // Empties the pane and shows `view` in it, filling it.
    void displayWidget(QWidget* view, PaneIndex pane);

    bool isLeftSidebarCollapsed() const;
    // Collapses the projects pane when it shows, remembering its width, and
    // gives it that width back when collapsed.
    void toggleLeftSidebar();
    // Collapses the projects pane without remembering its width.
    void collapseLeftSidebar();
    // The state at start: the projects pane collapsed when it was at the
    // last quit.
    void restoreProjectsPaneState(const UserDefaults& defaults);
    // Writes whether the projects pane is collapsed, and its width (0 when
    // collapsed).
    void saveProjectsPaneStateToDisk(UserDefaults& defaults) const;

    int leftPaneLastSavedWidth() const { return leftPaneLastSavedWidth_; }
    // The first widths of the panes: the projects pane and the inspector
    // at their preferred width, the command pane taking the rest.
    static constexpr int preferredSideWidth = 250;
    static constexpr int middleMinWidth = 265;

private:
    QWidget* pane(PaneIndex index) const;
    void setLeftWidth(int width);

    QSplitter& splitView_;
    int leftPaneLastSavedWidth_ = preferredSideWidth;
};

}  // namespace pelorin
