/*
 * Divides a splitter's width among its three panes. displayWidget() records who tells each pane's
 * wanted widths, and updatePaneWidthConstraints() asks those sources, lowers the minimums until
 * they fit, spreads the width and writes limits and sizes to the splitter. Between such lay-outs
 * an event filter refits only the minimums whenever the splitter is resized. Whether a side pane
 * is collapsed is not stored: it is read from the splitter's sizes, where 0 means collapsed. The
 * two static functions do the arithmetic without touching a widget.
 */
#include "ui/window/SplitViewLayout.h"

#include <QEvent>
#include <QLayout>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "platform/UserDefaults.h"
#include "ui/window/PaneScrollView.h"

namespace pelorin {

namespace {

// Calls back when the widget it watches is resized.
class ResizeWatcher : public QObject {
public:
    explicit ResizeWatcher(std::function<void()> resized) : resized_(std::move(resized)) {}

protected:
    // Passes the event on after the callback, so the splitter still handles its own resize. A
    // filter runs before the watched object's handler, so the minimums are already refitted by
    // then.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) resized_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
};

// Finds the scroll view the constructor put into the pane. The search stops at direct children, so
// a PaneScrollView deeper inside the displayed content is not mistaken for it. Null for a missing
// pane or one that had no layout.
PaneScrollView* scrollViewOf(QWidget* pane) {
    return pane ? pane->findChild<PaneScrollView*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

SplitViewLayout::SplitViewLayout(QSplitter& splitView) : splitView_(splitView) {
    for (int i = 0; i < 3; ++i) {
        QWidget* p = splitView_.widget(i);
        if (!p) continue;
        // These minimums hold until a source sets others; a pane without a source keeps them
        // through a resize.
        p->setMinimumWidth(i == 1 ? middleMinWidth : preferredSideWidth);
        if (!p->layout()) continue;
        auto* scroll = new PaneScrollView(p);
        scroll->setObjectName(p->objectName() + "ScrollView");
        p->layout()->addWidget(scroll);
    }
    // QSplitter treats sizes that don't add up to its width as relative weights. The big middle
    // share pushes both sides down to the 250 minimum set above, and the middle gets the rest.
    splitView_.setSizes({preferredSideWidth, 10000, preferredSideWidth});
    resizeWatcher_ = std::make_unique<ResizeWatcher>([this] { refitMinimumWidths(); });
    splitView_.installEventFilter(resizeWatcher_.get());
}

// Defined here because the header only forward-declares QObject, and unique_ptr needs the full
// type to delete the watcher. Its callback holds `this`, so the watcher must not outlive the
// layout.
SplitViewLayout::~SplitViewLayout() = default;

// The enum's values are the splitter's own indexes; QSplitter gives null for an index it has no
// widget for.
QWidget* SplitViewLayout::pane(PaneIndex index) const { return splitView_.widget(static_cast<int>(index)); }

// Does nothing when the pane has no scroll view or `view` is null, and the earlier source then
// stays in force. No new widths are applied here: that waits for the next lay-out or resize.
void SplitViewLayout::displayWidget(QWidget* view, PaneIndex index,
                                    const SplitViewPaneWidthDataSource* widths) {
    QWidget* container = pane(index);
    PaneScrollView* scroll = scrollViewOf(container);
    if (!scroll || !view) return;
    sources_[static_cast<std::size_t>(index)] = widths;
    scroll->setContent(view);
}

// Example: 1024 wide, dividers of 1, wanted 250, 256 and 535. With two dividers that makes 1043,
// so 19 too many; the left pane could give 90 and gives 19, for 231, 256 and 535. If every pane
// reaches its floor, the result is still wider than the split view.
std::array<int, 3> SplitViewLayout::fitMinimumWidths(int splitWidth, int dividerThickness,
                                                     const std::array<std::optional<int>, 3>& wanted) {
    std::array<int, 3> fitted{};
    long long sum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!wanted[i]) continue;
        fitted[i] = *wanted[i];
        // Each side pane pays for the divider next to it, so a collapsed side drops its divider
        // too. A negative minimum takes no room here but is returned unchanged.
        sum += std::max(0, *wanted[i]) + (i == 1 ? 0 : dividerThickness);
    }
    long long excess = sum - splitWidth;
    // The projects pane first, then the inspector, then the command pane.
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{1}}) {
        if (excess <= 0) break;
        if (!wanted[i] || fitted[i] <= leastPaneWidth) continue;
        const long long give = std::min<long long>(excess, fitted[i] - leastPaneWidth);
        fitted[i] -= static_cast<int>(give);
        excess -= give;
    }
    return fitted;
}

// Sources are asked afresh on each call. A collapsed side is left empty, so it claims no room and
// applyMinimumWidths() leaves that pane's own minimum alone.
std::array<std::optional<PaneWidth>, 3> SplitViewLayout::wantedWidths(bool leftCollapsed,
                                                                      bool rightCollapsed) const {
    std::array<std::optional<PaneWidth>, 3> wanted;
    for (std::size_t i = 0; i < 3; ++i) {
        if ((i == 0 && leftCollapsed) || (i == 2 && rightCollapsed)) continue;
        if (sources_[i]) wanted[i] = sources_[i]->widthsForPane();
    }
    return wanted;
}

void SplitViewLayout::applyMinimumWidths(const std::array<std::optional<PaneWidth>, 3>& wanted,
                                         const std::array<int, 3>& fitted) {
    for (std::size_t i = 0; i < 3; ++i) {
        QWidget* p = pane(static_cast<PaneIndex>(i));
        if (!p) continue;
        const int least = wanted[i] ? std::max(0, wanted[i]->minWidth()) : 0;
        // The scroll view gets the width the content wants, not the fitted one: a pane fitted to
        // 332 still knows that its content wants 535.
        if (PaneScrollView* scroll = scrollViewOf(p)) scroll->setContentMinimumWidth(least);
        if (!wanted[i]) continue;
        // A negative minimum is no minimum.
        p->setMinimumWidth(std::max(0, fitted[i]));
    }
}

// Changes minimums only; maximums and preferred sizes wait for updatePaneWidthConstraints().
// Growing the window therefore brings lowered minimums back without a full lay-out.
void SplitViewLayout::refitMinimumWidths() {
    if (splitView_.count() != 3) return;
    const bool leftCollapsed = isLeftSidebarCollapsed();
    const bool rightCollapsed = isRightPaneCollapsed();
    const auto wanted = wantedWidths(leftCollapsed, rightCollapsed);
    std::array<std::optional<int>, 3> least;
    for (std::size_t i = 0; i < 3; ++i)
        if (wanted[i]) least[i] = wanted[i]->minWidth();
    applyMinimumWidths(wanted, fitMinimumWidths(splitView_.width(), splitView_.handleWidth(), least));
}

std::array<PaneWidth, 3> SplitViewLayout::layOutWidths(int splitWidth, int dividerThickness,
                                                       bool leftCollapsed, bool rightCollapsed,
                                                       const std::optional<PaneWidth>& left,
                                                       const std::optional<PaneWidth>& middle,
                                                       const std::optional<PaneWidth>& right) {
    long long available = splitWidth;
    auto side = [&](bool collapsed, const std::optional<PaneWidth>& wanted) {
        if (collapsed) return PaneWidth::zero();
        available -= dividerThickness;
        return wanted.value_or(PaneWidth::zero());
    };
    // Building this array also runs side() for both sides, which takes the dividers off
    // `available`; the total is final only after this statement.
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
            // Negative when the preferred width is under the minimum. With preferred 100, minimum
            // 150 and a deficit of 30, the pane is raised to 150 and the deficit grows to 80 for
            // the panes after it.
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

void SplitViewLayout::updatePaneWidthConstraints() {
    QList<int> sizes = splitView_.sizes();
    if (sizes.size() != 3) return;
    const bool leftCollapsed = isLeftSidebarCollapsed();
    const bool rightCollapsed = isRightPaneCollapsed();
    std::array<std::optional<PaneWidth>, 3> wanted;
    for (std::size_t i = 0; i < 3; ++i)
        if (sources_[i]) wanted[i] = sources_[i]->widthsForPane();
    // The least widths that fit the window: the panes are laid out with
    // them, and a pane given less than its content wants scrolls it.
    std::array<std::optional<int>, 3> least;
    for (std::size_t i = 0; i < 3; ++i)
        if (wanted[i] && !(i == 0 && leftCollapsed) && !(i == 2 && rightCollapsed)) least[i] = wanted[i]->minWidth();
    const std::array<int, 3> fitted = fitMinimumWidths(splitView_.width(), splitView_.handleWidth(), least);
    std::array<std::optional<PaneWidth>, 3> fitting = wanted;
    // Lay-out must use the lowered minimums, or the panes could not shrink enough. At 1024 with
    // minimums 250, 530, 535 and preferred widths 250, 600, 535, they become 160, 530, 332, and
    // the 363 too many can be taken in full.
    for (std::size_t i = 0; i < 3; ++i)
        if (fitting[i] && least[i]) fitting[i]->setMinWidth(fitted[i]);
    const std::array<PaneWidth, 3> widths = layOutWidths(splitView_.width(), splitView_.handleWidth(),
                                                         leftCollapsed, rightCollapsed, fitting[0], fitting[1],
                                                         fitting[2]);
    for (std::size_t i = 0; i < 3; ++i) {
        // A collapsed projects pane keeps the zero minimum that setLeftWidth() gave it; its own
        // minimum would work against staying closed.
        if (i == 0 && leftCollapsed) continue;
        QWidget* p = pane(static_cast<PaneIndex>(i));
        const PaneWidth& w = widths[i];
        // A negative minimum is no minimum.
        p->setMinimumWidth(std::max(0, w.minWidth()));
        p->setMaximumWidth(std::min(w.maxWidth(), QWIDGETSIZE_MAX));
        if (PaneScrollView* scroll = scrollViewOf(p))
            scroll->setContentMinimumWidth(wanted[i] ? std::max(0, wanted[i]->minWidth()) : 0);
        sizes[static_cast<int>(i)] = w.preferredWidth();
    }
    if (leftCollapsed) sizes[0] = 0;
    // An inspector that wants no width collapses against the right edge.
    const bool collapseRight = widths[2].minWidth() < 1;
    // QSplitter takes a size of 0 as collapsed only for a collapsible pane; otherwise it falls
    // back to the pane's minimum. Switched off again after setSizes() so that dragging the divider
    // can't close the inspector.
    splitView_.setCollapsible(2, collapseRight);
    if (collapseRight) sizes[2] = 0;
    splitView_.setSizes(sizes);
    splitView_.setCollapsible(2, false);
}

// Call this before updatePaneWidthConstraints(): while the size is 0, that function lays the
// inspector out as zero whatever its source wants. One pixel, taken from the middle pane, is
// enough to make it count as shown.
void SplitViewLayout::prepareRightPaneForUncollapse() {
    if (!isRightPaneCollapsed()) return;
    QList<int> sizes = splitView_.sizes();
    QWidget* right = pane(PaneIndex::right);
    right->setMinimumWidth(1);
    right->setMaximumWidth(QWIDGETSIZE_MAX);
    sizes[2] = 1;
    sizes[1] = std::max(0, sizes[1] - 1);
    splitView_.setSizes(sizes);
}

bool SplitViewLayout::isLeftSidebarCollapsed() const {
    const QList<int> sizes = splitView_.sizes();
    return !sizes.isEmpty() && sizes.front() == 0;
}

bool SplitViewLayout::isRightPaneCollapsed() const {
    const QList<int> sizes = splitView_.sizes();
    return sizes.size() == 3 && sizes[2] == 0;
}

// Trades width between the left and middle panes only, so the inspector keeps its size: 250, 698,
// 250 becomes 0, 948, 250 and back.
void SplitViewLayout::setLeftWidth(int width) {
    QList<int> sizes = splitView_.sizes();
    if (sizes.size() != 3) return;
    const int total = sizes[0] + sizes[1];
    if (QWidget* left = pane(PaneIndex::left)) {
        const int least = sources_[0] ? std::max(0, sources_[0]->widthsForPane().minWidth()) : preferredSideWidth;
        // The minimum may not exceed the width asked for, or the splitter would widen the pane
        // past it; for 0 it has to go entirely.
        left->setMinimumWidth(width == 0 ? 0 : std::min(least, width));
    }
    sizes[0] = width;
    sizes[1] = std::max(0, total - width);
    splitView_.setSizes(sizes);
}

void SplitViewLayout::toggleLeftSidebar() {
    if (isLeftSidebarCollapsed()) {
        setLeftWidth(leftPaneLastSavedWidth_);
        return;
    }
    // Read before collapsing, since the size is 0 afterwards.
    leftPaneLastSavedWidth_ = splitView_.sizes().value(0, preferredSideWidth);
    setLeftWidth(0);
}

void SplitViewLayout::collapseLeftSidebar() {
    if (!isLeftSidebarCollapsed()) setLeftWidth(0);
}

void SplitViewLayout::restoreProjectsPaneState(const UserDefaults& defaults) {
    if (defaults.boolForKey(projectPaneIsCollapsedKey)) collapseLeftSidebar();
}

void SplitViewLayout::saveProjectsPaneStateToDisk(UserDefaults& defaults) const {
    const bool collapsed = isLeftSidebarCollapsed();
    defaults.set(projectPaneIsCollapsedKey, Value(collapsed));
    defaults.set(projectPaneWidthKey, Value(static_cast<double>(collapsed ? 0 : splitView_.sizes().value(0))));
}

}  // namespace pelorin
