/*
 * Tests the width arithmetic on plain numbers and the layout on a real, shown window. The two
 * static functions run through tables of cases with dividers of 1. The fixture tests drive
 * displayWidget(), the lay-out and the collapsing, then read the result back from the splitter,
 * the panes and the user defaults. They need a QApplication and, where a resize or a deletion is
 * pending, let Qt deliver its events before checking.
 */
#include "ui/window/SplitViewLayout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

#include <limits>

#include "platform/UserDefaults.h"
#include "ui/window/MainWindow4.h"

namespace pelorin {
namespace {

// Member order matters: the layout holds a reference to the window's splitter, so it is built
// after the window and destroyed before it.
class SplitViewLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The layout already exists at this point, so its resize filter sees the splitter take its
        // real size.
        window_.resize(1200, 700);
        window_.show();
    }
    int leftWidth() const { return window_.splitView()->sizes().value(0); }

    MainWindow4 window_;
    SplitViewLayout split_{*window_.splitView()};
    UserDefaults defaults_;
};

// The layout code relies on both halves of this: limits stay bounded when a content asks for more,
// while a negative minimum arrives as it is and has to be raised to 0 before it reaches a widget.
TEST(PaneWidthTest, MaximumAndPreferredStayWithinTheGreatestWidthAndANegativeMinimumIsKept) {
    PaneWidth w;
    // A default PaneWidth has minimum 250, maximum 20000 and preferred 250.
    EXPECT_EQ(w, PaneWidth(250, 20000, 250));
    w.setMaxWidth(30000);
    w.setPreferredWidth(30000);
    EXPECT_EQ(w.maxWidth(), 20000);
    EXPECT_EQ(w.preferredWidth(), 20000);
    w.setMaxWidth(-5);
    w.setPreferredWidth(-5);
    w.setMinWidth(-5);
    EXPECT_EQ(w.debugDescription(), "PaneWidth(min: -5, max: 0, preferred: 0)");
}

TEST(SplitViewLayOutTest, TheDifferenceIsTakenFromOrGivenToTheMiddleThenRightThenLeftPane) {
    using W = PaneWidth;
    // Asks for the largest int as maximum; the case using it expects the pane to stop at 20000 and
    // the right pane to take the remaining 19498 on top of its 250.
    const W noLimit(0, std::numeric_limits<int>::max(), 0);
    struct Case {
        const char* what;
        int width;
        bool leftCollapsed, rightCollapsed;
        std::optional<W> left, middle, right;
        std::array<int, 3> preferred;
    };
    // The case 900 wide, traced: two dividers leave 898, the preferred widths add up to 1000, so
    // 102 must go. The middle gives 50 and stands at its minimum of 450; the right gives the other
    // 52 and ends at 198; the left is not touched. In the case 600 wide all three reach their
    // minimums and 39 remain too many.
    const Case cases[] = {
        {"exact fit", 1002, false, false, W(250, 20000, 250), W(287, 20000, 500), W(250, 20000, 250), {250, 500, 250}},
        {"two dividers of a point taken from the middle", 1000, false, false, W(250, 20000, 250), W(287, 20000, 500),
         W(250, 20000, 250), {250, 498, 250}},
        {"narrower than all minimums: each down to its least, in order", 600, false, false, W(200, 20000, 250),
         W(287, 20000, 500), W(150, 20000, 250), {200, 287, 150}},
        {"the middle's minimum covers part, the right gives the rest", 900, false, false, W(250, 20000, 250),
         W(450, 20000, 500), W(100, 20000, 250), {250, 450, 198}},
        {"wide window: the middle grows alone", 3000, false, false, W(250, 20000, 250), W(287, 20000, 500),
         W(250, 20000, 250), {250, 2498, 250}},
        {"the middle at its maximum: the right then the left grow", 1600, false, false, W(250, 20000, 250),
         W(256, 256, 256), W(250, 700, 250), {642, 256, 700}},
        {"what no pane can take stays unspread", 1600, false, false, W(250, 400, 250), W(256, 256, 256),
         W(250, 700, 250), {400, 256, 700}},
        {"collapsed left: no divider for it, no share of the surplus", 1400, true, false, W(250, 20000, 250),
         W(256, 256, 256), W(250, 20000, 250), {0, 256, 1143}},
        {"collapsed left takes no part in a deficit", 500, true, false, W(250, 20000, 250), W(287, 20000, 500),
         W(100, 20000, 250), {0, 287, 212}},
        {"no content counts as nothing wanted", 800, false, false, std::nullopt, W(287, 20000, 500), std::nullopt,
         {0, 798, 0}},
        {"a content asking no limit is held at the greatest width", 40000, false, false, W(250, 20000, 250),
         noLimit, W(250, 20000, 250), {250, 20000, 19748}},
        {"a negative minimum lets the middle give all it has", 300, false, false, W(250, 20000, 250),
         W(-5, 20000, 500), W(250, 20000, 250), {250, 0, 250}},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output, as all rows share the same checks.
        SCOPED_TRACE(c.what);
        const auto widths = SplitViewLayout::layOutWidths(c.width, 1, c.leftCollapsed, c.rightCollapsed,
                                                          c.left, c.middle, c.right);
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        EXPECT_EQ((std::array<int, 3>{widths[0].preferredWidth(), widths[1].preferredWidth(),
                                      widths[2].preferredWidth()}),
                  c.preferred);
    }
}

// A pane content with widths the test sets.
struct FixedWidths : SplitViewPaneWidthDataSource {
    PaneWidth widths;
    // Reads `widths` at each call, so a test can change them between two lay-outs without
    // displaying the content again.
    PaneWidth widthsForPane() const override { return widths; }
};

TEST_F(SplitViewLayoutTest, PanesTakeTheirContentsWidthsAndAnInspectorWantingNothingCollapses) {
    FixedWidths left, middle, right;
    left.widths = PaneWidth(250, 20000, 250);
    middle.widths = PaneWidth(450, std::numeric_limits<int>::max(), 600);
    right.widths = PaneWidth(250, 20000, 300);
    split_.displayWidget(new QLabel("projects"), PaneIndex::left, &left);
    split_.displayWidget(new QLabel("command"), PaneIndex::middle, &middle);
    split_.displayWidget(new QLabel("inspector"), PaneIndex::right, &right);
    split_.updatePaneWidthConstraints();
    const int width = window_.splitView()->width();
    // In a splitter 1200 wide, 1198 remain beside the dividers. The preferred widths add up to
    // 1150, and the 48 left over go to the middle pane, which gets 648.
    EXPECT_EQ(window_.splitView()->sizes(), (QList<int>{250, width - 2 - 250 - 300, 300}));
    EXPECT_EQ(window_.middlePane()->minimumWidth(), 450);

    right.widths = PaneWidth::zero();
    split_.updatePaneWidthConstraints();
    EXPECT_TRUE(split_.isRightPaneCollapsed());
    // The room the inspector gave up went to the middle pane, the first to take a surplus, so the
    // projects pane stays as it was.
    EXPECT_EQ(window_.splitView()->sizes().value(0), 250);

    // Made ready, then widened by the next lay-out.
    split_.prepareRightPaneForUncollapse();
    EXPECT_FALSE(split_.isRightPaneCollapsed());
    // The new widths count only because the pane no longer reads as collapsed; without the call
    // before, the lay-out would give it zero again.
    right.widths = PaneWidth(250, 20000, 280);
    split_.updatePaneWidthConstraints();
    EXPECT_EQ(window_.splitView()->sizes().value(2), 280);
}

TEST(SplitViewFitTest, LeastWidthsThatDoNotFitAreLoweredProjectsPaneFirstThenInspectorThenCommandPane) {
    using Wanted = std::array<std::optional<int>, 3>;
    constexpr int least = SplitViewLayout::leastPaneWidth;
    struct Case {
        const char* what;
        int width;
        Wanted wanted;
        std::array<int, 3> fitted;
    };
    // The case 600 wide, traced: 250, 530, 535 and two dividers make 1317, so 717 too many. The
    // left gives 90 and the right 375, both ending at 160; the middle gives the last 252 and ends
    // at 278. In the case 300 wide all three stop at 160 although 182 are still too many.
    const Case cases[] = {
        {"room for all: as wanted", 1100, {250, 256, 535}, {250, 256, 535}},
        {"the settings at 1,024: the projects pane gives the 19 points", 1024, {250, 256, 535}, {231, 256, 535}},
        {"a wide table and a wide inspector: projects pane to its least, the inspector the rest", 1024,
         {250, 530, 535}, {least, 530, 332}},
        {"narrower still: the command pane gives last", 600, {250, 530, 535}, {least, 278, least}},
        {"narrower than every pane at its least: none goes below it", 300, {250, 530, 535}, {least, least, least}},
        {"a collapsed projects pane takes no room and no divider", 1024, {std::nullopt, 530, 535}, {0, 530, 493}},
        {"a least width below the floor, or none at all, stays", 500, {100, -5, 535}, {100, -5, 398}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SplitViewLayout::fitMinimumWidths(c.width, 1, c.wanted), c.fitted);
    }
}

// The settings (a fixed command pane beside a wide inspector) in a window
// narrower than all least widths together: the window keeps its size, the
// panes share it, and the inspector, narrower than its content wants,
// scrolls that content sideways until the window is wide enough again.
TEST_F(SplitViewLayoutTest, ANarrowWindowKeepsItsSizeAndAPaneNarrowerThanItsContentScrollsIt) {
    FixedWidths left, middle, right;
    left.widths = PaneWidth(250, 20000, 250);
    middle.widths = PaneWidth(530, 20000, 600);  // a wide table
    right.widths = PaneWidth(535, 20000, 535);
    split_.displayWidget(new QLabel("projects"), PaneIndex::left, &left);
    split_.displayWidget(new QLabel("command"), PaneIndex::middle, &middle);
    // Laid out narrower than that, the inspector's content would not work.
    auto* inspector = new QLabel("inspector");
    inspector->setMinimumWidth(535);
    split_.displayWidget(inspector, PaneIndex::right, &right);
    window_.resize(1024, 640);
    // Lets the resize reach the splitter first, as the lay-out reads the splitter's current width.
    QApplication::processEvents();
    split_.updatePaneWidthConstraints();
    QApplication::processEvents();
    EXPECT_EQ(window_.size(), QSize(1024, 640));
    const QList<int> sizes = window_.splitView()->sizes();
    // The 2 is the two dividers, one pixel each: the panes fill the splitter exactly, with nothing
    // pushed past its edge.
    EXPECT_EQ(sizes.value(0) + sizes.value(1) + sizes.value(2) + 2, window_.splitView()->width());
    // QRect::right() is the last column inside the rectangle, hence the width less 1.
    EXPECT_LE(window_.rightPane()->geometry().right(), window_.splitView()->width() - 1);
    EXPECT_GE(sizes.value(1), 530) << "the command pane keeps its least width";
    EXPECT_LT(sizes.value(2), 535);
    auto* scroll = window_.rightPane()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    // The content keeps its 535 although the pane around it is narrower; that difference is what
    // the scroll bar covers.
    EXPECT_EQ(inspector->width(), 535);
    auto* projects = window_.leftPane()->findChild<QScrollArea*>();
    ASSERT_NE(projects, nullptr);
    EXPECT_FALSE(projects->horizontalScrollBar()->isVisible()) << "a content that needs less only narrows";

    // Wider again: every pane has its least width, nothing scrolls.
    window_.resize(1400, 640);
    QApplication::processEvents();
    EXPECT_EQ(window_.rightPane()->minimumWidth(), 535);
    EXPECT_EQ(window_.leftPane()->minimumWidth(), 250);
    EXPECT_GE(window_.splitView()->sizes().value(2), 535);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    // With room to spare the content fills the viewport instead of staying at its least width.
    EXPECT_EQ(inspector->width(), scroll->viewport()->width());
    EXPECT_EQ(window_.size(), QSize(1400, 640));
}

TEST_F(SplitViewLayoutTest, DisplayingReplacesWhatThePaneShowed) {
    // QPointer turns null when its widget is deleted, which lets the test see the deletion without
    // touching a dead object.
    QPointer<QLabel> first = new QLabel("first");
    split_.displayWidget(first, PaneIndex::middle);
    EXPECT_TRUE(window_.middlePane()->isAncestorOf(first));
    auto* second = new QLabel("second");
    split_.displayWidget(second, PaneIndex::middle);
    EXPECT_TRUE(window_.middlePane()->isAncestorOf(second));
    // Deferred deletions are not run by an ordinary processEvents() outside an event loop, so they
    // are sent by hand before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The pane's layout holds only the scroll view; contents are swapped inside it.
    EXPECT_EQ(window_.middlePane()->layout()->count(), 1);
}

TEST_F(SplitViewLayoutTest, ToggleTwiceGivesTheProjectsPaneItsWidthBack) {
    QList<int> sizes = window_.splitView()->sizes();
    sizes[0] = 310;
    // The 60 added on the left, from 250 to 310, comes off the middle, so the sum stays the same
    // and the splitter takes the sizes as given.
    sizes[1] -= 60;
    window_.splitView()->setSizes(sizes);
    ASSERT_EQ(leftWidth(), 310);
    split_.toggleLeftSidebar();
    EXPECT_TRUE(split_.isLeftSidebarCollapsed());
    // The first toggle stored 310 before collapsing, and this one passes it back to the splitter.
    split_.toggleLeftSidebar();
    EXPECT_FALSE(split_.isLeftSidebarCollapsed());
    EXPECT_EQ(leftWidth(), 310);
}

// Nothing has stored a width before the toggle, so it falls back on the initial value, 250.
TEST_F(SplitViewLayoutTest, CollapsingWithoutToggleExpandsToTheFirstWidth) {
    split_.collapseLeftSidebar();
    EXPECT_TRUE(split_.isLeftSidebarCollapsed());
    split_.toggleLeftSidebar();
    EXPECT_EQ(leftWidth(), SplitViewLayout::preferredSideWidth);
}

TEST_F(SplitViewLayoutTest, TheCollapsedStateOutlivesARun) {
    split_.collapseLeftSidebar();
    split_.saveProjectsPaneStateToDisk(defaults_);
    EXPECT_TRUE(defaults_.boolForKey(SplitViewLayout::projectPaneIsCollapsedKey));
    EXPECT_EQ(defaults_.objectForKey(SplitViewLayout::projectPaneWidthKey).toReal(), 0.0);

    // A second window with its own layout plays the next run; the defaults are all it shares with
    // the first.
    MainWindow4 next;
    next.resize(1200, 700);
    next.show();
    SplitViewLayout nextSplit(*next.splitView());
    nextSplit.restoreProjectsPaneState(defaults_);
    EXPECT_TRUE(nextSplit.isLeftSidebarCollapsed());
}

TEST_F(SplitViewLayoutTest, AnExpandedPaneIsSavedWithItsWidth) {
    split_.saveProjectsPaneStateToDisk(defaults_);
    EXPECT_FALSE(defaults_.boolForKey(SplitViewLayout::projectPaneIsCollapsedKey));
    EXPECT_EQ(defaults_.objectForKey(SplitViewLayout::projectPaneWidthKey).toReal(),
              static_cast<double>(leftWidth()));
    // Rules out that the comparison above passed on two zeros.
    EXPECT_GT(leftWidth(), 0);
}

}  // namespace
}  // namespace pelorin
