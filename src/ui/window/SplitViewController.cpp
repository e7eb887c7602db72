/*
 * Shares out the width of a three-pane splitter and collapses or expands its side panes.
 * displayWidget records which source tells a pane's wishes; updatePaneWidthConstraints asks those
 * sources, has layOutWidths fit the answers to the splitter, and applies the result as limits and
 * sizes. No collapsed flag is kept: a side pane counts as collapsed when its splitter size is 0. A
 * collapsed inspector therefore needs prepareRightPaneForUncollapse before the next lay-out.
 */
#include "ui/window/SplitViewController.h"

#include <QLayout>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

#include "platform/UserDefaults.h"

namespace pelorin {

std::optional<PaneIndex> paneIndexFromInt(int value) {
    switch (value) {
        case 0: return PaneIndex::left;
        case 1: return PaneIndex::middle;
        case 2: return PaneIndex::right;
        default: return std::nullopt;
    }
}

SplitViewController::SplitViewController(QSplitter& splitView) : splitView_(splitView) {
    for (int i = 0; i < 3; ++i) {
        if (QWidget* p = splitView_.widget(i)) p->setMinimumWidth(i == 1 ? middleMinWidth : preferredSideWidth);
    }
    // The huge middle size outweighs the sides when the splitter scales the three to its real
    // width; the minimum widths set above then hold the sides at 250.
    splitView_.setSizes({preferredSideWidth, 10000, preferredSideWidth});
}

QWidget* SplitViewController::pane(PaneIndex index) const { return splitView_.widget(static_cast<int>(index)); }

// A null view leaves the pane and its source as they were. The pane needs a layout, and the source
// has to live until another replaces it, since later lay-outs call it. `view` must not already be
// in this pane, as the loop schedules what it finds there for deletion.
void SplitViewController::displayWidget(QWidget* view, PaneIndex index, const SplitViewPaneWidthDataSource* widths) {
    QWidget* container = pane(index);
    if (!container || !view) return;
    sources_[static_cast<std::size_t>(index)] = widths;
    QLayout* layout = container->layout();
    // takeAt hands over the item but not its widget, so each is disposed of separately;
    // deleteLater lets a handler still running in the old widget finish.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    view->setParent(container);
    layout->addWidget(view);
    view->show();
}

// For example, 1200 wide with dividers of 1 leaves 1198. Wishes of 250, 900 and 250 (least 200,
// 750 and 200) are 202 too many: the middle gives 150, the right 50, the left the last 2, which
// makes 248, 750 and 200.
std::array<PaneWidth, 3> SplitViewController::layOutWidths(int splitWidth, int dividerThickness, bool leftCollapsed,
                                                           bool rightCollapsed, const std::optional<PaneWidth>& left,
                                                           const std::optional<PaneWidth>& middle,
                                                           const std::optional<PaneWidth>& right) {
    long long available = splitWidth;
    auto side = [&](bool collapsed, const std::optional<PaneWidth>& wanted) {
        // Returns before the subtraction, because a collapsed side shows no divider.
        if (collapsed) return PaneWidth::zero();
        available -= dividerThickness;
        return wanted.value_or(PaneWidth::zero());
    };
    std::array<PaneWidth, 3> widths{side(leftCollapsed, left), middle.value_or(PaneWidth::zero()),
                                    side(rightCollapsed, right)};
    long long sum = 0;
    for (const PaneWidth& w : widths) sum += w.preferredWidth();
    if (sum == available) return widths;

    // Middle first, then right, then left.
    const std::size_t order[] = {1, 2, 0};
    if (sum > available) {
        long long deficit = sum - available;
        for (std::size_t i : order) {
            PaneWidth& w = widths[i];
            // Negative when a pane prefers less than its minimum: it is then raised to the minimum
            // and the deficit grows for the panes after it. The wide type keeps differences of
            // extreme limits from overflowing.
            const long long canGive = static_cast<long long>(w.preferredWidth()) - w.minWidth();
            if (canGive >= deficit) {
                w.setPreferredWidth(PaneWidth::clamp(w.preferredWidth() - deficit));
                break;
            }
            w.setPreferredWidth(PaneWidth::clamp(w.minWidth()));
            deficit -= canGive;
        }
    } else {
        long long surplus = available - sum;
        for (std::size_t i : order) {
            PaneWidth& w = widths[i];
            const long long canTake = static_cast<long long>(w.maxWidth()) - w.preferredWidth();
            if (canTake >= surplus) {
                w.setPreferredWidth(PaneWidth::clamp(w.preferredWidth() + surplus));
                break;
            }
            w.setPreferredWidth(w.maxWidth());
            surplus -= canTake;
        }
    }
    return widths;
}

void SplitViewController::updatePaneWidthConstraints() {
    QList<int> sizes = splitView_.sizes();
    if (sizes.size() != 3) return;
    const bool leftCollapsed = isLeftSidebarCollapsed();
    const bool rightCollapsed = isRightPaneCollapsed();
    auto wanted = [this](std::size_t i) -> std::optional<PaneWidth> {
        return sources_[i] ? std::optional<PaneWidth>(sources_[i]->widthsForPane()) : std::nullopt;
    };
    const std::array<PaneWidth, 3> widths = layOutWidths(splitView_.width(), splitView_.handleWidth(),
                                                         leftCollapsed, rightCollapsed, wanted(0), wanted(1),
                                                         wanted(2));
    for (std::size_t i = 0; i < 3; ++i) {
        // The collapsed left pane keeps its limits, because setLeftWidth resets only the minimum
        // when expanding; a maximum of 0 set here would keep the pane shut.
        if (i == 0 && leftCollapsed) continue;
        QWidget* p = pane(static_cast<PaneIndex>(i));
        const PaneWidth& w = widths[i];
        // A negative minimum is no minimum.
        p->setMinimumWidth(std::max(0, w.minWidth()));
        p->setMaximumWidth(std::min(w.maxWidth(), QWIDGETSIZE_MAX));
        sizes[static_cast<int>(i)] = w.preferredWidth();
    }
    if (leftCollapsed) sizes[0] = 0;
    // An inspector that wants no width collapses against the right edge.
    const bool collapseRight = widths[2].minWidth() < 1;
    splitView_.setCollapsible(2, collapseRight);
    if (collapseRight) sizes[2] = 0;
    // The window keeps room for every shown pane's least width: narrower,
    // the inspector would be pushed out under the edge of the window. The
    // split view spans the window's whole width.
    if (QWidget* window = splitView_.window(); window && window != &splitView_) {
        // Saved once only: a later call would read back the minimum set below, and the window
        // could not become narrower again after a pane collapses.
        if (!windowMinimumWidth_) windowMinimumWidth_ = window->minimumWidth();
        int least = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            if ((i == 0 && leftCollapsed) || (i == 2 && collapseRight)) continue;
            least += std::max(0, widths[i].minWidth()) + (i == 1 ? 0 : splitView_.handleWidth());
        }
        window->setMinimumWidth(std::max(*windowMinimumWidth_, least));
    }
    splitView_.setSizes(sizes);
    // Collapsing was allowed just for setSizes; from here on, dragging the divider cannot shut the
    // inspector.
    splitView_.setCollapsible(2, false);
}

// One pixel moved from the middle makes isRightPaneCollapsed false, so the next lay-out counts the
// inspector's wishes again. The maximum is lifted because the collapsing lay-out may have left a
// small one.
void SplitViewController::prepareRightPaneForUncollapse() {
    if (!isRightPaneCollapsed()) return;
    QList<int> sizes = splitView_.sizes();
    QWidget* right = pane(PaneIndex::right);
    right->setMinimumWidth(1);
    right->setMaximumWidth(QWIDGETSIZE_MAX);
    sizes[2] = 1;
    sizes[1] = std::max(0, sizes[1] - 1);
    splitView_.setSizes(sizes);
}

bool SplitViewController::isLeftSidebarCollapsed() const {
    const QList<int> sizes = splitView_.sizes();
    return !sizes.isEmpty() && sizes.front() == 0;
}

bool SplitViewController::isRightPaneCollapsed() const {
    const QList<int> sizes = splitView_.sizes();
    return sizes.size() == 3 && sizes[2] == 0;
}

// Trades width with the middle pane alone, so the inspector stays put: 310 and 640 become 0 and
// 950, and back. The minimum never exceeds the width asked for, or the splitter would refuse it.
void SplitViewController::setLeftWidth(int width) {
    QList<int> sizes = splitView_.sizes();
    if (sizes.size() != 3) return;
    const int total = sizes[0] + sizes[1];
    if (QWidget* left = pane(PaneIndex::left)) {
        const int least = sources_[0] ? std::max(0, sources_[0]->widthsForPane().minWidth()) : preferredSideWidth;
        left->setMinimumWidth(width == 0 ? 0 : std::min(least, width));
    }
    sizes[0] = width;
    sizes[1] = std::max(0, total - width);
    splitView_.setSizes(sizes);
}

void SplitViewController::toggleLeftSidebar() {
    if (isLeftSidebarCollapsed()) {
        setLeftWidth(leftPaneLastSavedWidth_);
        return;
    }
    // Read before collapsing; afterwards the size would be 0.
    leftPaneLastSavedWidth_ = splitView_.sizes().value(0, preferredSideWidth);
    setLeftWidth(0);
}

void SplitViewController::collapseLeftSidebar() {
    if (!isLeftSidebarCollapsed()) setLeftWidth(0);
}

void SplitViewController::restoreProjectsPaneState(const UserDefaults& defaults) {
    if (defaults.boolForKey(projectPaneIsCollapsedKey)) collapseLeftSidebar();
}

void SplitViewController::saveProjectsPaneStateToDisk(UserDefaults& defaults) const {
    const bool collapsed = isLeftSidebarCollapsed();
    defaults.set(projectPaneIsCollapsedKey, Value(collapsed));
    defaults.set(projectPaneWidthKey, Value(static_cast<double>(collapsed ? 0 : splitView_.sizes().value(0))));
}

}  // namespace pelorin
