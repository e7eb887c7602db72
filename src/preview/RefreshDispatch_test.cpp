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
                  if (command.commandCode != "pnhb")
                      sent.push_back(command.jsonData());
                  else
                      ++heartbeats;
              },
              [this] { return settings; }, scheduler) {}

    std::vector<std::string> take() { return std::exchange(sent, {}); }

    std::optional<Settings> settings = Settings{};
    std::shared_ptr<ManualScheduler> scheduler;
    std::vector<std::string> sent;
    int heartbeats = 0;
    RefreshDispatch dispatch;
};

using Sent = std::vector<std::string>;

TEST_F(RefreshDispatchTest, ABurstOfStylesheetSavesGivesOneRefreshNowAndOneWhenTheWindowEnds) {
    settings->animateCSSInjections = false;
    for (int i = 0; i < 10; ++i) {
        dispatch.refreshAfterChanges({"/site/css/main.scss"});
        scheduler->advance(100ms);
    }
    EXPECT_EQ(take(), Sent{R"({"c":"ina"})"});
    scheduler->advance(1000ms);  // two seconds after the push
    EXPECT_EQ(take(), Sent{R"({"c":"ina"})"});
    scheduler->advance(10s);
    EXPECT_TRUE(take().empty());
}

TEST_F(RefreshDispatchTest, AReloadQueuedInTheWindowOutranksAnInjection) {
    dispatch.refreshAfterChanges({"/site/a.css", "/site/b.less"});
    dispatch.refreshAfterChanges({"/site/app.js"});
    dispatch.refreshAfterChanges({"/site/c.css"});
    EXPECT_EQ(take(), Sent{R"({"c":"ia"})"});
    scheduler->advance(2s);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
}

TEST_F(RefreshDispatchTest, RequestsAfterAResetToRootLeaveAsOneWhenTheWindowEnds) {
    dispatch.resetToRoot();
    dispatch.refreshBrowsers(true);
    dispatch.refreshBrowsers(false);
    dispatch.refreshBrowsers(true);
    EXPECT_EQ(take(), Sent{R"({"c":"rtr"})"});
    EXPECT_EQ(dispatch.queuedRefresh(), BrowserRefreshType::full);
    scheduler->advance(2s);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
}

TEST_F(RefreshDispatchTest, ADelayedRefreshWaitsForItsTimerEvenWhenAWindowEnds) {
    dispatch.refreshBrowsers(false);
    take();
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
    dispatch.refreshBrowsers(true);
    EXPECT_EQ(take(), Sent{R"({"c":"ia"})"});
    EXPECT_FALSE(dispatch.hasDelayedRefresh());
    scheduler->advance(2s);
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

TEST_F(RefreshDispatchTest, ChangedFilesAllowInjectionOnlyWhenAllAreStylesheets) {
    EXPECT_TRUE(
        RefreshDispatch::changesAllowInjection({"/a.css", "/b.SCSS", "/c.sass", "/d.less", "/e.styl"}));
    EXPECT_FALSE(RefreshDispatch::changesAllowInjection({"/a.css", "/index.html"}));
    EXPECT_FALSE(RefreshDispatch::changesAllowInjection({"/a.css.map"}));
    EXPECT_FALSE(RefreshDispatch::changesAllowInjection({}));
    // A delay of 0.1 s is none; above it the refresh waits.
    dispatch.refreshAfterChanges({"/index.html"}, 0.1);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
    scheduler->advance(2s);
    dispatch.refreshAfterChanges({"/index.html"}, 0.15);
    EXPECT_TRUE(take().empty());
    scheduler->advance(150ms);
    EXPECT_EQ(take(), Sent{R"({"c":"r"})"});
}

TEST_F(RefreshDispatchTest, TheHeartbeatNeitherOpensTheWindowNorTouchesTheQueue) {
    scheduler->advance(4999ms);
    EXPECT_EQ(heartbeats, 0);
    scheduler->advance(1ms);
    EXPECT_EQ(heartbeats, 1);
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
    dispatch.browserSyncSettingsChanged(true, 0x1'0000'0007LL);  // above 32 bits: the low 32
    dispatch.browserSyncSettingsChanged(true, 0xFFFF'FFFFLL);
    EXPECT_EQ(take(), (Sent{R"({"c":"sUP","pnSEF":5})", R"({"c":"sUP","pnSEF":0})",
                            R"({"c":"sUP","pnSEF":7})", R"({"c":"sUP","pnSEF":-1})"}));
    EXPECT_TRUE(dispatch.refreshAvailable());
}

TEST_F(RefreshDispatchTest, DiscardingDropsTheDelayAndTheQueue) {
    dispatch.refreshBrowsers(true);
    dispatch.refreshBrowsers(false);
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
        RefreshDispatch dispatch([&](const BrowserCommand&) { ++pushes; }, [] { return std::nullopt; },
                                 scheduler);
        dispatch.refreshBrowsers(true);
        dispatch.refreshBrowsers(false);
        dispatch.refreshBrowsersAfterDelay(1.0, true);
    }
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(scheduler->pending(), 0u);
    scheduler->advance(10s);
    EXPECT_EQ(pushes, 1);
}

TEST(RefreshDispatchMainLoopTest, RunsItsTimersOnTheMainLoop) {
    std::vector<std::string> codes;
    RefreshDispatch dispatch([&](const BrowserCommand& command) { codes.push_back(command.commandCode); },
                             [] { return std::nullopt; });
    dispatch.refreshBrowsersAfterDelay(0.2, false);
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(testing::runLoopUntil([&] { return !codes.empty(); }, 10s));
    EXPECT_EQ(codes, std::vector<std::string>{"r"});
}

}  // namespace
}  // namespace pelorin
