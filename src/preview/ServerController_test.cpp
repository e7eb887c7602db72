/*
 * Runs a ServerController with real preview servers on local ports, while its hooks record the
 * alerts, snapshot pushes and settings changes it reports. restartServers returns at once and the
 * rest happens on the main loop, so the tests pump that loop until the controller settles and only
 * then check states, addresses or recorded calls. The cases cover addresses and their fallbacks,
 * merged restarts, observers, a port already taken, changes to the active project and ports set by
 * the environment.
 */
#include "preview/ServerController.h"

#include "pipeline/TaskGroupTestModel.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/testing/FreePorts.h"
#include "platform/testing/LoopTesting.h"
#include "preview/PreviewHostLedger.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace pelorin {
namespace {

// Asks for a pair because the fixture configures the refresh server's port as this one plus 1.
int freePort() { return testing::freePortPair(); }

// The controller keeps a reference to `defaults`, and its hooks write into the vectors here, so
// these members have to outlive the controllers that the test bodies create.
class ServerControllerTest : public ::testing::Test {
  protected:
    // Gives no hook for TLS or for the refresh server, so the preview is plain HTTP and the
    // refresh state follows the preview server's. That is why make(0), which configures refresh
    // port 1, never tries to bind it.
    std::shared_ptr<ServerController> make(int port, DiscoveredAddresses addresses = {}) {
        ServerController::Hooks hooks;
        hooks.activeProject = [] { return nullptr; };
        hooks.alert = [this](const std::string& message, const std::string&) { alerts.push_back(message); };
        hooks.discoverAddresses = [addresses = std::move(addresses)] { return addresses; };
        hooks.browserSyncSettingsDidChange = [this](bool enabled, std::int64_t events) {
            browserSyncChanges.emplace_back(enabled, events);
        };
        // A network change during a test would cause a restart that the test did not ask for.
        hooks.watchNetwork = false;
        return ServerController::make(defaults, hooks, port, port + 1);
    }
    // True once no restart is under way and the state has left `starting`; false after 30 seconds.
    // A failed start also counts as settled, since it ends in `notRunning`, so callers check the
    // state themselves.
    bool settle(ServerController& controller) {
        return testing::runLoopUntil(
            [&] { return !controller.isRestarting() && controller.state() != ServerState::starting; },
            std::chrono::seconds(30));
    }
    UserDefaults defaults;
    std::vector<std::string> alerts;
    std::vector<std::pair<bool, std::int64_t>> browserSyncChanges;
};

// Changing either browser-sync default tells pages the settings as they
// then stand, on the main loop.
TEST_F(ServerControllerTest, BrowserSyncDefaultsReachThePages) {
    // No restart is requested here: the settings are followed from the moment the controller is
    // made.
    auto controller = make(freePort());
    defaults.set("browserSyncEvents", Value(std::int64_t(5)));
    defaults.set("browserSyncEnabled", Value(true));
    // Two writes give two calls, and the later one carries both values: enabled, with events 5.
    ASSERT_TRUE(testing::runLoopUntil([&] { return browserSyncChanges.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(browserSyncChanges[1], std::make_pair(true, std::int64_t(5)));
    defaults.set("previewAddressType", Value(std::int64_t(3)));  // not a browser-sync setting
    defaults.set("browserSyncEnabled", Value(false));
    // Only the switch-off may add an entry, bringing the total to three; the address type written
    // just before must not supply one.
    ASSERT_TRUE(testing::runLoopUntil([&] { return browserSyncChanges.size() == 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(browserSyncChanges[2], std::make_pair(false, std::int64_t(5)));
}

TEST_F(ServerControllerTest, StartsAndBuildsAddresses) {
    const int port = freePort();
    DiscoveredAddresses found;
    found.bestHostname = "studio.local";
    found.bestIPAddress = "192.168.1.9";
    auto controller = make(port, found);
    // Holding the first ledger keeps it alive, so the new one cannot be allocated at the same
    // address and make the later inequality check fail by chance.
    auto firstLedger = controller->hostLedger();
    controller->restartServers(false);
    // The loop has not run yet, so this is the state that restartServers sets before it returns.
    EXPECT_EQ(controller->state(), ServerState::starting);
    EXPECT_EQ(controller->previewURL(ServerController::bonjour), std::nullopt);  // cleared during a restart
    // The loopback address needs only the port, so it is available even while the discovered ones
    // are cleared.
    EXPECT_EQ(controller->previewURL(ServerController::loopback), "http://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(settle(*controller));
    EXPECT_EQ(controller->state(), ServerState::running);
    EXPECT_NE(controller->hostLedger(), firstLedger);  // a new ledger for every run
    const std::string p = std::to_string(port);
    EXPECT_EQ(controller->previewURL(ServerController::bonjour), "http://studio.local:" + p);
    // The path's slash is kept and its space becomes %20.
    EXPECT_EQ(controller->previewURL(ServerController::ipAddress, std::string("docs/a b.html")),
              "http://192.168.1.9:" + p + "/docs/a%20b.html");
    EXPECT_EQ(controller->previewURL(ServerController::localhost), "http://localhost:" + p);
    // The user default decides kind 0; 0 or an unknown kind there gives nothing.
    defaults.set("previewAddressType", Value(std::int64_t(3)));
    EXPECT_EQ(controller->previewURL(ServerController::userDefault), "http://127.0.0.1:" + p);
    // 7 lies outside the address kinds, which run from 0 to 4.
    defaults.set("previewAddressType", Value(std::int64_t(7)));
    EXPECT_EQ(controller->previewURL(ServerController::userDefault), std::nullopt);
    EXPECT_FALSE(controller->previewInAppDefaultBrowser(ServerController::userDefault));
    // This is the only alert of the whole test, so the successful start raised none.
    EXPECT_EQ(alerts, std::vector<std::string>{"Unable to Preview"});
    EXPECT_EQ(controller->documentRoot(), std::nullopt);  // no project
}

TEST_F(ServerControllerTest, PortZeroTakesAFreePortAndTheAddressesNameIt) {
    auto controller = make(0);
    controller->restartServers(false);
    ASSERT_TRUE(settle(*controller));
    EXPECT_EQ(controller->state(), ServerState::running);
    // The configured 0 is only a request; the real port is known once the server has bound, hence
    // the wait before it is read.
    EXPECT_NE(controller->httpServerPort(), 0);
    EXPECT_EQ(controller->previewURLWithLocalhost(),
              "http://localhost:" + std::to_string(controller->httpServerPort()));
}

TEST_F(ServerControllerTest, WithoutAddressesKindTwoFallsBackAndThenGivesNothing) {
    DiscoveredAddresses onlyName;
    // With a name but no IP address, kind 2 gives the same address as the Bonjour kind.
    onlyName.bestHostname = "studio.local";
    auto controller = make(freePort(), onlyName);
    controller->restartServers(false);
    ASSERT_TRUE(settle(*controller));
    EXPECT_EQ(controller->previewURL(ServerController::ipAddress),
              controller->previewURL(ServerController::bonjour));

    // The first controller still holds its port, so this one takes another.
    auto bare = make(freePort());
    bare->restartServers(false);
    ASSERT_TRUE(settle(*bare));
    EXPECT_EQ(bare->httpServerURL(), std::nullopt);
    EXPECT_EQ(bare->previewURL(ServerController::ipAddress), std::nullopt);
}

TEST_F(ServerControllerTest, RequestsDuringARestartMergeIntoOneFollowUp) {
    int discoveries = 0;
    ServerController::Hooks hooks;
    hooks.activeProject = [] { return nullptr; };
    // Each restart looks up the addresses once, so this count is the number of restarts.
    hooks.discoverAddresses = [&discoveries] {
        ++discoveries;
        return DiscoveredAddresses{};
    };
    auto controller = ServerController::make(defaults, hooks, freePort(), 0);
    controller->restartServers(false);
    controller->restartServers(false);
    // Arrives while the first restart is under way, like the calls around it: four requests make
    // one restart plus one follow-up, so two discoveries.
    controller->restartServers(true);
    controller->restartServers(false);
    // The count reaches 2 while the follow-up is still working, so the wait also needs the restart
    // to have ended.
    ASSERT_TRUE(testing::runLoopUntil([&] { return discoveries == 2 && !controller->isRestarting(); },
                                      std::chrono::seconds(30)));
    // Leaves time for a third restart to show itself, if one had been queued.
    testing::runLoopFor(std::chrono::milliseconds(200));
    EXPECT_EQ(discoveries, 2);
    EXPECT_EQ(controller->state(), ServerState::running);
}

// Several observers follow the servers' state, each until its handle ends.
TEST_F(ServerControllerTest, SeveralObserversFollowTheState) {
    auto controller = make(0);
    std::vector<ServerState> first, second;
    // The handles are declared after the vectors and so end before them; the controller, declared
    // earlier, lives longer and must not call into destroyed vectors.
    Subscription a = controller->observeState([&](ServerState s) { first.push_back(s); });
    Subscription b = controller->observeState([&](ServerState s) { second.push_back(s); });
    controller->restartServers(false);
    ASSERT_TRUE(settle(*controller));
    ASSERT_FALSE(first.empty());
    // Only the first and last values are fixed, since observers are called after a change of
    // either server's state.
    EXPECT_EQ(first.front(), ServerState::starting);
    EXPECT_EQ(first.back(), ServerState::running);
    EXPECT_EQ(second, first);
    a.cancel();
    // The second restart must leave this count as it is, while the other observer's list grows.
    const std::size_t heard = first.size();
    controller->restartServers(false);
    ASSERT_TRUE(settle(*controller));
    EXPECT_EQ(first.size(), heard);
    EXPECT_GT(second.size(), heard);
    EXPECT_EQ(second.back(), ServerState::running);
}

TEST_F(ServerControllerTest, APortInUseLeavesBothServersStopped) {
    const int port = freePort();
    int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Zeroed, the address means every IPv4 interface, so the port is taken whichever one the
    // server binds.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // On Linux a socket that is bound but not listening can still share its port with another that
    // sets SO_REUSEADDR; listening rules that out.
    ASSERT_EQ(::listen(blocker, 1), 0);
    auto controller = make(port);
    controller->restartServers(false);
    ASSERT_TRUE(settle(*controller));
    ::close(blocker);
    EXPECT_EQ(controller->state(), ServerState::notRunning);
    EXPECT_EQ(controller->browserRefreshServerState(), ServerState::notRunning);
    EXPECT_EQ(alerts, std::vector<std::string>{"Failed to Start Preview Server"});
}

// While one project stays active, edits of its objects that leave what the
// server serves alone (what a build or a refresh records) tell the pages
// nothing; a served setting gives a new snapshot and a reload, another
// project a reset to the root.
TEST_F(ServerControllerTest, PagesHearOnlyOfChangesToWhatIsServed) {
    testing::TaskGroupTestModel site("/work/site"), other("/work/other");
    // Distinct UUIDs make the two models different projects to the controller.
    site.project->setUuid(std::string("site-uuid"));
    other.project->setUuid(std::string("other-uuid"));
    LPProject* active = site.project;
    std::vector<bool> pushes;  // each new snapshot: whether pages go to the root
    ServerController::Hooks hooks;
    // Captured by reference, so a step can switch projects by assigning `active`.
    hooks.activeProject = [&active] { return active; };
    hooks.snapshotDidChange = [&pushes](bool resetToRoot) { pushes.push_back(resetToRoot); };
    hooks.discoverAddresses = [] { return DiscoveredAddresses{}; };
    hooks.watchNetwork = false;
    auto controller = ServerController::make(defaults, hooks, freePort(), 0);
    controller->restartServers(false);
    ASSERT_TRUE(settle(*controller));
    // The start itself pushes one snapshot that resets pages to the root; the steps below add to
    // this list.
    ASSERT_EQ(pushes, std::vector<bool>{true});

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<bool> newPushes;
        std::string documentRoot;
    };
    // The steps build on one another, so their order matters: the folder `public` set in one is
    // still served in the next, and the last edits a project that is no longer active.
    const Step steps[] = {
        {"the counts a refresh records", [&] { site.project->setCountAllItems(std::int64_t{12}); }, {}, "/work/site"},
        {"a file added to the project",
         [&] { site.file("css/main.css.map", LPFileTypeOther, std::string("css/main.css.map"), 1); },
         {},
         "/work/site"},
        {"a setting the server does not read", [&] { site.settings->setBrowserRefreshDelay(1.5); }, {}, "/work/site"},
        {"the served folder", [&] { site.settings->setWebsiteRelativeRoot(std::string("public")); }, {false},
         "/work/site/public"},
        {"the external server", [&] { site.settings->setExternalServerAddress(std::string("http://localhost:8080")); },
         {false}, "/work/site/public"},
        {"another project active",
         [&] {
             // Assigning the pointer announces nothing, so this step has to tell the controller
             // itself.
             active = other.project;
             controller->activeProjectMayHaveChanged();
         },
         {true}, "/work/other"},
        {"the project no longer active", [&] { site.settings->setWebsiteRelativeRoot(std::string("docs")); }, {},
         "/work/other"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Copied before the change runs. For the served folder, {true} becomes {true, false}.
        std::vector<bool> expected = pushes;
        expected.insert(expected.end(), step.newPushes.begin(), step.newPushes.end());
        step.change();
        // The changes are announced now; the controller answers them in a
        // turn of the loop posted before this one.
        site.context->processPendingChanges();
        other.context->processPendingChanges();
        // Steps that expect no push have nothing else to wait for; this marker gives every step
        // the same definite end.
        bool turned = false;
        MainLoop::post([&turned] { turned = true; });
        ASSERT_TRUE(testing::runLoopUntil([&turned] { return turned; }, std::chrono::seconds(30)));
        EXPECT_EQ(pushes, expected);
        EXPECT_EQ(controller->documentRoot(), step.documentRoot);
    }
}

TEST_F(ServerControllerTest, PortsMoveWithTheEnvironment) {
    ::setenv(ServerController::portEnvironmentVariable, "20400", 1);
    // 20400 goes to the preview server and the next number to the refresh server.
    EXPECT_EQ(ServerController::portsFromEnvironment(), std::make_pair(20400, 20401));
    ::setenv(ServerController::portEnvironmentVariable, "0", 1);
    // Zero is not counted up: both servers get 0, not 0 and 1.
    EXPECT_EQ(ServerController::portsFromEnvironment(), std::make_pair(0, 0));
    ::setenv(ServerController::portEnvironmentVariable, "http", 1);
    // Text that is not a number counts as no setting, so the defaults apply.
    EXPECT_EQ(ServerController::portsFromEnvironment(), std::make_pair(5757, 5758));
    ::unsetenv(ServerController::portEnvironmentVariable);
    EXPECT_EQ(ServerController::portsFromEnvironment(), std::make_pair(5757, 5758));
}

}  // namespace
}  // namespace pelorin
