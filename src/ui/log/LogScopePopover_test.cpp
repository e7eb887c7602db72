/*
 * Drives the popover through the pane's scope button and checks it against the log's scope, its
 * search text and the titles of the rows left over. The two entries added in SetUp differ in
 * severity and in text, so each filter leaves a known one: issues only or "sty" keeps "Styles",
 * while "scr" keeps "/scripts.js". The popover follows scope changes one event loop turn late, so
 * tests that change the scope by another route than a radio button wait for the buttons.
 */
#include "ui/log/LogScopePopover.h"

#include <QLineEdit>
#include <QRadioButton>

#include "ui/log/LogPaneTesting.h"

namespace pelorin::testing {
namespace {

class LogScopePopoverTest : public LogPaneFixture {
protected:
    void SetUp() override {
        LogPaneFixture::SetUp();
        add(message("Styles", RT::warning));
        add(fileResult("scripts.js", RT::success));
    }
    LogScopePopover* open() {
        QTest::mouseClick(pane->scopeButton(), Qt::LeftButton);
        return pane->scopePopover();
    }
    // Which radio buttons are on: "all", "issues", both or neither.
    static std::string radios(LogScopePopover* popover) {
        std::string on;
        if (popover->allResultsRadioButton()->isChecked()) on += "all";
        // The plus sign appears only when the first button is on too, so both together read
        // "all+issues" and cannot pass for a single choice.
        if (popover->issuesOnlyRadioButton()->isChecked()) on += on.empty() ? "issues" : "+issues";
        return on.empty() ? "neither" : on;
    }
    static void search(LogScopePopover* popover, const char* text) {
        // With the old text selected, typing replaces it instead of adding to it. Return then
        // applies the search without waiting for the pause.
        popover->searchField()->selectAll();
        QTest::keyClicks(popover->searchField(), text);
        QTest::keyClick(popover->searchField(), Qt::Key_Return);
    }
};

TEST_F(LogScopePopoverTest, OpensWithTheSearchInForce) {
    log->setCustomSearchString("sty");
    LogScopePopover* popover = open();
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->searchField()->text(), "sty");
    EXPECT_EQ(popover->searchField()->placeholderText(), "Search Log Entries");
    EXPECT_EQ(radios(popover), "neither");
}

TEST_F(LogScopePopoverTest, ABuildStartedDuringASearchKeepsTheTextForNextTime) {
    log->setCustomSearchString("sty");
    log->noteBuildWillBegin({.projectDisplayValue = "Site"});
    ASSERT_EQ(log->scope(), LogScope::allResults);
    LogScopePopover* popover = open();
    // The field is filled from the search text and the buttons from the scope, so the two can
    // differ: here the text is still "sty" although the scope shows all results.
    EXPECT_EQ(popover->searchField()->text(), "sty");
    EXPECT_EQ(radios(popover), "all");
    ASSERT_TRUE(caughtUp());
    EXPECT_EQ(rootTitles(), std::vector<std::string>{"Build Started"});
}

TEST_F(LogScopePopoverTest, ClearingTheSearchReturnsToAllResults) {
    LogScopePopover* popover = open();
    choose(popover->issuesOnlyRadioButton());
    search(popover, "sty");
    ASSERT_EQ(log->scope(), LogScope::customSearch);
    // Emptying the field (its clear button does the same) filters at once.
    popover->searchField()->selectAll();
    // Backspace on the full selection leaves an empty field, which takes the branch that skips the
    // timer, so the log can be checked on the next line.
    QTest::keyClick(popover->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(log->scope(), LogScope::allResults);
    EXPECT_EQ(log->customSearchString(), std::nullopt);
    EXPECT_EQ(rootTitles(), (std::vector<std::string>{"Styles", "/scripts.js"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return radios(popover) == "all"; }));
}

TEST_F(LogScopePopoverTest, IssuesOnlyDuringASearchDropsTheSearch) {
    LogScopePopover* popover = open();
    search(popover, "scr");
    ASSERT_EQ(rootTitles(), std::vector<std::string>{"/scripts.js"});
    choose(popover->issuesOnlyRadioButton());
    EXPECT_TRUE(popover->searchField()->text().isEmpty());
    EXPECT_EQ(log->customSearchString(), std::nullopt);
    EXPECT_EQ(log->scope(), LogScope::issuesOnly);
    EXPECT_EQ(rootTitles(), std::vector<std::string>{"Styles"});
    // No wait is needed, as radioButtonsAction sets the buttons itself during the click.
    EXPECT_EQ(radios(popover), "issues");
    // Choosing it again keeps it on.
    choose(popover->issuesOnlyRadioButton());
    EXPECT_EQ(radios(popover), "issues");
    EXPECT_EQ(log->scope(), LogScope::issuesOnly);
}

TEST_F(LogScopePopoverTest, FollowsAScopeChangedElsewhereWhileOpen) {
    LogScopePopover* popover = open();
    ASSERT_EQ(radios(popover), "all");
    log->setScope(LogScope::issuesOnly);
    EXPECT_TRUE(QTest::qWaitFor([&] { return radios(popover) == "issues"; }));
    // A search text moves the scope to customSearch, which matches neither button.
    log->setCustomSearchString("x");
    EXPECT_TRUE(QTest::qWaitFor([&] { return radios(popover) == "neither"; }));
}

TEST_F(LogScopePopoverTest, TypingFiltersOnceTheUserPauses) {
    LogScopePopover* popover = open();
    QTest::keyClicks(popover->searchField(), "sty");
    // Return is not pressed, so the text can reach the log only through the 300 millisecond timer,
    // well within the default wait of qWaitFor.
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->customSearchString() == "sty"; }));
    EXPECT_EQ(rootTitles(), std::vector<std::string>{"Styles"});
}

TEST_F(LogScopePopoverTest, NotShownForAViewThatIsNotShown) {
    QWidget hidden;
    pane->scopePopover()->showScopePopoverRelativeTo(&hidden);
    EXPECT_FALSE(pane->scopePopover()->isVisible());
}

TEST_F(LogScopePopoverTest, HangsBelowTheButtonAtItsRightEndWhenNoRoomAbove) {
    // The pane's accessory at the top of a window, as the command pane
    // places it.
    QWidget window;
    window.setGeometry(100, 100, 600, 400);
    // Only 4 pixels lie between the accessory and the top of the window, so a popup placed above
    // would start outside the window and is moved below.
    pane->accessoryView()->setParent(&window);
    pane->accessoryView()->move(400, 4);
    window.show();
    LogScopePopover* popover = open();
    ASSERT_TRUE(popover->isVisible());
    const QRect button(pane->scopeButton()->mapToGlobal(QPoint(0, 0)), pane->scopeButton()->size());
    EXPECT_GT(popover->geometry().top(), button.bottom());
    // The anchor runs from 0.9 to 1.0 of the button's width, which puts its middle at 0.95.
    const int anchorMiddle = button.left() + qRound(button.width() * 0.95);
    // The tolerance takes up the rounding of the anchor's edge and of the integer halves.
    EXPECT_NEAR(popover->geometry().center().x(), anchorMiddle, 2);
}

}  // namespace
}  // namespace pelorin::testing
