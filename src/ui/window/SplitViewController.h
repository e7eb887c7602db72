#pragma once
// The layout of the main window's split view: puts a widget into one of its
// three panes (the projects pane on the left, the command pane in the
// middle, the inspector on the right), lays the panes out from the widths
// their contents want, collapses and expands the projects pane, and keeps
// that pane's state in the user defaults from one run to the next.
// Main thread only.
#include <array>
#include <optional>

#include "ui/kit/PaneWidth.h"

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

    // Empties the pane and shows `view` in it, filling it; `widths` (kept,
    // not owned; may be null) tells the widths the pane wants from then on.
    void displayWidget(QWidget* view, PaneIndex pane, const SplitViewPaneWidthDataSource* widths = nullptr);

    // The widths the three panes get in a split view `splitWidth` wide with
    // dividers `dividerThickness` wide, from what their contents want (none:
    // nothing, as for a collapsed pane). The sum of the preferred widths is
    // brought to the width available by taking from (or giving to) the
    // middle pane first, then the right, then the left one, each within its
    // minimum and maximum; what none can take stays unspread.
    static std::array<PaneWidth, 3> layOutWidths(int splitWidth, int dividerThickness, bool leftCollapsed,
                                                 bool rightCollapsed, const std::optional<PaneWidth>& left,
                                                 const std::optional<PaneWidth>& middle,
                                                 const std::optional<PaneWidth>& right);
    // Lays the panes out from their contents' widths now: each pane gets its
    // limits and preferred width; an inspector wanting no width at all
    // collapses against the right edge.
    void updatePaneWidthConstraints();
    // A collapsed inspector is given its least width back, so that the
    // next lay-out can widen it.
    void prepareRightPaneForUncollapse();

    bool isLeftSidebarCollapsed() const;
    bool isRightPaneCollapsed() const;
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
    std::array<const SplitViewPaneWidthDataSource*, 3> sources_{};
    int leftPaneLastSavedWidth_ = preferredSideWidth;
    // The window's own least width, before the panes asked for more.
    std::optional<int> windowMinimumWidth_;
};

}  // namespace pelorin
