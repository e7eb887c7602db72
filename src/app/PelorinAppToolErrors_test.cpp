// Black-box tests of the messages a failing tool leaves in the log: the real
// application with a temporary HOME builds a project with a broken file.
#include "app/PelorinAppFixture.h"
#include "app/RunningProcesses.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

using testing::childrenOf;
using testing::descendantsOf;
using testing::endsSoon;

class PelorinAppToolErrorsTest : public PelorinAppTest {
  protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        project_ = root_ / "proj";
        fs::create_directories(project_);
    }
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories((project_ / relative).parent_path());
        std::ofstream(project_ / relative, std::ios::binary | std::ios::trunc) << text;
    }
    fs::path project_;
};

// A Stylus error names the broken file and line first, not the place in the
// tool's own script that threw it, and carries no stack of the tool.
TEST_F(PelorinAppToolErrorsTest, AStylusErrorNamesTheBrokenFileNotTheToolsScript) {
    put("styl/_vars.styl", "base = #333\n\nfoo(\n");
    put("styl/theme.styl", "@import \"_vars\"\n.btn\n  color base\n");
    start({project_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    json reply = cli({"process", (project_ / "styl/theme.styl").string()}, project_).reply();
    ASSERT_EQ(reply["result"]["problems"].size(), 1u) << reply.dump();
    const std::string message = reply["result"]["problems"][0]["message"];
    const std::string expected =
        "Compiling failed with this error: ParseError: " + (project_ / "styl/_vars.styl").string() + ":4:1";
    EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
    EXPECT_NE(message.find("failed to find closing paren"), std::string::npos) << message;
    EXPECT_EQ(message.find("node_modules"), std::string::npos) << message;
    EXPECT_EQ(message.find("    at "), std::string::npos) << message;
}

// A named pipe among what a stylesheet imports would hold the compiler
// until its time limit: the file fails at once with a message naming it,
// and the other files of the project still build.
TEST_F(PelorinAppToolErrorsTest, AnImportedNamedPipeFailsTheFileAtOnceNamingThePipe) {
    put("css/a.scss", "@import \"pipe\";\n.a { color: red; }\n");
    put("css/b.scss", ".b { color: blue; }\n");
    ASSERT_EQ(::mkfifo((project_ / "css/_pipe.scss").c_str(), 0600), 0);
    start({project_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    json reply = cli({"process", (project_ / "css/a.scss").string(), "--timeout", "60"}, project_).reply();
    EXPECT_EQ(reply["result"]["timedOut"], false) << reply.dump();
    ASSERT_EQ(reply["result"]["problems"].size(), 1u) << reply.dump();
    const std::string message = reply["result"]["problems"][0]["message"];
    EXPECT_NE(message.find((project_ / "css/_pipe.scss").string()), std::string::npos) << message;
    EXPECT_NE(message.find("is not a regular file"), std::string::npos) << message;

    reply = cli({"process", (project_ / "css/b.scss").string(), "--timeout", "60"}, project_).reply();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    EXPECT_EQ(reply["result"]["timedOut"], false) << reply.dump();
    EXPECT_TRUE(fs::exists(project_ / "css/b.css"));
}

// A compiler that never ends (a loop in the stylesheet) ends with the
// application, and so does every process it started: when the application
// quits, and when it is killed outright.
TEST_F(PelorinAppToolErrorsTest, AToolStillRunningEndsWithTheApplication) {
    put("css/a.scss", "$i: 0;\n@while $i >= 0 { $i: $i + 1; }\n.a { color: red; }\n");
    for (int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "quit" : "killed");
        start({project_.string()});
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        const pid_t app = app_->pid();
        cli({"process", (project_ / "css/a.scss").string(), "--timeout", "1"}, project_);
        std::vector<pid_t> tools;
        testing::eventually([&] { return !(tools = childrenOf(app)).empty(); });
        ASSERT_FALSE(tools.empty()) << "the compiler did not start";
        tools = descendantsOf(app);
        stop(signal);
        for (pid_t tool : tools) EXPECT_TRUE(endsSoon(tool)) << "a tool outlived the application";
    }
}

}  // namespace
}  // namespace pelorin
