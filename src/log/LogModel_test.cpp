/*
 * Drives a LogModel through its public calls and checks the lists, the numbering, the observable
 * texts and the calls the outline receives. Fixture helpers build messages and file results, and
 * RecordingView turns each outline call into a line of text that tests compare in order or look
 * up. Logging, scoping and searching act at once, but a sort style change reaches a living model
 * only after the main loop has turned, so tests of it run the loop until the change shows. The
 * record is cleared between setup and check where earlier calls would get in the way.
 */
#include "log/LogModel.h"

#include <gtest/gtest.h>

#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "log/SyntaxFileSummaryEntry.h"
#include "log/agentlog/AgentLogRing.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using RT = LPCompilerResultType;

// Records what the model asks of its outline.
class RecordingView : public LogModelView {
public:
    // Calls that name a row record its index, and collapse and scroll record the entry's title, so
    // one string tells what happened and to what. The expansion update records just "expand",
    // without its entry.
    void beginUpdates() override { calls.push_back("begin"); }
    void endUpdates() override { calls.push_back("end"); }
    void insertRow(std::size_t i) override { calls.push_back("insert " + std::to_string(i)); }
    void removeRow(std::size_t i) override { calls.push_back("remove " + std::to_string(i)); }
    void collapseItem(const LogAnchorEntryPtr& e) override { calls.push_back("collapse " + e->anchorRowPrimaryText()); }
    void scrollEntryIntoView(const LogAnchorEntryPtr& e) override { calls.push_back("scroll " + e->anchorRowPrimaryText()); }
    void reloadData() override { calls.push_back("reload"); }
    void updateExpandStateForFirstTwoLevels(const LogAnchorEntryPtr&) override { calls.push_back("expand"); }

    bool saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    std::vector<std::string> calls;
};

// Helpers and members are public so that the lambdas in PredecessorCollapses can use them through
// a LogModelTest reference; a derived test body has no protected access through a reference to its
// base.
class LogModelTest : public ::testing::Test {
public:
    LogModelTest() { model.setView(&view); }

    std::shared_ptr<AppMessageEntry> message(std::string title, RT type = RT::none,
                                             std::string text = "text", std::string project = "Site") {
        auto entry = AppMessageEntry::resultWithTitle(std::move(title), std::move(text), std::move(project));
        entry->setResultType(type);
        return entry;
    }
    // The name is joined to the project folder, and the tests expect the row title to be the name
    // with a leading slash: css/a.scss shows as /css/a.scss. Without an output path the result
    // never counts as writing the same file as another.
    std::shared_ptr<StandardResult> fileResult(const std::string& name, RT type, std::optional<std::string> output = {}) {
        auto result = StandardResult::create("/home/a/Site/" + name, "/home/a/Site", "Site", 0);
        result->setResultType(type);
        result->setFullPathOfOutputFile(std::move(output));
        return result;
    }
    std::vector<std::string> shownTitles() const {
        std::vector<std::string> titles;
        for (const auto& e : model.shownEntries()) titles.push_back(e->anchorRowPrimaryText());
        return titles;
    }
    // Titles count upwards from the given start, so addMessages(4, 2) logs m2 to m5. A title thus
    // tells the logging position even after the entry numbers have wrapped.
    void addMessages(int count, int from = 1) {
        for (int i = from; i < from + count; ++i) model.addEntry(message("m" + std::to_string(i)));
    }

    AgentLogRing ring{5000};
    UserDefaults defaults;  // volatile
    RecordingView view;
    // Declared last so that it is destroyed first: it holds references to ring and defaults and a
    // pointer to view.
    LogModel model{ring, defaults};
};

TEST_F(LogModelTest, AddEntryFinalisesNumbersStampsAndCopies) {
    auto entry = message("Hello", RT::warning, "Details");
    // Creation already stamps the entry, so the check below is that logging does not move the time
    // backwards; the two moments may be equal, hence GE.
    Date before = entry->timestamp();
    model.addEntry(entry);
    EXPECT_EQ(entry->associatedAnchorText(), "Details");
    EXPECT_EQ(entry->logEntryNumber(), 1);
    EXPECT_GE(entry->timestamp(), before);
    EXPECT_EQ(model.latestResultType().get(), RT::warning);
    ASSERT_EQ(ring.count(), 1u);
    AgentLogPage page = ring.page(AgentLogQuery(0, 10));
    EXPECT_EQ(page.entries[0].title, "Hello");
    EXPECT_EQ(page.entries[0].message, "Details");
    EXPECT_EQ(page.entries[0].cursor, 1u);
    EXPECT_EQ(model.shownEntries().size(), 1u);
    EXPECT_EQ(model.entries().size(), 1u);
    // The first begin and end pair comes from the cap step, which brackets its work even when no
    // row goes. There is no collapse because the log had no earlier root.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"begin", "end", "begin", "insert 0", "scroll Hello", "end",
                                                    "expand"}));
}

TEST_F(LogModelTest, ThousandRootsKeep999AndTheNewestIsNumberedOne) {
    for (std::int64_t style : {0, 1}) {
        SCOPED_TRACE(style);
        // Set before the model is built, so the constructor reads it directly and the loop need
        // not run. The fixture's own model is not used here.
        defaults.set(LogModel::kSortStyleDefaultsKey, Value(style));
        LogModel log(ring, defaults);
        RecordingView rows;
        log.setView(&rows);
        // The last root finds 999 kept, so m1 is dropped, and it takes number 1 because the count
        // wraps after 999. The later m1001 then takes number 2.
        for (int i = 1; i <= 1000; ++i) log.addEntry(message("m" + std::to_string(i)));
        ASSERT_EQ(log.entries().size(), 999u);
        ASSERT_EQ(log.shownEntries().size(), 999u);
        const auto& newest = style == 0 ? log.entries().back() : log.entries().front();
        const auto& oldest = style == 0 ? log.entries().front() : log.entries().back();
        EXPECT_EQ(newest->anchorRowPrimaryText(), "m1000");
        EXPECT_EQ(newest->logEntryNumber(), 1);
        EXPECT_EQ(oldest->anchorRowPrimaryText(), "m2");  // root 1 was dropped
        EXPECT_TRUE(rows.saw(style == 0 ? "remove 0" : "remove 998"));
        auto next = message("m1001");
        log.addEntry(next);
        EXPECT_EQ(next->logEntryNumber(), 2);
    }
}

TEST_F(LogModelTest, IssuesOnlyScope) {
    model.addEntry(fileResult("ok.scss", RT::success));
    model.addEntry(fileResult("warn.scss", RT::warning));
    model.addEntry(fileResult("bad.scss", RT::error));
    // A type of none is not success, so this result counts as an issue, while the success message
    // "Build Started" passes because it is an application message. Of the six roots only ok.scss
    // is left out.
    model.addEntry(fileResult("pending.scss", RT::none));
    model.addEntry(message("Build Started", RT::success));
    model.addEntry(message("Unset", RT::none));
    view.calls.clear();

    model.setScope(LogScope::issuesOnly);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"/warn.scss", "/bad.scss", "/pending.scss",
                                                       "Build Started", "Unset"}));
    EXPECT_EQ(model.scopeButtonTitle().get(), "Issues Only");
    EXPECT_EQ(model.noResultsText().get(), "No Errors or Warnings Found");
    EXPECT_EQ(model.shownEntries().size(), 5u);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reload"}));

    // A root that fails the scope is still kept, numbered and copied.
    model.addEntry(fileResult("later.scss", RT::success));
    EXPECT_EQ(model.entries().size(), 7u);
    EXPECT_EQ(model.shownEntries().size(), 5u);
    EXPECT_EQ(model.entries().back()->logEntryNumber(), 7);
    EXPECT_EQ(ring.count(), 7u);

    view.calls.clear();
    model.setScope(LogScope::issuesOnly);  // same value: nothing happens
    EXPECT_TRUE(view.calls.empty());
    model.setScope(LogScope::allResults);
    EXPECT_EQ(model.shownEntries().size(), 7u);
    EXPECT_EQ(model.scopeButtonTitle().get(), "All Results");
    EXPECT_EQ(model.noResultsText().get(), "No Results Found");
}

TEST_F(LogModelTest, SearchIgnoresCaseAndDiacriticsAndLooksOnlyAtTheRootTexts) {
    // Each of three roots carries the word in a different text: the title here, the message body
    // in "Quiet", the project name in "Other".
    model.addEntry(message("Résumé printed"));
    model.addEntry(fileResult("css/site.CSS", RT::success));
    model.addEntry(message("Quiet", RT::none, "body mentions resume too"));
    model.addEntry(message("Other", RT::none, "text", "Resume Project"));
    auto withIssue = fileResult("js/a.js", RT::warning);
    auto summary = SyntaxFileSummaryEntry::create("/home/a/Site/js/only-in-summary.js");
    withIssue->addChild(summary);
    withIssue->addChild(SyntaxFileSummaryEntry::create("/x"));
    model.addEntry(withIssue);

    struct Case {
        const char* search;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"resume", {"Résumé printed", "Quiet", "Other"}},
        {"RÉSUMÉ", {"Résumé printed", "Quiet", "Other"}},
        {"css", {"/css/site.CSS"}},
        {"only-in-summary", {}},  // child rows are not searched
    };
    // The first case enters the search scope and the later ones filter again within it. Each
    // result must come from the full list, not from the previous matches, or "css" would find
    // nothing after "RÉSUMÉ".
    for (const auto& c : cases) {
        model.setCustomSearchString(std::string(c.search));
        EXPECT_EQ(model.scope(), LogScope::customSearch);
        EXPECT_EQ(shownTitles(), c.titles) << c.search;
        EXPECT_EQ(model.scopeButtonTitle().get(), std::string("\"") + c.search + "\"");
        EXPECT_EQ(model.noResultsText().get(), std::string("No Results For \"") + c.search + "\"");
    }
    model.setCustomSearchString(std::string());
    EXPECT_EQ(model.scope(), LogScope::allResults);
    EXPECT_EQ(model.shownEntries().size(), 5u);
}

TEST_F(LogModelTest, SearchTextMovesTheScope) {
    addMessages(3);
    model.setScope(LogScope::issuesOnly);
    model.setCustomSearchString(std::string("m2"));
    EXPECT_EQ(model.scope(), LogScope::customSearch);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"m2"}));
    view.calls.clear();
    model.setCustomSearchString(std::string("m3"));  // already searching: re-filters at once
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"m3"}));
    // One reload only: with the scope already on search, the model filters directly instead of
    // through setScope.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"reload"}));
    model.setCustomSearchString(std::nullopt);
    EXPECT_EQ(model.scope(), LogScope::allResults);
}

TEST_F(LogModelTest, ClearRestartsNumberingAndTheRingKeepsRising) {
    addMessages(5);
    model.setCustomSearchString(std::string("m"));
    model.clearLog();
    EXPECT_TRUE(model.entries().empty());
    EXPECT_TRUE(model.shownEntries().empty());
    EXPECT_EQ(model.latestResultType().get(), RT::none);
    EXPECT_EQ(model.scope(), LogScope::allResults);
    EXPECT_EQ(model.customSearchString(), "m");  // kept for the popover

    auto next = message("after");
    model.addEntry(next);
    EXPECT_EQ(next->logEntryNumber(), 1);
    // Five cleared roots plus the new one: clearing the log leaves the ring's copies and its
    // cursor alone, though the entry number is 1 again.
    EXPECT_EQ(ring.count(), 6u);
    EXPECT_EQ(ring.newestCursor(), 6u);
}

TEST_F(LogModelTest, BuildStartClearsAndRaisesTheCap) {
    addMessages(3);
    // Starting a build must also undo this search, or "Build Started", which does not contain m2,
    // would be filtered out of sight.
    model.setCustomSearchString(std::string("m2"));
    model.noteBuildWillBegin(LogBuildInfo{std::string("Site"), false});
    EXPECT_EQ(model.scope(), LogScope::allResults);
    ASSERT_EQ(model.entries().size(), 1u);
    const auto& started = model.entries().front();
    EXPECT_EQ(started->anchorRowPrimaryText(), "Build Started");
    EXPECT_EQ(started->associatedAnchorText(), "Building \"Site\"...");
    EXPECT_EQ(started->resultType(), RT::success);
    EXPECT_EQ(started->logEntryNumber(), 1);
    EXPECT_FALSE(started->isExpanded());  // successes start collapsed during a build

    addMessages(1500, 10);
    EXPECT_EQ(model.entries().size(), 1501u);  // above the regular cap during a build

    // An empty LogBuildInfo has no project name, which gives "Unknown Project" below. The note is
    // logged while the build rules still hold, and under them a warning starts expanded.
    model.noteBuildAborted(LogBuildInfo{});
    const auto& aborted = model.entries().back();
    EXPECT_EQ(aborted->anchorRowPrimaryText(), "Build Aborted");
    EXPECT_EQ(aborted->anchorRowSecondaryText(), "Unknown Project");
    EXPECT_EQ(aborted->resultType(), RT::warning);
    EXPECT_TRUE(aborted->isExpanded());

    // Lowering the cap does not trim: each later root drops one and adds one.
    model.addEntry(message("after"));
    // 1,502 kept roots are above the restored cap of 999: one goes, one comes, and the count
    // stays.
    EXPECT_EQ(model.entries().size(), 1502u);
}

// An aborted build names the file whose error stopped it (the latest one),
// or says the user cancelled it.
TEST_F(LogModelTest, BuildAbortedWording) {
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, RT>> files;
        bool cancelled;
        const char* text;
    } cases[] = {
        {"an error",
         {{"css/a.scss", RT::success}, {"css/broken.scss", RT::error}, {"css/c.scss", RT::warning}},
         false,
         "The build was aborted because \"/css/broken.scss\" failed."},
        {"two errors",
         {{"js/one.js", RT::error}, {"js/two.js", RT::error}},
         false,
         "The build was aborted because \"/js/two.js\" failed."},
        {"cancelled",
         {{"css/broken.scss", RT::error}},
         true,
         "The build was aborted because you cancelled it."},
        {"no error in the log",
         {{"css/a.scss", RT::success}},
         false,
         "The build was aborted due to an error or because you cancelled it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Beginning a build clears the log, so errors of the previous case cannot be picked up.
        model.noteBuildWillBegin(LogBuildInfo{std::string("Site"), true});
        for (const auto& [file, type] : c.files) model.addEntry(fileResult(file, type));
        LogBuildInfo info{std::string("Site"), true};
        // A cancel wins over any error in the log, which the third case checks with a failed
        // broken.scss.
        info.wasCancelled = c.cancelled;
        model.noteBuildAborted(info);
        const auto& aborted = model.entries().back();
        EXPECT_EQ(aborted->anchorRowPrimaryText(), "Build Aborted");
        EXPECT_EQ(aborted->associatedAnchorText(), c.text);
    }
}

TEST_F(LogModelTest, BuildFinishedWording) {
    // The true is abortBuildOnFirstError, which picks the wording: a build that stops at its first
    // error can say on finishing that there were none.
    model.noteBuildWillBegin(LogBuildInfo{std::string("Site"), true});
    model.noteBuildFinished(LogBuildInfo{std::string("Site"), true});
    EXPECT_EQ(model.entries().back()->associatedAnchorText(), "The build finished with no errors.");
    EXPECT_FALSE(model.entries().back()->isExpanded());
    model.noteBuildWillBegin(LogBuildInfo{std::string("Site"), false});
    model.noteBuildFinished(LogBuildInfo{std::string("Site"), false});
    EXPECT_EQ(model.entries().back()->associatedAnchorText(), "The build finished successfully.");
    EXPECT_EQ(model.entries().back()->anchorRowPrimaryText(), "Build Complete");
}

TEST_F(LogModelTest, DuringABuildOnlyEverySecondRootScrolls) {
    model.noteBuildWillBegin(LogBuildInfo{std::string("Site"), false});  // number 1, next 2
    view.calls.clear();
    addMessages(4, 2);  // numbers 2..5; the next number after each: 3, 4, 5, 6
    int scrolls = 0;
    for (const auto& call : view.calls) scrolls += call.rfind("scroll", 0) == 0;
    EXPECT_EQ(scrolls, 2);
    // Roots 3 and 5 leave an even next number and scroll; roots 2 and 4 leave an odd one and do
    // not.
    EXPECT_TRUE(view.saw("scroll m3"));
    EXPECT_TRUE(view.saw("scroll m5"));
}

TEST_F(LogModelTest, PredecessorCollapses) {
    struct Case {
        const char* name;
        std::function<LogAnchorEntryPtr(LogModelTest&)> previous;
        std::function<LogAnchorEntryPtr(LogModelTest&)> next;
        bool collapsed;
    };
    const Case cases[] = {
        {"same output file",
         [](LogModelTest& t) { return t.fileResult("a.scss", RT::warning, "/out/a.css"); },
         [](LogModelTest& t) { return t.fileResult("a.scss", RT::error, "/out/a.css"); }, true},
        {"output differing only in case",
         [](LogModelTest& t) { return t.fileResult("a.scss", RT::warning, "/out/a.css"); },
         [](LogModelTest& t) { return t.fileResult("A.scss", RT::warning, "/out/A.css"); }, false},
        {"successful predecessor",
         [](LogModelTest& t) { return t.message("ok", RT::success); },
         [](LogModelTest& t) { return t.message("next", RT::error); }, true},
        {"warning before another file",
         [](LogModelTest& t) { return t.fileResult("a.scss", RT::warning, "/out/a.css"); },
         [](LogModelTest& t) { return t.fileResult("b.scss", RT::warning, "/out/b.css"); }, false},
        {"no output paths",
         [](LogModelTest& t) { return t.fileResult("a.scss", RT::warning); },
         [](LogModelTest& t) { return t.fileResult("a.scss", RT::warning); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the last root of the previous case would be the predecessor of this case's
        // first root.
        model.clearLog();
        auto previous = c.previous(*this);
        model.addEntry(previous);
        EXPECT_TRUE(previous->isExpanded());
        auto next = c.next(*this);
        // Starts collapsed, so the last check shows that addEntry itself opens it.
        next->setExpanded(false);
        model.addEntry(next);
        EXPECT_EQ(previous->isExpanded(), !c.collapsed);
        EXPECT_EQ(view.saw("collapse " + previous->anchorRowPrimaryText()), c.collapsed);
        EXPECT_TRUE(next->isExpanded());
        // Cases share titles: a collapse of /a.scss recorded in the first would make the second,
        // which expects none, fail.
        view.calls.clear();
    }
}

TEST_F(LogModelTest, DroppedIssueStaysShownUntilTheShownListReachesTheCap) {
    model.setScope(LogScope::issuesOnly);
    model.addEntry(message("first issue", RT::error));
    // The issue plus 998 successes fill the full list to 999 while the shown list holds one row.
    // The two caps are tested apart, so the next root drops the issue from the full list only.
    for (int i = 0; i < 998; ++i) model.addEntry(fileResult("f" + std::to_string(i), RT::success));
    ASSERT_EQ(model.entries().size(), 999u);
    model.addEntry(fileResult("one more", RT::success));  // drops "first issue" from the full list
    EXPECT_EQ(model.entries().front()->anchorRowPrimaryText(), "/f0");
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"first issue"}));
    // Leaving and re-entering the scope rebuilds the shown list from the kept roots, where the
    // issue no longer exists. Setting the same scope again would do nothing.
    model.setScope(LogScope::allResults);
    model.setScope(LogScope::issuesOnly);
    EXPECT_TRUE(model.shownEntries().empty());
}

TEST_F(LogModelTest, SortStyleChangeResortsByLoggingOrderAfterNumbersWrapped) {
    // The first four roots are dropped, so m5 to m1003 remain. m1003 has number 4 and m999 has
    // number 999, so a newest-first sort by number would wrongly put m999 on top.
    addMessages(1003);  // numbers 1..999, then 1..4
    ASSERT_EQ(model.entries().back()->logEntryNumber(), 4);
    defaults.set(LogModel::kSortStyleDefaultsKey, Value(1));
    // The change is applied on a later turn of the loop, so the style is waited for rather than
    // read at once.
    ASSERT_TRUE(testing::runLoopUntil([&] { return model.sortStyle() == 1; }));
    EXPECT_EQ(model.entries().front()->anchorRowPrimaryText(), "m1003");  // newest first
    EXPECT_EQ(model.entries().back()->anchorRowPrimaryText(), "m5");
    EXPECT_EQ(model.shownEntries().front()->anchorRowPrimaryText(), "m1003");
    EXPECT_TRUE(view.saw("reload"));

    // New roots now go on top, and the cap drops from the bottom.
    model.addEntry(message("top"));
    EXPECT_EQ(model.entries().front()->anchorRowPrimaryText(), "top");
    EXPECT_EQ(model.entries().back()->anchorRowPrimaryText(), "m6");

    defaults.set(LogModel::kSortStyleDefaultsKey, Value(0));
    ASSERT_TRUE(testing::runLoopUntil([&] { return model.sortStyle() == 0; }));
    EXPECT_EQ(model.entries().front()->anchorRowPrimaryText(), "m6");
    EXPECT_EQ(model.entries().back()->anchorRowPrimaryText(), "top");
}

TEST_F(LogModelTest, SortStyleChangeAfterTheModelIsGoneIsHarmless) {
    addMessages(2);
    {
        LogModel shortLived(ring, defaults);
        // The work posted for shortLived is still queued when the block ends, so it runs after
        // that model is destroyed and must find its liveness token gone.
        defaults.set(LogModel::kSortStyleDefaultsKey, Value(1));
    }
    // What the change posted for both models runs before this block.
    bool reached = false;
    MainLoop::post([&] { reached = true; });
    ASSERT_TRUE(testing::runLoopUntil([&] { return reached; }));
    EXPECT_EQ(model.sortStyle(), 1) << "the model that lives on follows the change";
    EXPECT_EQ(model.entries().front()->anchorRowPrimaryText(), "m2");

    // Later changes reach only the living model.
    defaults.set(LogModel::kSortStyleDefaultsKey, Value(0));
    ASSERT_TRUE(testing::runLoopUntil([&] { return model.sortStyle() == 0; }));
    EXPECT_EQ(model.entries().front()->anchorRowPrimaryText(), "m1");
}

}  // namespace
}  // namespace pelorin
