/*
 * Checks which refresh commands leave, and when, on a clock that the tests move by hand. A fixture
 * test makes requests, advances the ManualScheduler and compares the JSON recorded by the sink
 * since the last take(). The settings provider reads the fixture's `settings` at each call, so a
 * test can change the project between requests. Two-second waits between cases reopen both
 * windows, provided PELORIN_REFRESH_THROTTLE_MS sets no longer throttle. The last two tests build
 * their own dispatch, one to destroy it early, one for the real main loop.
 */
#include "preview/RefreshDispatch.h"

#include "platform/testing/LoopTesting.h"
#include "preview/ManualScheduler.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Settings = RefreshDispatch::ProjectSettings;
using testing::ManualScheduler;

class RefreshDispatchTest : public ::testing::Test {
  protected:
    RefreshDispatchTest()
        : scheduler(std::make_shared<ManualScheduler>()),
          dispatch(
              [this](const BrowserCommand& command) {
                  // Heartbeats are counted apart: a test that advances ten seconds passes two of
                  // them and still expects nothing sent.
                  if (command.commandCode != "pnhb")
                      sent.push_back(command.jsonData());
                  else
                      ++heartbeats;
              },
              [this] { return settings; }, scheduler) {}

    std::vector<std::string> take() { return std::exchange(sent, {}); }

    // A project with no value set, unlike nullopt, which is no project. Without a documentRoot its
    // injections name no stylesheets.
    std::optional<Settings> settings = Settings{};
    std::shared_ptr<ManualScheduler> scheduler;
    std::vector<std::string> sent;
    int heartbeats = 0;
    // Declared last, so that it is destroyed before the members its callbacks use.
    RefreshDispatch dispatch;
};

using Sent = std::vector<std::string>;

TEST_F(RefreshDispatchTest, StylesheetSavesEachRestyleAtOnceUnlessTheyComeWithinTheCoalescingWindow) {
    settings->animateCSSInjections = false;
    // Saves a second apart, as an editor's bursts give them: none waits for
    // the reload throttle.
    for (int i = 0; i < 3; ++i) {
        dispatch.refreshAfterChanges({"/site/css/main.scss"}, true);
        EXPECT_EQ(take(), Sent{R"({"c":"ina"})"}) << "save " << i;
        scheduler->advance(1s);
    }
    // Saves closer together than the coalescing window leave as one more.
    for (int i = 0; i < 5; ++i) {
        // The first save leaves at 0 ms and closes the window until 40 ms; those at 5, 10, 15 and
        // 20 ms merge into one queued injection. The loop ends at 25 ms, before that one may
        // leave.
        dispatch.refreshAfterChanges({"/site/css/main.scss"}, true);
        scheduler->advance(5ms);
    }
    EXPECT_EQ(take(), Sent{R"({"c":"ina"})"});
    scheduler->advance(RefreshDispatch::injectionCoalescingDelay);
    EXPECT_EQ(take(), Sent{R"({"c":"ina"})"});
    scheduler->advance(10s);
    EXPECT_TRUE(take().empty());
}

TEST_F(RefreshDispatchTest, ReloadsStaySpacedByTheThrottleWhateverInjectionsDo) {
    dispatch.refreshAfterChanges({"/site/index.html"}, false);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
    scheduler->advance(500ms);
    // At 500 ms the coalescing window has long ended, so only the first reload's throttle holds
    // this one, until 2000 ms.
    dispatch.refreshAfterChanges({"/site/about.html"}, false);
    dispatch.refreshAfterChanges({"/site/a.css"}, true);  // joins the queued reload
    scheduler->advance(1000ms);
    EXPECT_TRUE(take().empty());
    scheduler->advance(500ms);  // two seconds after the first reload
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
    scheduler->advance(1s);
    dispatch.refreshAfterChanges({"/site/b.css"}, true);  // inside the reload's window, still at once
    EXPECT_EQ(take(), Sent{R"({"c":"ia"})"});
}

TEST_F(RefreshDispatchTest, AReloadQueuedInTheWindowOutranksAnInjection) {
    dispatch.refreshAfterChanges({"/site/a.css", "/site/b.less"}, true);
    // The injection just pushed closed the coalescing window, which holds reloads too, but not the
    // throttle. This reload therefore waits 40 ms, not two seconds.
    dispatch.refreshAfterChanges({"/site/app.js"}, false);
    dispatch.refreshAfterChanges({"/site/c.css"}, true);
    EXPECT_EQ(take(), Sent{R"({"c":"ia"})"});
    scheduler->advance(RefreshDispatch::injectionCoalescingDelay);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
    scheduler->advance(10s);
    EXPECT_TRUE(take().empty());
}

TEST_F(RefreshDispatchTest, RequestsAfterAResetToRootLeaveAsOneWhenTheWindowEnds) {
    dispatch.resetToRoot();
    dispatch.refreshBrowsers(true);
    dispatch.refreshBrowsers(false);
    dispatch.refreshBrowsers(true);
    EXPECT_EQ(take(), Sent{R"({"c":"rtr"})"});
    // The queued rank only rises: the second request raised the waiting injection to a reload, and
    // the third did not lower it again.
    EXPECT_EQ(dispatch.queuedRefresh(), BrowserRefreshType::full);
    scheduler->advance(2s);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
}

TEST_F(RefreshDispatchTest, ADelayedRefreshWaitsForItsTimerEvenWhenAWindowEnds) {
    dispatch.refreshBrowsers(false);
    take();
    // Throttle and delay both start at 0 ms and end at 2000 and 3000 ms. The end of the throttle's
    // window must not drain a queue that a delay still holds.
    dispatch.refreshBrowsersAfterDelay(3.0, true);
    scheduler->advance(2s);  // the window ends but the delay holds the queue
    EXPECT_TRUE(take().empty());
    scheduler->advance(999ms);
    EXPECT_TRUE(take().empty());
    scheduler->advance(1ms);
    EXPECT_EQ(take(), Sent{R"({"c":"ia"})"});
}

TEST_F(RefreshDispatchTest, AnImmediateRefreshDropsThePendingDelayButNotWhatItQueued) {
    dispatch.refreshBrowsersAfterDelay(5.0, false);
    // Cancels the five-second timer and pushes its own injection, but the reload stays queued. It
    // then leaves when the coalescing window ends, at 40 ms instead of 5 s.
    dispatch.refreshBrowsers(true);
    EXPECT_EQ(take(), Sent{R"({"c":"ia"})"});
    EXPECT_FALSE(dispatch.hasDelayedRefresh());
    scheduler->advance(RefreshDispatch::injectionCoalescingDelay);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
    scheduler->advance(10s);
    EXPECT_TRUE(take().empty());
}

TEST_F(RefreshDispatchTest, TheProjectsSettingsChooseTheKindOfRefresh) {
    struct Case {
        std::optional<Settings> settings;
        bool allowInjection;
        const char* sent;
    };
    // An injection needs both the caller's permission and allowInjectionReloads not turned off.
    // Only then does animateCSSInjections choose between "ia" and "ina", so with both settings off
    // a plain reload leaves.
    const std::vector<Case> cases = {
        {std::nullopt, true, R"({"c":"ia"})"},  // no project: both settings count as on
        {Settings{}, true, R"({"c":"ia"})"},
        {Settings{false, true, {}}, true, R"({"c":"ina"})"},
        {Settings{true, false, {}}, true, R"({"c":"r"})"},  // injection reloads off
        {Settings{false, false, {}}, true, R"({"c":"r"})"},
        {Settings{}, false, R"({"c":"r"})"},
    };
    for (const auto& c : cases) {
        settings = c.settings;
        dispatch.refreshBrowsers(c.allowInjection);
        EXPECT_EQ(take(), Sent{c.sent});
        scheduler->advance(2s);
    }
}

TEST_F(RefreshDispatchTest, AResetToRootCarriesTheProjectsPreviewPath) {
    struct Case {
        std::optional<std::string> addition;
        const char* sent;
    };
    // Only one leading slash goes, so "//twice" keeps its second, which the JSON writes as "\/".
    // The UTF-8 bytes C3 A9 become %C3%A9; "?", "#" and "%" are encoded because they have a
    // meaning of their own in a URL, while "=" stays.
    const std::vector<Case> cases = {
        {"/my page/index.html", R"({"c":"rtr","rtrppa":"my%20page\/index.html"})"},
        {"//twice", R"({"c":"rtr","rtrppa":"\/twice"})"},
        {"", R"({"c":"rtr","rtrppa":""})"},
        {"caf\xc3\xa9?q=1#x%", R"({"c":"rtr","rtrppa":"caf%C3%A9%3Fq=1%23x%25"})"},
        {std::nullopt, R"({"c":"rtr"})"},
    };
    for (const auto& c : cases) {
        settings = Settings{{}, {}, c.addition};
        dispatch.resetToRoot();
        EXPECT_EQ(take(), Sent{c.sent});
        scheduler->advance(2s);
    }
    settings.reset();
    dispatch.resetToRoot();
    EXPECT_EQ(take(), Sent{R"({"c":"rtr"})"});
}

TEST_F(RefreshDispatchTest, ADelayOfATenthOfASecondOrLessIsNone) {
    dispatch.refreshAfterChanges({"/index.html"}, false, 0.1);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
    // Ends the first reload's throttle, so that the silence after the next request comes from its
    // 150 ms delay alone.
    scheduler->advance(2s);
    dispatch.refreshAfterChanges({"/index.html"}, false, 0.15);
    EXPECT_TRUE(take().empty());
    scheduler->advance(150ms);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
}

TEST_F(RefreshDispatchTest, AnInjectionNamesTheChangedStylesheetsByTheirPathUnderTheServedFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        bool allowInjection;
        std::optional<std::string> documentRoot;
        const char* sent;
    };
    // A source map is no stylesheet and is passed over, while a single stylesheet outside the
    // served folder takes the names away from the whole injection. "/site2/a.css" begins with
    // "/site" but not with "/site/", so the match has to end at a folder boundary. A space inside
    // a name becomes %20 and cannot be mistaken for the separator.
    const std::vector<Case> cases = {
        {"a build's output with its source map", {"/site/css/main.css", "/site/css/main.css.map"}, true, "/site",
         R"({"c":"ia","rtrppa":"css\/main.css"})"},
        {"a served folder given with a trailing slash", {"/site/main.css"}, true, "/site/",
         R"({"c":"ia","rtrppa":"main.css"})"},
        {"two stylesheets, sorted", {"/site/b.css", "/site/a.css"}, true, "/site",
         R"({"c":"ia","rtrppa":"a.css b.css"})"},
        {"encoded for a URL path", {"/site/my styles/caf\xc3\xa9#1.css"}, true, "/site",
         R"({"c":"ia","rtrppa":"my%20styles\/caf%C3%A9%231.css"})"},
        {"no stylesheet among them", {"/site/main.css.map"}, true, "/site", R"({"c":"ia"})"},
        {"one outside the served folder", {"/site/a.css", "/other/b.css"}, true, "/site", R"({"c":"ia"})"},
        {"a sibling folder that shares the name's start", {"/site2/a.css"}, true, "/site", R"({"c":"ia"})"},
        {"the served folder unknown", {"/site/a.css"}, true, std::nullopt, R"({"c":"ia"})"},
        {"a reload names nothing", {"/site/a.css"}, false, "/site", R"({"c":"r"})"},
    };
    for (const auto& c : cases) {
        settings = Settings{{}, {}, {}, c.documentRoot};
        dispatch.refreshAfterChanges(c.paths, c.allowInjection);
        EXPECT_EQ(take(), Sent{c.sent}) << c.what;
        scheduler->advance(2s);
    }
}

TEST_F(RefreshDispatchTest, InjectionsThatWaitTogetherNameEveryStylesheetOfEach) {
    settings = Settings{false, {}, {}, "/site"};
    dispatch.refreshAfterChanges({"/site/a.css"}, true);
    dispatch.refreshAfterChanges({"/site/c.css"}, true);
    // Repeats c.css, which is still named once because the targets are a set. The name a.css is
    // gone, as it left with the first push.
    dispatch.refreshAfterChanges({"/site/b.css", "/site/c.css"}, true);
    EXPECT_EQ(take(), Sent{R"({"c":"ina","rtrppa":"a.css"})"});
    scheduler->advance(RefreshDispatch::injectionCoalescingDelay);
    EXPECT_EQ(take(), Sent{R"({"c":"ina","rtrppa":"b.css c.css"})"});

    // One that names none (a script asked) makes the waiting injection fetch
    // every stylesheet.
    scheduler->advance(1s);
    dispatch.refreshAfterChanges({"/site/a.css"}, true);
    dispatch.refreshAfterChanges({"/site/b.css"}, true);
    dispatch.refreshBrowsers(true);
    // Discards the injection of a.css that left at once; the one under test is still waiting.
    take();
    scheduler->advance(RefreshDispatch::injectionCoalescingDelay);
    EXPECT_EQ(take(), Sent{R"({"c":"ina"})"});

    // A reload shows every change: what waited with it is not named again.
    scheduler->advance(1s);
    dispatch.refreshAfterChanges({"/site/index.html"}, false);
    dispatch.refreshAfterChanges({"/site/about.html"}, false);
    dispatch.refreshAfterChanges({"/site/a.css"}, true);  // joins the queued reload
    scheduler->advance(2s);
    // The first reload left at once, the second when the throttle ended. The outer parentheses
    // keep the macro from splitting its argument at the list's comma.
    EXPECT_EQ(take(), (Sent{R"({"c":"r"})", R"({"c":"r"})"}));
    scheduler->advance(2s);
    dispatch.refreshAfterChanges({"/site/b.css"}, true);
    // Naming b.css alone shows that the reload cleared a.css, and that the earlier request to
    // fetch everything no longer counts.
    EXPECT_EQ(take(), Sent{R"({"c":"ina","rtrppa":"b.css"})"});

    // Delayed requests gather their stylesheets until the delay ends.
    scheduler->advance(2s);
    dispatch.refreshAfterChanges({"/site/a.css"}, true, 0.5);
    dispatch.refreshAfterChanges({"/site/b.css"}, true, 0.5);
    scheduler->advance(499ms);
    EXPECT_TRUE(take().empty());
    scheduler->advance(1ms);
    EXPECT_EQ(take(), Sent{R"({"c":"ina","rtrppa":"a.css b.css"})"});
}

TEST_F(RefreshDispatchTest, TheHeartbeatNeitherOpensTheWindowNorTouchesTheQueue) {
    scheduler->advance(4999ms);
    EXPECT_EQ(heartbeats, 0);
    scheduler->advance(1ms);
    EXPECT_EQ(heartbeats, 1);
    // Asked right after a heartbeat: unlike a refresh, it closes no window, so it cannot hold up a
    // save.
    EXPECT_TRUE(dispatch.refreshAvailable());
    scheduler->advance(10s);
    EXPECT_EQ(heartbeats, 3);
    EXPECT_TRUE(take().empty());
    dispatch.stopHeartbeat();
    scheduler->advance(10s);
    EXPECT_EQ(heartbeats, 3);
}

TEST_F(RefreshDispatchTest, BrowserSyncSettingsReachThePages) {
    dispatch.browserSyncSettingsChanged(true, 5);
    dispatch.browserSyncSettingsChanged(false, 5);
    // 0x100000007 keeps its low half, 7. The next mask, 0xFFFFFFFF, has all 32 bits set and is
    // sent as the signed value -1.
    dispatch.browserSyncSettingsChanged(true, 0x1'0000'0007LL);  // above 32 bits: the low 32
    dispatch.browserSyncSettingsChanged(true, 0xFFFF'FFFFLL);
    EXPECT_EQ(take(), (Sent{R"({"c":"sUP","pnSEF":5})", R"({"c":"sUP","pnSEF":0})",
                            R"({"c":"sUP","pnSEF":7})", R"({"c":"sUP","pnSEF":-1})"}));
    EXPECT_TRUE(dispatch.refreshAvailable());
}

TEST_F(RefreshDispatchTest, DiscardingDropsTheDelayAndTheQueue) {
    dispatch.refreshBrowsers(true);
    dispatch.refreshBrowsers(false);
    // Now a reload is queued and a timer is due after one second; without the discard, the ten
    // seconds below would let a refresh out.
    dispatch.refreshBrowsersAfterDelay(1.0, false);
    take();
    dispatch.discardPending();
    scheduler->advance(10s);
    EXPECT_TRUE(take().empty());
}

TEST(RefreshDispatchLifetimeTest, TimersOfAGoneDispatchDoNothing) {
    auto scheduler = std::make_shared<ManualScheduler>();
    int pushes = 0;
    {
        // The test's own pointer keeps the scheduler alive after the dispatch, so a timer left
        // behind would still fire on advance().
        RefreshDispatch dispatch([&](const BrowserCommand&) { ++pushes; }, [] { return std::nullopt; },
                                 scheduler);
        dispatch.refreshBrowsers(true);
        dispatch.refreshBrowsers(false);
        dispatch.refreshBrowsersAfterDelay(1.0, true);
    }
    EXPECT_EQ(pushes, 1);
    // Zero covers the repeating heartbeat as well as the window and delay timers.
    EXPECT_EQ(scheduler->pending(), 0u);
    scheduler->advance(10s);
    EXPECT_EQ(pushes, 1);
}

TEST(RefreshDispatchMainLoopTest, RunsItsTimersOnTheMainLoop) {
    std::vector<std::string> codes;
    RefreshDispatch dispatch([&](const BrowserCommand& command) { codes.push_back(command.commandCode); },
                             [] { return std::nullopt; });
    // 0.2 s comes well before the first heartbeat at 5 s, whose code this unfiltered sink would
    // record too, breaking the comparison below.
    dispatch.refreshBrowsersAfterDelay(0.2, false);
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(testing::runLoopUntil([&] { return !codes.empty(); }, 10s));
    EXPECT_EQ(codes, std::vector<std::string>{"r"});
}

}  // namespace
}  // namespace pelorin
