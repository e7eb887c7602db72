#pragma once
// The layout of the main window's split view: puts a widget into one of its
// three panes (the projects pane on the left, the command pane in the
// middle, the inspector on the right), lays the panes out from the widths
// their contents want, collapses and expands the projects pane, and keeps
// that pane's state in the user defaults from one run to the next.
// A pane narrower than its content's least width (the window is too
// narrow for every pane's least width) shows that content at its least
// width and scrolls it sideways; the window itself never grows for its
// panes. Main thread only.
#include <array>
#include <memory>
#include <optional>

#include "shared/DefaultsKeys.h"
#include "ui/kit/PaneWidth.h"

class QObject;
class QSplitter;
class QWidget;

namespace pelorin {

class UserDefaults;

enum class PaneIndex { left = 0, middle = 1, right = 2 };

class SplitViewLayout {
public:
    // The defaults keys of the projects pane's state.
    static constexpr const char* projectPaneIsCollapsedKey = DefaultsKeys::projectPaneIsCollapsed;
    static constexpr const char* projectPaneWidthKey = DefaultsKeys::projectPaneWidth;

    // `splitView` holds the three panes in order.
    explicit SplitViewLayout(QSplitter& splitView);
    ~SplitViewLayout();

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
    // The least widths the three panes keep in a split view `splitWidth`
    // wide, from the least widths their contents want (none: a collapsed
    // pane, which takes no room and no divider). When they do not all fit,
    // the projects pane gives first, then the inspector, then the command
    // pane, none below `leastPaneWidth` (nor below what it wanted); a
    // negative wanted width stays as it is.
    static std::array<int, 3> fitMinimumWidths(int splitWidth, int dividerThickness,
                                               const std::array<std::optional<int>, 3>& wanted);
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
    // The least a pane is narrowed to when the window has no room for what
    // its content wants.
    static constexpr int leastPaneWidth = 160;

private:
    QWidget* pane(PaneIndex index) const;
    void setLeftWidth(int width);
    // What each pane's content wants now (none: no content, or the pane
    // is collapsed).
    std::array<std::optional<PaneWidth>, 3> wantedWidths(bool leftCollapsed, bool rightCollapsed) const;
    // Gives each shown pane its least width as fitted into the split view's
    // width now, and each pane's content the least width it wants.
    void applyMinimumWidths(const std::array<std::optional<PaneWidth>, 3>& wanted,
                            const std::array<int, 3>& fitted);
    // The split view was resized: the panes' least widths follow.
    void refitMinimumWidths();

    QSplitter& splitView_;
    std::array<const SplitViewPaneWidthDataSource*, 3> sources_{};
    int leftPaneLastSavedWidth_ = preferredSideWidth;
    std::unique_ptr<QObject> resizeWatcher_;
};

}  // namespace pelorin
