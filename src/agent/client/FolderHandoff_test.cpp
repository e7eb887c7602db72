/*
 * Runs the folder hand-over against a real AgentServer on a socket in a temporary folder, with an
 * executor that gives one fixed reply and records what it was asked. Each test can thus check both
 * ends: the exit status and printed text on the caller's side, and the commands that arrived on
 * the server's. Building the request is tested without a server, and the waiting test starts its
 * server late, from a second thread.
 */
#include "agent/client/FolderHandoff.h"

#include "agent/AgentServer.h"
#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentPath.h"
#include "agent/wire/AgentProjectRequests.h"
#include "agent/wire/AgentStatusRecords.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Answers every command with one reply and keeps the commands it was given.
class CannedExecutor final : public AgentCommandExecutor {
public:
    explicit CannedExecutor(AgentReply reply) : reply_(std::move(reply)) {}
    void execute(AgentCommand command, Completion completion) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            commands_.push_back(std::move(command));
        }
        // Called after the lock is released, so a completion that asks for commands() does not
        // deadlock; reply_ does not change after construction and needs no lock.
        completion(reply_);
    }
    std::vector<AgentCommand> commands() {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }

private:
    AgentReply reply_;
    std::mutex mutex_;
    std::vector<AgentCommand> commands_;
};

class FolderHandoffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static because each test gets a new fixture object; with the process id
        // it gives every test its own folder. The path is normalized so that it compares equal to
        // what request() sends.
        folder_ = AgentPath::normalized("/tmp/pfh-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(folder_);
        fs::create_directories(folder_ + "/site");
        socket_ = folder_ + "/run/agent.sock";
    }
    void TearDown() override {
        // The server goes first, while the folder that holds its socket still exists.
        server_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void serve(AgentReply reply) {
        // A new executor starts with an empty command list, so each case can expect exactly one
        // command.
        executor_ = std::make_shared<CannedExecutor>(std::move(reply));
        server_ = std::make_unique<AgentServer>(executor_);
        server_->start(socket_);
    }

    static inline int counter_ = 0;
    std::string folder_;
    std::string socket_;
    std::shared_ptr<CannedExecutor> executor_;
    std::unique_ptr<AgentServer> server_;
};

TEST(FolderHandoff, TheRequestAddsTheFolderByItsAbsolutePath) {
    const std::string cwd = AgentPath::normalized(fs::current_path().string());
    struct Case {
        const char* folder;
        std::string path;
    };
    // A trailing slash is dropped and ".." is resolved; the test creates no folder "a" for
    // "./a/../site" to pass through.
    const Case cases[] = {
        {"/srv/site", "/srv/site"},
        {"/srv/site/", "/srv/site"},
        {"site", cwd + "/site"},
        {"./a/../site", cwd + "/site"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const AgentCLIAction action = FolderHandoff::request(c.folder);
        EXPECT_EQ(action.kind, AgentCLIAction::Kind::post);
        EXPECT_EQ(action.path, "/v1/projects/add");
        EXPECT_EQ(decodeAgentJson<AgentAddProjectRequest>(action.body), AgentAddProjectRequest(c.path));
    }
}

// The reply is printed as the client prints it; a folder that already is in
// a project is fine, as it is on a first start.
TEST_F(FolderHandoffTest, RepliesAndWhatIsPrinted) {
    AgentProjectSummary site;
    site.path = folder_ + "/site";
    site.name = "site";
    // Enabled, so the name is printed alone; the waiting test leaves this at its default and gets
    // [OFF] after the name.
    site.isEnabled = true;
    struct Case {
        const char* name;
        AgentReply reply;
        AgentCLIExit exit;
        std::string out;
        std::string err;
    };
    // The status code does not decide alone: 409 with alreadyInAProject is a silent success, while
    // 200 with an array is refused. An "ok" of false without an error still yields a sentence on
    // err.
    const Case cases[] = {
        {"added", AgentReply::success(site), AgentCLIExit::success, "site\n  " + site.path + "\n", ""},
        {"already in a project", AgentReply::failure(409, "alreadyInAProject", "It is in a project already."),
         AgentCLIExit::success, "", ""},
        {"refused", AgentReply::failure(422, "notAFolder", "There is no folder there."), AgentCLIExit::refused, "",
         "There is no folder there.\n"},
        {"refused without an error", AgentReply{422, R"({"ok":false})"}, AgentCLIExit::refused, "",
         "Pelorin refused the request.\n"},
        {"not an envelope", AgentReply{200, "[]"}, AgentCLIExit::refused, "", "Pelorin's reply could not be read.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.reply);
        std::ostringstream out, err;
        EXPECT_EQ(FolderHandoff::handOver(folder_ + "/site", socket_, std::chrono::seconds(0), out, err), c.exit);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
        const auto commands = executor_->commands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].kind, AgentCommandKind::addProject);
        EXPECT_EQ(commands[0].record<AgentAddProjectRequest>(), AgentAddProjectRequest(folder_ + "/site"));
        server_.reset();
    }
}

// The running instance opens its socket a moment after it took its lock: the
// hand-over waits for it, and gives up when it does not come.
TEST_F(FolderHandoffTest, WaitsForTheSocketAndSaysWhenItDoesNotCome) {
    std::ostringstream out, err;
    // No server has been started, so the single attempt fails. The message names the folder as the
    // caller wrote it, not by its absolute path.
    EXPECT_EQ(FolderHandoff::handOver("site", socket_, std::chrono::seconds(0), out, err), AgentCLIExit::unreachable);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("pelorin-app: site was not handed to the running Pelorin: ", 0), 0u) << err.str();

    AgentProjectSummary site;
    site.path = folder_ + "/site";
    site.name = "site";
    // With 200 ms between polls, the tries at about 0 and 200 ms fail and one near 400 ms can
    // succeed. The 120 seconds below are only an upper bound, since the loop ends with the first
    // answer.
    std::thread starting([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        serve(AgentReply::success(site));
    });
    std::ostringstream later, laterErr;
    const AgentCLIExit exit =
        FolderHandoff::handOver(folder_ + "/site", socket_, std::chrono::seconds(120), later, laterErr);
    // Joined before the test ends, as the thread sets server_ and TearDown resets it.
    starting.join();
    EXPECT_EQ(exit, AgentCLIExit::success) << laterErr.str();
    EXPECT_EQ(later.str(), "site  [OFF]\n  " + site.path + "\n");
}

// Every folder is tried; the exit status is the first failure's.
TEST_F(FolderHandoffTest, HandsEveryFolderAndKeepsTheFirstFailure) {
    serve(AgentReply::failure(422, "notAFolder", "No."));
    std::ostringstream out, err;
    EXPECT_EQ(FolderHandoff::handOverAll({"/x/one", "/x/two"}, socket_, std::chrono::seconds(0), out, err),
              static_cast<int>(AgentCLIExit::refused));
    const auto commands = executor_->commands();
    ASSERT_EQ(commands.size(), 2u);
    // The second command shows that refusing the first folder did not stop the run.
    EXPECT_EQ(commands[1].record<AgentAddProjectRequest>().path, "/x/two");
    EXPECT_EQ(err.str(), "No.\nNo.\n");
    EXPECT_EQ(FolderHandoff::handOverAll({}, socket_, std::chrono::seconds(0), out, err), 0);
}

} // namespace
} // namespace pelorin
