/*
 * Drives the page through its public methods and its field, with real runs of the tool in the
 * background. show() stores a query in the project, opens a fresh page on it and waits for the
 * first run; the tests then compare the table's rows and the two labels. Later steps wait on
 * browserslistIsRunning() in the same way, as results arrive through the event loop. Percentages
 * come from the tool's usage data, so for valid queries only the text after the number is checked.
 */
#include "ui/settings/browsers/BrowsersSettingsPage.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <chrono>

#include "model/Entities.h"
#include "platform/testing/LoopTesting.h"
#include "ui/settings/SettingsPaneFixture.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// The page over the real browserslist tool of the engines folder.
class BrowsersPaneTest : public testing::SettingsPaneTest<BrowsersSettingsPage> {
protected:
    // Category and mode are set before sectionViews(), which binds the field and starts the run. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void show(const std::optional<std::string>& region, const std::string& query) {
        project_->settings()->setBrowserslistString(query);
        pane_ = std::make_unique<BrowsersSettingsPage>(*app_, region);
        pane_->setActiveCategory(PSCategories::targetBrowsers);
        pane_->setActiveSettingsMode(PSMode::projectSettings);
        pane_->sectionViews();
        ASSERT_TRUE(testing::runLoopUntil([&] { return !pane_->browserslistIsRunning(); }, 60s));
    }
    // Joins name and version with a space; headings have no version and come out bare.
    std::vector<std::string> shownRows() const {
        std::vector<std::string> out;
        QTreeWidget* t = pane_->browserTable();
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            std::string row = t->topLevelItem(i)->text(0).toStdString();
            if (!t->topLevelItem(i)->text(1).isEmpty())
                row += " " + t->topLevelItem(i)->text(1).toStdString();
            out.push_back(row);
        }
        return out;
    }
};

// "ios_saf 15" matches the tool's joint entry for 15.0 and 15.1, so the row shows the whole range.
TEST_F(BrowsersPaneTest, TheProjectsQueryIsShownWithTheBrowsersItSelects) {
    show("DE", "ios_saf 15, chrome 100");
    EXPECT_EQ(pane_->queryField()->text(), "ios_saf 15, chrome 100");
    EXPECT_EQ(shownRows(),
              (std::vector<std::string>{"Mobile", "iOS Safari 15.0 - 15.1", "Desktop", "Google Chrome 100"}));
    EXPECT_TRUE(pane_->localLabel()->text().endsWith("% of users in Germany"))
        << pane_->localLabel()->text().toStdString();
    EXPECT_TRUE(pane_->globalLabel()->text().endsWith("% of users worldwide"));
    // The first heading is a plain row, the next one has room above it.
    EXPECT_EQ(pane_->browserTable()->topLevelItem(0)->sizeHint(0).height(), 24);
    EXPECT_EQ(pane_->browserTable()->topLevelItem(2)->sizeHint(0).height(), 50);
}

// Every browser the tool knows, by its name.
TEST_F(BrowsersPaneTest, EveryBrowserTheToolKnowsIsNamed) {
    show("US", "last 1 version");
    const std::vector<std::string> rows = shownRows();
    // An invalid query would leave a single row without "[Unknown", and the loop below would pass
    // on it; the lower bound rules that out.
    ASSERT_GT(rows.size(), 15u);
    for (const std::string& row : rows) EXPECT_EQ(row.find("[Unknown"), std::string::npos) << row;
}

TEST_F(BrowsersPaneTest, ACountryTheToolDoesNotKnowFallsBackToTheUnitedStates) {
    for (const std::optional<std::string>& region :
         {std::optional<std::string>("ZZ"), std::optional<std::string>()}) {
        SCOPED_TRACE(region.value_or("(none)"));
        // Each round replaces the page, so nothing carries over from the region before. "Mobile"
        // is listed even though the query selects no mobile browser.
        show(region, "chrome 100");
        EXPECT_EQ(shownRows(), (std::vector<std::string>{"Mobile", "Desktop", "Google Chrome 100"}));
        EXPECT_TRUE(pane_->localLabel()->text().endsWith("% of users in the United States"))
            << pane_->localLabel()->text().toStdString();
    }
}

// The failed run replaces the country in the local label with "locally", and its reason reaches
// the log.
TEST_F(BrowsersPaneTest, AnInvalidQueryShowsNoBrowsersAndZeroCoverage) {
    show("US", "no such browsers at all");
    EXPECT_EQ(shownRows(), std::vector<std::string>{"None: Invalid Browser String"});
    EXPECT_EQ(pane_->globalLabel()->text(), "0.0% of users worldwide");
    EXPECT_EQ(pane_->localLabel()->text(), "0.0% of users locally");
    EXPECT_TRUE(logged("BrowsersList failed with error:"));
}

TEST_F(BrowsersPaneTest, AnEmptyQueryOrOneGivenDuringARunStartsNothing) {
    show("US", "chrome 100");
    const std::vector<std::string> before = shownRows();
    // An empty query returns before anything is cleared, so the rows stay as they were.
    pane_->updateCoverageSection("");
    EXPECT_FALSE(pane_->browserslistIsRunning());
    EXPECT_EQ(shownRows(), before);

    pane_->updateCoverageSection("firefox 100");
    EXPECT_TRUE(pane_->browserslistIsRunning());
    // Unlike a change of the field, a direct call leaves no run pending. The field still holds
    // "chrome 100" throughout, and the rows end up as those of the one run that was started.
    pane_->updateCoverageSection("safari 15");  // dropped
    ASSERT_TRUE(testing::runLoopUntil([&] { return !pane_->browserslistIsRunning(); }, 60s));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Mobile", "Desktop", "Firefox 100"}));
}

// The coverage shown is always that of the query in the field, whether the
// setting changed underneath the page (its configuration file read again)
// or the user typed a query while a run was under way.
TEST_F(BrowsersPaneTest, TheCoverageFollowsTheQueryInTheField) {
    show("US", "chrome 100");
    // Hands the model's change to the page first, then waits. When apply() starts a follow-up run,
    // running_ drops and rises again within that one call, so the wait covers both runs.
    auto settle = [&] {
        main().processPendingChanges();
        ASSERT_TRUE(testing::runLoopUntil([&] { return !pane_->browserslistIsRunning(); }, 60s));
    };
    project_->settings()->setBrowserslistString(std::string("firefox 100"));
    settle();
    EXPECT_EQ(pane_->queryField()->text(), "firefox 100");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Mobile", "Desktop", "Firefox 100"}));

    // Changed twice, the second time while the first one's run is under way.
    project_->settings()->setBrowserslistString(std::string("safari 15"));
    main().processPendingChanges();
    // Makes sure that the next change really falls into a run; otherwise the pending path would go
    // untested.
    ASSERT_TRUE(pane_->browserslistIsRunning());
    project_->settings()->setBrowserslistString(std::string("chrome 100"));
    settle();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Mobile", "Desktop", "Google Chrome 100"}));

    // Typed and entered during a run.
    pane_->updateCoverageSection("safari 15");
    // This run was started by a direct call, so the field still shows "chrome 100" while "safari
    // 15" is worked out.
    ASSERT_TRUE(pane_->browserslistIsRunning());
    pane_->queryField()->setFocus();
    pane_->queryField()->selectAll();
    // Typing replaces the selected text and marks the field as modified, so only Return asks for
    // coverage; it finds a run under way and leaves its query pending.
    QTest::keyClicks(pane_->queryField(), "firefox 100");
    QTest::keyClick(pane_->queryField(), Qt::Key_Return);
    settle();
    // Return also has to store the typed query in the project, not just refresh the table.
    EXPECT_EQ(project_->settings()->browserslistString(), std::optional<std::string>("firefox 100"));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Mobile", "Desktop", "Firefox 100"}));
}

TEST_F(BrowsersPaneTest, RestoringTheDefaultWritesTheShippedQuery) {
    show("US", "chrome 100");
    pane_->restoreDefaultBrowserStringAction();
    EXPECT_EQ(project_->settings()->browserslistString(), BrowsersSettingsPage::defaultQuery());
    EXPECT_EQ(pane_->queryField()->text().toStdString(), BrowsersSettingsPage::defaultQuery());
    ASSERT_TRUE(testing::runLoopUntil([&] { return !pane_->browserslistIsRunning(); }, 60s));
    // More than four rows means the two headings and at least three browsers; a failed run would
    // leave one row.
    EXPECT_GT(shownRows().size(), 4u);
    EXPECT_TRUE(pane_->globalLabel()->text().endsWith("% of users worldwide"));
    EXPECT_NE(pane_->globalLabel()->text(), "0.0% of users worldwide");
}

}  // namespace
}  // namespace pelorin
