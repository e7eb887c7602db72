// Black-box tests of the agent interface of the real program: what arrives
// over the socket is read strictly, and the client shows what it lists.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

// A suite of its own: the fixture class is private to each test file.
class PelorinAppAgentTest : public PelorinAppTest {};

// A path holding a NUL would reach the system cut at the NUL and act on
// another project: every such request is refused, and nothing changes.
TEST_F(PelorinAppAgentTest, APathHoldingANulIsRefusedAndChangesNothing) {
    startWithSite();
    const std::string cut = json(site_.string()).dump();  // "…/site", quoted
    const std::string withNul = cut.substr(0, cut.size() - 1) + "\\u0000zzz\"";
    struct Case {
        const char* endpoint;
        std::string body;
        const char* field;
    } cases[] = {
        {"/v1/projects/enabled", R"({"enabled":false,"path":)" + withNul + "}", "path"},
        {"/v1/projects/remove", R"({"path":)" + withNul + "}", "path"},
        {"/v1/projects/rename", R"({"name":"other","path":)" + withNul + "}", "path"},
        {"/v1/settings/set", R"({"values":{"buildFolderName":"nul"},"path":)" + withNul + "}", "path"},
        {"/v1/process", R"({"paths":[)" + withNul + "]}", "paths.0"},
        {"/v1/files/skip", R"({"paths":[)" + withNul + "]}", "paths.0"},
    };
    const std::string configBefore = readFile(configFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endpoint);
        int status = 0;
        json reply = curl("POST", c.endpoint, c.body, &status);
        EXPECT_EQ(status, 400) << reply.dump();
        EXPECT_EQ(reply["error"]["code"], "malformedBody");
        EXPECT_EQ(reply["error"]["message"], "The field \"" + std::string(c.field) + "\" could not be read.");
    }
    json projects = cli({"projects"}).reply()["result"];
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0]["path"], site_.string());
    EXPECT_EQ(projects[0]["name"], "site");
    EXPECT_EQ(projects[0]["isEnabled"], true);
    EXPECT_EQ(readFile(configFile()), configBefore);
}

// Bodies the reader cannot take are refused in the interface's own words,
// never in the JSON library's.
TEST_F(PelorinAppAgentTest, UnreadableBodiesAreRefusedInTheInterfacesWords) {
    start();
    struct Case {
        const char* endpoint;
        const char* body;
        const char* message;
    } cases[] = {
        {"/v1/log", R"({"limit":1e400})", "The field \"limit\" could not be read."},
        {"/v1/wait", R"({"since":-1e999,"timeoutSeconds":0})", "The field \"since\" could not be read."},
        {"/v1/process", R"({"paths":[null]})", "The field \"paths.0\" was null."},
        {"/v1/settings/set", R"({"path":"/nowhere","literals":{"a":null}})", "The field \"literals.a\" was null."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        int status = 0;
        json reply = curl("POST", c.endpoint, c.body, &status);
        EXPECT_EQ(status, 400);
        EXPECT_EQ(reply["error"]["code"], "malformedBody");
        EXPECT_EQ(reply["error"]["message"], c.message);
    }
}

// On a terminal the client prints what `groups` lists, not just "Done.".
TEST_F(PelorinAppAgentTest, TheClientShowsTheGroupsItLists) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script (util-linux) is needed for a terminal";
    startWithSite();
    ProcessOptions o;
    o.executable = "/usr/bin/script";
    o.arguments = {"-qec", "'" + kClientProgram.string() + "' groups", "/dev/null"};
    o.environment = env_;
    o.workingDirectory = site_.string();
    o.timeout = std::chrono::seconds(60);
    ProcessResult r = Process::runSync(o);
    std::string out;
    for (char c : r.standardOutput)
        if (c != '\r') out += c;
    EXPECT_EQ(r.terminationStatus, 0) << out;
    EXPECT_NE(out.find("Projects  [permanent]\n  " + site_.string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Frameworks  [permanent]\n  (no projects)"), std::string::npos) << out;
    EXPECT_EQ(out.find("Done."), std::string::npos) << out;
}

// The client names the real limit of a socket path.
TEST_F(PelorinAppAgentTest, TheClientNamesTheRealSocketPathLimit) {
    const std::string tooLong = "/tmp/" + std::string(103, 's');
    ASSERT_EQ(tooLong.size(), 108u);
    CommandResult r = runClient({"status", "--no-launch", "--socket", tooLong}, {});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE((r.out + r.err).find("The limit is 107 characters"), std::string::npos) << r.out << r.err;
}

}  // namespace
}  // namespace pelorin
