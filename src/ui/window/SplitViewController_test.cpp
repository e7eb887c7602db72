/*
 * Checks the pane controller on the splitter of a real, shown main window: replacing a pane's
 * content, collapsing and expanding the projects pane, and storing its state. Widths are read back
 * from the splitter, so the tests see what Qt granted and not only what was asked.
 */
#include "ui/window/SplitViewController.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QSplitter>

#include "platform/UserDefaults.h"
#include "ui/window/MainWindow4.h"

namespace pelorin {
namespace {

class SplitViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_.resize(1200, 700);
        window_.show();
    }
    int leftWidth() const { return window_.splitView()->sizes().value(0); }

    MainWindow4 window_;
    // Declared after the window, because it keeps a reference to the window's splitter and has to
    // be destroyed first.
    SplitViewController split_{*window_.splitView()};
    UserDefaults defaults_;
};

TEST_F(SplitViewControllerTest, PaneIndexComesFromZeroToTwoOnly) {
    EXPECT_EQ(paneIndexFromInt(0), PaneIndex::left);
    EXPECT_EQ(paneIndexFromInt(2), PaneIndex::right);
    EXPECT_EQ(paneIndexFromInt(3), std::nullopt);
    EXPECT_EQ(paneIndexFromInt(-1), std::nullopt);
}

TEST_F(SplitViewControllerTest, DisplayingReplacesWhatThePaneShowed) {
    auto* first = new QLabel("first");
    split_.displayWidget(first, PaneIndex::middle);
    EXPECT_EQ(first->parentWidget(), window_.middlePane());
    auto* second = new QLabel("second");
    split_.displayWidget(second, PaneIndex::middle);
    EXPECT_EQ(second->parentWidget(), window_.middlePane());
    // Counts layout items, not child widgets: the first label is deleted later and can still be a
    // child of the pane here.
    EXPECT_EQ(window_.middlePane()->layout()->count(), 1);
}

TEST_F(SplitViewControllerTest, ToggleTwiceGivesTheProjectsPaneItsWidthBack) {
    QList<int> sizes = window_.splitView()->sizes();
    sizes[0] = 310;
    // The 60 added to the left come off the middle, so the sum still fits and the splitter need
    // not rescale the sizes.
    sizes[1] -= 60;
    window_.splitView()->setSizes(sizes);
    ASSERT_EQ(leftWidth(), 310);
    split_.toggleLeftSidebar();
    EXPECT_TRUE(split_.isLeftSidebarCollapsed());
    split_.toggleLeftSidebar();
    EXPECT_FALSE(split_.isLeftSidebarCollapsed());
    EXPECT_EQ(leftWidth(), 310);
}

// collapseLeftSidebar saves no width, so the toggle falls back on the initial 250.
TEST_F(SplitViewControllerTest, CollapsingWithoutToggleExpandsToTheFirstWidth) {
    split_.collapseLeftSidebar();
    EXPECT_TRUE(split_.isLeftSidebarCollapsed());
    split_.toggleLeftSidebar();
    EXPECT_EQ(leftWidth(), SplitViewController::preferredSideWidth);
}

TEST_F(SplitViewControllerTest, TheCollapsedStateOutlivesARun) {
    split_.collapseLeftSidebar();
    split_.saveProjectsPaneStateToDisk(defaults_);
    EXPECT_TRUE(defaults_.boolForKey(SplitViewController::projectPaneIsCollapsedKey));
    EXPECT_EQ(defaults_.objectForKey(SplitViewController::projectPaneWidthKey).toReal(), 0.0);

    // A second window and controller play the next run; the defaults object is all the two share.
    MainWindow4 next;
    next.resize(1200, 700);
    next.show();
    SplitViewController nextSplit(*next.splitView());
    nextSplit.restoreProjectsPaneState(defaults_);
    EXPECT_TRUE(nextSplit.isLeftSidebarCollapsed());
}

TEST_F(SplitViewControllerTest, AnExpandedPaneIsSavedWithItsWidth) {
    split_.saveProjectsPaneStateToDisk(defaults_);
    EXPECT_FALSE(defaults_.boolForKey(SplitViewController::projectPaneIsCollapsedKey));
    EXPECT_EQ(defaults_.objectForKey(SplitViewController::projectPaneWidthKey).toReal(),
              static_cast<double>(leftWidth()));
    EXPECT_GT(leftWidth(), 0);
}

}  // namespace
}  // namespace pelorin
