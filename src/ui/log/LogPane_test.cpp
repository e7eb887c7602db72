/*
 * Drives a log pane over a real log model with simulated clicks, keys and pointer moves, and
 * compares the outline's rows, the scope button and the empty-list text with what the log holds.
 * The fixture gives every test a shown 720 by 560 window that lists the log oldest first, and some
 * tests build a new one per case. Added entries reach the outline on a later turn of the main
 * loop, so tests wait with caughtUp() before they look up or click the new rows. Filtering and
 * clearing reload the outline at once and are checked without a wait.
 */
#include "ui/log/LogPane.h"

#include <QLabel>
#include <QHelpEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolTip>

#include "log/LogAnchorText.h"
#include "log/SyntaxErrorEntry.h"
#include "platform/RecordingDesktopServices.h"
#include "ui/log/LogPaneTesting.h"
#include "ui/log/LogOutlineRowView.h"
#include "ui/log/LogCellDelegate.h"
#include "ui/log/LogScopePopover.h"

namespace pelorin::testing {
namespace {

using LogPaneTest = LogPaneFixture;

TEST_F(LogPaneTest, AThousandEntriesKeepTheRowLimit) {
    // Every tenth entry is a file result with rows three levels deep, all
    // open, so that dropping an entry also drops open rows below it.
    auto title = [](int i) { return (i % 10 == 0 ? "/m" : "m") + std::to_string(i); };
    // firstRow and lastRow are the counter values of the entries expected at the two ends, which
    // title() turns into row titles: 1000 becomes "/m1000", because a file result is titled by its
    // path below the project, and 2 becomes "m2".
    struct Case {
        std::int64_t sortStyle;
        int firstRow;
        int lastRow;
    } cases[] = {
        // Newest first: the newest at the top, the oldest (1) gone from the
        // bottom.
        {1, 1000, 2},
        // Oldest first: 1 gone from the top, the newest appended.
        {0, 2, 1000},
    };
    for (const Case& c : cases) {
        makePane(c.sortStyle);
        std::shared_ptr<LogAnchorEntry> oldest;
        // Nothing in this loop returns to the main loop, so the outline meets the thousand
        // additions and the dropping of the first entry in its later catch-up.
        for (int i = 1; i <= 1000; ++i) {
            std::shared_ptr<LogAnchorEntry> entry;
            if (i % 10 == 0) {
                auto result = fileResult("m" + std::to_string(i), RT::error, {"Problems"});
                report({{"/home/ann/Site/js/a.js", 2}, {"/home/ann/Site/js/b.js", 1}}).apply(*result);
                entry = result;
            } else {
                entry = message(title(i));
            }
            // Holding the first entry keeps its node alive after the log has dropped it. The
            // indexOf check below therefore asks about a valid node, whose address no later entry
            // can have taken.
            if (i == 1) oldest = entry;
            log->addEntry(entry);
        }
        ASSERT_TRUE(caughtUp());
        ASSERT_EQ(rows()->rowCount(), 999) << c.sortStyle;
        EXPECT_EQ(rootTitles().front(), title(c.firstRow)) << c.sortStyle;
        EXPECT_EQ(rootTitles().back(), title(c.lastRow)) << c.sortStyle;
        EXPECT_FALSE(indexOf(oldest).isValid()) << c.sortStyle;
        // The 1,000th entry took the number after 999.
        const LogAnchorEntryPtr& newest = log->shownEntries()[c.sortStyle ? 0 : 998];
        // The shown entries follow the sort order, so the newest of the 999 is at index 0 when
        // newest come first and at index 998 when oldest come first.
        EXPECT_EQ(newest->logEntryNumber(), 1);
        // The newest entry is in view: at the top, or scrolled to at the
        // bottom.
        const QModelIndex newestRow = indexOf(newest);
        // Polled, because the rows can be complete before the scrolling to the newest one has
        // taken effect.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return outline()->viewport()->rect().intersects(outline()->visualRect(newestRow));
        })) << c.sortStyle;
        if (c.sortStyle) {
            // Intersecting the view would also hold for a row cut off at an edge. Finding the
            // newest row four pixels below the top shows that the list stands at its very
            // beginning.
            EXPECT_EQ(outline()->indexAt(QPoint(60, 4)), newestRow);
        }
    }
}

// There is no wait here: a pane fills its outline from the log while it is constructed. The second
// pane is a local, so it is gone before TearDown destroys the log, which has to outlive it.
TEST_F(LogPaneTest, PaneMadeAfterEntriesShowsThem) {
    log->addEntry(message("Before"));
    LogPane second(*log);
    EXPECT_EQ(second.itemModel()->rowCount(), 1);
    EXPECT_EQ(second.itemModel()->index(0, 0).data().toString(), "Before");
}

// Opens the scope popover with the pane's scope button.
LogScopePopover* openPopover(LogPane& pane) {
    // The click comes first so that the popover is open when the caller sends it clicks and keys;
    // scopePopover() is then just the way to reach it.
    QTest::mouseClick(pane.scopeButton(), Qt::LeftButton);
    return pane.scopePopover();
}

// The filter drops successful file results, not everything marked as a success: of the five
// entries only site.scss goes, while the successful application message and the one without a
// result type stay.
TEST_F(LogPaneTest, IssuesOnlyHidesSuccesses) {
    add(fileResult("css/site.scss", RT::success));
    add(fileResult("css/_buttons.scss", RT::warning, {"Deprecation Warning"}));
    add(fileResult("js/app.js", RT::error, {"Syntax error"}));
    add(message("Build Started", RT::success));
    add(message("Left unset"));
    ASSERT_TRUE(caughtUp());

    choose(openPopover(*pane)->issuesOnlyRadioButton());
    EXPECT_EQ(rootTitles(), (std::vector<std::string>{"/css/_buttons.scss", "/js/app.js", "Build Started", "Left unset"}));
    EXPECT_EQ(pane->scopeButton()->text(), "Issues Only");
    // isVisibleTo(pane) asks whether the text would show if the pane did, so the answer does not
    // depend on the state of the window around it.
    EXPECT_FALSE(pane->noResultsTextField()->isVisibleTo(pane));

    choose(pane->scopePopover()->allResultsRadioButton());
    EXPECT_EQ(rootTitles().size(), 5u);
    EXPECT_EQ(pane->scopeButton()->text(), "All Results");
}

TEST_F(LogPaneTest, IssuesOnlyWithNothingButSuccessesSaysSo) {
    add(fileResult("css/site.scss", RT::success));
    ASSERT_TRUE(caughtUp());
    EXPECT_FALSE(pane->noResultsTextField()->isVisibleTo(pane));
    // The scope is set on the model here, not through the popover, so this also shows that the
    // pane follows changes it did not start itself.
    log->setScope(LogScope::issuesOnly);
    EXPECT_TRUE(pane->noResultsTextField()->isVisibleTo(pane));
    EXPECT_EQ(pane->noResultsTextField()->text(), "No Errors or Warnings Found");
}

// A search looks at an entry's title, project name and message text, and ignores case and accents
// on both sides: "resume" finds "Résumé.scss" and "RÉSUMÉ" finds "resume.pdf". The text of a
// checker's issue is not searched.
TEST_F(LogPaneTest, SearchIgnoresCaseAndAccents) {
    add(fileResult("cv/Résumé.scss", RT::success));
    add(message("Upload Finished", RT::success, "Sent resume.pdf to the server"));
    auto app = fileResult("js/app.js", RT::warning, {"Unexpected console statement."});
    report({{"/home/ann/Site/js/app.js", 1}}).apply(*app);
    add(app);
    add(message("Build Complete", RT::success, "The Build finished successfully.", "Folio"));
    ASSERT_TRUE(caughtUp());

    struct Case {
        const char* search;
        std::vector<std::string> shown;
    } cases[] = {
        {"resume", {"/cv/Résumé.scss", "Upload Finished"}},
        {"RÉSUMÉ", {"/cv/Résumé.scss", "Upload Finished"}},
        {"APP.JS", {"/js/app.js"}},
        {"folio", {"Build Complete"}},          // the project's name
        {"console", {"/js/app.js"}},            // the message below the title
        {"assigned a value", {}},               // only in an issue row
    };
    LogScopePopover* popover = openPopover(*pane);
    for (const Case& c : cases) {
        // Selecting the old text makes the typed one replace it. Without this the second case
        // would search for "resumeRÉSUMÉ".
        popover->searchField()->selectAll();
        QTest::keyClicks(popover->searchField(), QString::fromUtf8(c.search));
        QTest::keyClick(popover->searchField(), Qt::Key_Return);
        EXPECT_EQ(rootTitles(), c.shown) << c.search;
        EXPECT_EQ(pane->scopeButton()->text(), "\"" + QString::fromUtf8(c.search) + "\"") << c.search;
        EXPECT_EQ(pane->noResultsTextField()->isVisibleTo(pane), c.shown.empty()) << c.search;
    }
    // This reads the text left by the last case, so the search without a match has to stay at the
    // end of the list.
    EXPECT_EQ(pane->noResultsTextField()->text(), "No Results For \"assigned a value\"");
}

TEST_F(LogPaneTest, ClickingARowOpensOrClosesItAndTheReloadKeepsThat) {
    // Outside a build a successful row closes when the next one comes.
    auto site = add(fileResult("css/site.scss", RT::success, {"Compiled site.scss"}));
    auto app = add(fileResult("js/app.js", RT::error, {"Problems in 2 files"}));
    // The report is applied after the entry was logged but before the outline catches up, so the
    // file rows are already there when the outline takes the entry in.
    report({{"/home/ann/Site/js/app.js", 1}, {"/home/ann/Site/js/menu.js", 2}}).apply(*app);
    ASSERT_TRUE(caughtUp());
    ASSERT_FALSE(outline()->isExpanded(indexOf(site)));
    ASSERT_TRUE(outline()->isExpanded(indexOf(app)));

    // A click has to change the node as well as the outline, because a reload builds the rows anew
    // and can only restore what the nodes remember.
    click(indexOf(site));
    EXPECT_TRUE(site->isExpanded());
    click(indexOf(app));
    EXPECT_FALSE(app->isExpanded());
    // A checked file inside the closed entry is closed on its own.
    auto menu = app->children()[2];
    // Child 0 is the message, child 1 the checked file app.js and child 2 menu.js. Closing menu.js
    // while its parent is closed changes no visible row, so it shows only once the entry is opened
    // again.
    menu->setExpanded(false);

    const std::vector<std::string> expected = {"/css/site.scss", "  Compiled site.scss", "/js/app.js"};
    EXPECT_EQ(visibleRows(), expected);
    // Filtering reloads every row from the log.
    log->setCustomSearchString("s");
    // "s" occurs in both paths, so both entries stay listed throughout; setting the search and
    // taking it away reload the rows twice.
    log->setCustomSearchString(std::nullopt);
    EXPECT_EQ(visibleRows(), expected);

    // Opening the entry brings back each child as it was left: app.js open with its one issue,
    // menu.js closed with its two issues hidden.
    click(indexOf(app));
    EXPECT_EQ(visibleRows(), (std::vector<std::string>{"/css/site.scss", "  Compiled site.scss", "/js/app.js",
                                                       "  Problems in 2 files", "  app.js    [1 Issue]",
                                                       "    Line 10: 'value1' is assigned a value but never used.",
                                                       "  menu.js    [2 Issues]"}));
}

// A text row has no rows below it, yet it keeps an open state of its own, and its separator is
// drawn only while it is closed. The click must not reach the entry above, which stays open.
TEST_F(LogPaneTest, ClickingATextRowFlipsItAndItsSeparator) {
    auto entry = add(message("Hello", RT::warning, "Details"));
    ASSERT_TRUE(caughtUp());
    const LogNodePtr text = entry->children()[0];
    EXPECT_FALSE(LogOutlineRowView::drawsSeparator(*text));
    click(indexOf(text));
    EXPECT_FALSE(text->isExpanded());
    EXPECT_TRUE(LogOutlineRowView::drawsSeparator(*text));
    EXPECT_TRUE(entry->isExpanded());
}

TEST_F(LogPaneTest, PointingAtAnEntrySwapsItsNumberForTheChevron) {
    // This entry closes by itself when the next one is logged, which gives the test one closed and
    // one open entry without a click.
    auto closed = add(message("Closed", RT::success));
    auto open = add(message("Open", RT::error));
    ASSERT_TRUE(caughtUp());
    ASSERT_FALSE(closed->isExpanded());
    // An open entry shows the chevron until the pointer has passed over it.
    EXPECT_FALSE(outline()->badgeShowsChevron(*closed));
    EXPECT_TRUE(outline()->badgeShowsChevron(*open));

    for (const auto& entry : {closed, open}) {
        QTest::mouseMove(outline()->viewport(), middleOf(indexOf(entry)));
        EXPECT_TRUE(outline()->badgeShowsChevron(*entry)) << entry->anchorRowPrimaryText();
        // The leave event is sent by hand, so the pointer need not move to another row, which
        // would start pointing at that one. For the open entry the chevron gives way to the number
        // here although the entry is still open.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(outline()->viewport(), &leave);
        EXPECT_FALSE(outline()->badgeShowsChevron(*entry)) << entry->anchorRowPrimaryText();
    }
}

TEST_F(LogPaneTest, ACheckedFilesRowsShowItsFileAndLine) {
    auto app = fileResult("js/app.js", RT::success, {"ESLint found 2 problems."});
    report({{"/home/ann/Site/js/app.js", 2}}).apply(*app);
    add(app);
    auto menu = fileResult("js/menu.js", RT::success, {"Problems in 2 files."});
    report({{"/home/ann/Site/js/menu.js", 12}, {"/home/ann/Site/js/lib/drawer.js", 0}}).apply(*menu);
    add(menu);
    ASSERT_TRUE(caughtUp());
    // Changing a node directly does not move the outline; the call that follows makes the outline
    // take over the state of the entry and the rows below it.
    app->setExpanded(true);
    outline()->recursivelyUpdateExpandState(indexOf(app));
    // With two checked files the children are the message, menu.js and drawer.js, so index 1 is
    // the file with twelve issues. Closed, it shows their count in place of twelve rows.
    menu->children()[1]->setExpanded(false);
    outline()->recursivelyUpdateExpandState(indexOf(menu));

    EXPECT_EQ(visibleRows(), (std::vector<std::string>{
                                 // One checked file: its issues hang below the entry of that file.
                                 "/js/app.js", "  ESLint found 2 problems.",
                                 "  Line 10: 'value1' is assigned a value but never used.",
                                 "  Line 20: 'value2' is assigned a value but never used.",
                                 // More files: each under its own name.
                                 "/js/menu.js", "  Problems in 2 files.", "  menu.js    [12 Issues]",
                                 "  drawer.js    [No Issues]"}));
    EXPECT_EQ(indexOf(app).data(Qt::ToolTipRole).toString(), "/home/ann/Site/js/app.js");
}

// What the link opens is the window's (its harness test follows it there);
// here: a click on the link is not a click on the row, and starts nothing
// on the desktop.
TEST_F(LogPaneTest, ARuleLinkIsNoRowClickAndStartsNothingOnTheDesktop) {
    auto recording = std::make_shared<RecordingDesktopServices>();
    // The recording has to be in place before the first click, so that a request to the desktop is
    // noted down and not carried out.
    auto previous = DesktopServices::install(recording);
    auto app = fileResult("js/app.js", RT::error, {"ESLint found a problem."});
    report({{"/home/ann/Site/js/app.js", 1}}).apply(*app);
    add(app);
    ASSERT_TRUE(caughtUp());
    // With a single checked file the issues hang directly below the entry, after its message, so
    // child 1 is an issue. The static_cast below relies on that.
    const LogNodePtr issue = app->children()[1];
    const QModelIndex row = indexOf(issue);
    QRect rowRect = outline()->visualRect(row);
    // visualRect leaves out the indentation, while the delegate measures the link in a row as wide
    // as the viewport. setLeft keeps the right edge and so alters the width, which is why setWidth
    // comes after it.
    rowRect.setLeft(0);
    rowRect.setWidth(outline()->viewport()->width());
    const QRect link = outline()->cellDelegate()->ruleLinkRect(
        rowRect, static_cast<const SyntaxErrorEntry&>(*issue), outline()->font());
    ASSERT_FALSE(link.isEmpty());

    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, link.center());
    EXPECT_TRUE(issue->isExpanded());
    // Elsewhere on the row the click is a row's click.
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, QPoint(rowRect.left() + 60, link.center().y()));
    EXPECT_FALSE(issue->isExpanded());
    EXPECT_TRUE(recording->calls().empty());
    DesktopServices::install(previous);
}

// A later result that writes the same output file closes the earlier one, and paths that differ
// only in case count as different files. Both results are warnings, so the closing of successful
// rows plays no part.
TEST_F(LogPaneTest, OutputPathsCompareExactly) {
    struct Case {
        const char* earlierOutput;
        const char* laterOutput;
        bool earlierStaysOpen;
    } cases[] = {
        {"/home/ann/Site/css/site.css", "/home/ann/Site/css/site.css", false},
        // Another file on a case-sensitive file system.
        {"/home/ann/Site/css/Site.css", "/home/ann/Site/css/site.css", true},
    };
    for (const Case& c : cases) {
        makePane();
        auto earlier = add(fileResult("css/a.scss", RT::warning, {"Warned"}, c.earlierOutput));
        // The earlier entry is shown first, so that the later one has to close a row already in
        // the outline.
        ASSERT_TRUE(caughtUp());
        add(fileResult("css/b.scss", RT::warning, {"Warned again"}, c.laterOutput));
        ASSERT_TRUE(caughtUp());
        EXPECT_EQ(outline()->isExpanded(indexOf(earlier)), c.earlierStaysOpen) << c.earlierOutput;
    }
}

TEST_F(LogPaneTest, ClearEmptiesTheLogAndReturnsToAllResults) {
    add(message("One", RT::error));
    add(message("Two", RT::success));
    log->setScope(LogScope::issuesOnly);
    ASSERT_TRUE(caughtUp());
    QTest::mouseClick(pane->clearLogButton(), Qt::LeftButton);
    EXPECT_EQ(rows()->rowCount(), 0);
    EXPECT_EQ(log->scope(), LogScope::allResults);
    EXPECT_TRUE(pane->noResultsTextField()->isVisibleTo(pane));
    // The wording follows the scope: with the issues-only filter still on, it would speak of
    // errors and warnings.
    EXPECT_EQ(pane->noResultsTextField()->text(), "No Results Found");
    auto next = add(message("Three"));
    ASSERT_TRUE(caughtUp());
    // Clearing also restarts the numbering; had it gone on, this third entry would carry the
    // number 3.
    EXPECT_EQ(next->logEntryNumber(), 1);
}

TEST_F(LogPaneTest, ChangingTheSortStyleTurnsTheOutlineOver) {
    for (int i = 1; i <= 3; ++i) add(message("m" + std::to_string(i)));
    ASSERT_TRUE(caughtUp());
    ASSERT_EQ(rootTitles(), (std::vector<std::string>{"m1", "m2", "m3"}));
    // Only the stored setting changes. The model has to notice that by itself, and the new order
    // then also decides where m4 goes: to the top.
    defaults.set(LogModel::kSortStyleDefaultsKey, Value(std::int64_t{1}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rootTitles() == std::vector<std::string>{"m3", "m2", "m1"}; }));
    add(message("m4"));
    ASSERT_TRUE(caughtUp());
    EXPECT_EQ(rootTitles(), (std::vector<std::string>{"m4", "m3", "m2", "m1"}));
}

TEST_F(LogPaneTest, ScopeButtonFitsItsTitle) {
    // Measured while the button still reads "All Results", the longer title that the later width
    // is compared with.
    const int wide = pane->scopeButton()->width();
    log->setCustomSearchString("ab");
    EXPECT_EQ(pane->scopeButton()->text(), "\"ab\"");
    // Narrower than "All Results" once the window has laid it out again.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Matching the size hint shows that the layout has given the button its preferred width,
        // and being narrower than before shows that the hint followed the new title.
        return pane->scopeButton()->width() == pane->scopeButton()->sizeHint().width() &&
               pane->scopeButton()->width() < wide;
    }));
}

TEST_F(LogPaneTest, AnEntrysTooltipBelongsToItsTitle) {
    auto entry = add(fileResult("css/site.scss", RT::warning, {"Warned"}));
    ASSERT_TRUE(caughtUp());
    const QRect row = outline()->visualRect(indexOf(entry));
    struct Case {
        QPoint at;
        bool shows;
    } cases[] = {
        {QPoint(70, row.center().y()), true},                                  // on the title
        {QPoint(outline()->viewport()->width() - 30, row.center().y()), false},  // on the time
        {QPoint(20, row.center().y()), false},                                 // on the badge
    };
    for (const Case& c : cases) {
        QToolTip::hideText();
        // Qt hides a tooltip with a short delay. Without the wait, the tip from the title could
        // still be up when the next case expects none.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        // Sending the help event directly avoids waiting for the hover delay. It carries the
        // position both in the viewport and on the screen, where the tip is placed.
        QHelpEvent help(QEvent::ToolTip, c.at, outline()->viewport()->mapToGlobal(c.at));
        QApplication::sendEvent(outline()->viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == "/home/ann/Site/css/site.scss", c.shows) << c.at.x();
    }
    QToolTip::hideText();
}

TEST_F(LogPaneTest, ANewEntryAtTheBottomComesIntoViewWithItsRows) {
    struct Case {
        int issues;
        bool lastRowInView;  // a block taller than the view keeps its title in view instead
    } cases[] = {{3, true}, {40, false}};
    for (const Case& c : cases) {
        makePane(0);
        // The entries before it fill the view, so the file result at the end has to be scrolled
        // to.
        for (int i = 1; i <= 30; ++i) add(message("m" + std::to_string(i), RT::warning));
        auto app = fileResult("js/app.js", RT::error, {"ESLint found problems."});
        report({{"/home/ann/Site/js/app.js", c.issues}}).apply(*app);
        add(app);
        ASSERT_TRUE(caughtUp());
        const QRect view = outline()->viewport()->rect();
        const QModelIndex last = indexOf(app->children().back());
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.contains(outline()->visualRect(indexOf(app))); })) << c.issues;
        // The wait above has let the scrolling happen, so one look is enough. The top left corner
        // stands for the last row: with 3 issues it is in view, with 40 the block is too tall and
        // the title is kept instead.
        EXPECT_EQ(view.contains(outline()->visualRect(last).topLeft()), c.lastRowInView) << c.issues;
    }
}

TEST_F(LogPaneTest, LongTextWrapsToTheWidthOfThePane) {
    auto app = fileResult("js/app.js", RT::error,
                          {"ESLint found a problem in app.js, described at some length in this message."});
    SyntaxCheckReport checked = report({{"/home/ann/Site/js/app.js", 1}});
    // The reason is replaced before the report is applied, so the issue row is made with the long
    // text.
    checked.files[0].issues[0].reason =
        "Expected a conditional expression and instead saw an assignment, which is probably a mistake.";
    checked.apply(*app);
    add(app);
    ASSERT_TRUE(caughtUp());
    const QModelIndex text = indexOf(app->children()[0]);
    const QModelIndex issue = indexOf(app->children()[1]);
    const int wideText = outline()->visualRect(text).height();
    const int wideIssue = outline()->visualRect(issue).height();
    window->resize(450, window->height());
    // Narrower, the message and the reason take more lines, and wider again
    // fewer.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return outline()->visualRect(text).height() > wideText && outline()->visualRect(issue).height() > wideIssue;
    }));
    // 720 is the width makePane gives by default, at which the first heights were taken. Getting
    // exactly those back shows that rows shrink again and do not merely grow.
    window->resize(720, window->height());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return outline()->visualRect(text).height() == wideText && outline()->visualRect(issue).height() == wideIssue;
    }));
}

}  // namespace
}  // namespace pelorin::testing
