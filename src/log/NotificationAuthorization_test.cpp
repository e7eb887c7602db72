/*
 * Checks the authorization state against a real session bus in its three situations: no bus, a bus
 * without a notification service, and a bus on which a fake service answers. The fixture starts a
 * private dbus-daemon for each test and reads its address from the first line it prints, and that
 * address is handed both to the notifications object and to the fake service. Requests complete
 * through the event loop, so the helpers run the loop until a callback has stored its result or
 * time runs out.
 */
#include "log/NotificationAuthorization.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "platform/DesktopNotifications.h"
#include "platform/Process.h"
#include "platform/testing/LoopTesting.h"
#include "BuildPaths.h"

namespace pelorin {
namespace {

using State = NotificationAuthorizationState;

// A child process whose standard output the test watches. Its output and
// exit status live in a shared state, since the run's callbacks may come
// after the Child is gone.
class Child {
public:
    Child(std::string executable, std::vector<std::string> arguments) : state_(std::make_shared<State>()) {
        ProcessOptions options;
        options.executable = std::move(executable);
        options.arguments = std::move(arguments);
        options.onStandardOutput = [state = state_](const std::string& chunk) {
            std::lock_guard lock(state->mutex);
            state->output += chunk;
        };
        process_ = Process::runAsync(options, [state = state_](ProcessResult result) {
            std::lock_guard lock(state->mutex);
            state->exitStatus = result.terminationStatus;
        });
    }
    ~Child() { process_->terminate(); }

    // Output arrives in chunks, so a line counts only once its line break is there; until then the
    // result is empty, as it is for a blank first line.
    std::string firstLine() const {
        std::lock_guard lock(state_->mutex);
        auto end = state_->output.find('\n');
        return end == std::string::npos ? std::string() : state_->output.substr(0, end);
    }
    std::optional<int> exitStatus() const {
        std::lock_guard lock(state_->mutex);
        return state_->exitStatus;
    }
    // Waits for the first line, or for the child to end.
    std::string awaitFirstLine() {
        // Watching the exit status as well ends the wait early when the program fails to start or
        // quits without printing. The caller then gets an empty string, as after ten seconds of
        // silence.
        testing::runLoopUntil([this] { return !firstLine().empty() || exitStatus(); }, std::chrono::seconds(10));
        return firstLine();
    }

private:
    // Within Child this name hides the alias State declared above.
    struct State {
        std::mutex mutex;
        std::string output;
        std::optional<int> exitStatus;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<Process> process_;
};

State ask(DesktopNotifications& notifications) {
    std::optional<State> state;
    NotificationAuthorization::requestAuthorizationIfPossible(notifications, [&](State s) { state = s; });
    EXPECT_TRUE(testing::runLoopUntil([&] { return state.has_value(); }));
    // A request that never completes gives the one state requestAuthorizationIfPossible does not
    // produce, so the caller's comparison fails too.
    return state.value_or(State::requiresSystemSettings);
}

class NotificationAuthorizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        address = bus.awaitFirstLine();
        ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
    }
    // With --nofork the daemon stays the process started here, so that terminating the Child ends
    // it.
    Child bus{"dbus-daemon", {"--session", "--nofork", "--print-address=1"}};
    std::string address;
};

TEST_F(NotificationAuthorizationTest, NoServiceOnTheBusIsNotAuthorized) {
    DesktopNotifications notifications(address);
    EXPECT_EQ(ask(notifications), State::notAuthorized);
}

TEST_F(NotificationAuthorizationTest, AnsweringServiceIsAuthorizedAndEveryCallAsksAgain) {
    DesktopNotifications notifications(address);
    // The same object is asked before and after the service starts, so an answer remembered from
    // this call would fail the last check.
    EXPECT_EQ(ask(notifications), State::notAuthorized);

    const std::string script = std::string(PELORIN_TESTDATA_DIR) + "/log/fake_notification_service.py";
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    Child service(python, {script, address});
    std::string line = service.awaitFirstLine();
    // A missing interpreter or a script that cannot run leaves the line empty or different, which
    // skips the test instead of failing it.
    if (line != "ready") GTEST_SKIP() << "the fake notification service could not start: " << line;

    EXPECT_EQ(ask(notifications), State::authorized);
}

// Here connecting itself fails, while the fixture's bus accepts the connection but has nobody to
// answer.
TEST(NotificationAuthorization, NoBusIsNotAuthorized) {
    DesktopNotifications notifications("unix:path=/nonexistent/pelorin-no-bus");
    EXPECT_EQ(ask(notifications), State::notAuthorized);
}

}  // namespace
}  // namespace pelorin
