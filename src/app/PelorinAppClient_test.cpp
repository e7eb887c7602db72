// Black-box tests of what the real client refuses and says to a person at a
// terminal, against the real program, and of when `process` answers.
#include "app/testing/PelorinAppFixture.h"

#include <map>

#include "pipeline/BundledTools.h"

namespace pelorin {
namespace {

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class PelorinAppClientTest : public PelorinAppTest {
  protected:
    // The client on a terminal, as a person runs it: prose, with what it
    // writes to standard error in the same text.
    CommandResult onTerminal(const std::vector<std::string>& arguments, const fs::path& workingDirectory) {
        std::string line = shellQuoted(kClientProgram.string());
        for (const std::string& a : arguments) line += " " + shellQuoted(a);
        ProcessOptions o;
        o.executable = "/usr/bin/script";
        o.arguments = {"-qec", line, "/dev/null"};
        o.environment = env_;
        o.workingDirectory = workingDirectory.string();
        o.timeout = std::chrono::seconds(60);
        ProcessResult r = Process::runSync(o);
        std::string out;
        for (char c : r.standardOutput)
            if (c != '\r') out += c;
        return {r.terminationStatus, out, {}};
    }
};

// A command line with more than its command has a place for is refused
// whole, and nothing changes; the same command with what it takes works.
TEST_F(PelorinAppClientTest, ArgumentsWithoutAPlaceAreRefusedAndChangeNothing) {
    startWithSite();
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
    const std::vector<std::vector<std::string>> lines = {
        {"add", (root_ / "a").string(), (root_ / "b").string()},
        {"rename", site_.string(), "--name", "Two", "Words"},
        {"build", site_.string(), (root_ / "b").string(), "--no-wait"},
        {"groups", "add", "Two", "Words"},
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line.front());
        CommandResult r = runClient(line, site_);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("was not expected here."), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    json projects = cli({"projects"}).reply()["result"];
    ASSERT_EQ(projects.size(), 1u) << projects.dump();
    EXPECT_EQ(projects[0]["name"], "site");
    json groups = cli({"groups"}).reply()["result"]["groups"];
    for (const json& g : groups) EXPECT_NE(g["name"], "Two") << groups.dump();

    CommandResult renamed = cli({"rename", site_.string(), "--name", "Two Words"});
    EXPECT_EQ(renamed.exitCode, 0) << renamed.out << renamed.err;
    EXPECT_EQ(cli({"projects"}).reply()["result"][0]["name"], "Two Words");
}

// What the client and the application say names what is wrong and what
// works, in this system's own terms.
TEST_F(PelorinAppClientTest, MessagesSayWhatIsWrongAndWhatWorks) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script (util-linux) is needed for a terminal";
    const fs::path outer = root_ / "outer";
    const fs::path inner = outer / "inner";
    fs::create_directories(inner / "scss");
    std::ofstream(inner / "scss/a.scss") << "a { b: c; }\n";
    start({inner.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, inner).exitCode, 0);

    struct Case {
        std::vector<std::string> arguments;
        fs::path workingDirectory;
        int exitCode;
        std::vector<std::string> says;
        std::vector<std::string> never;
    };
    const std::string innerQuoted = "\"" + inner.string() + "\"";
    const std::vector<Case> cases = {
        {{"preview", "--address", "wifi"}, inner, 2,
         {"\"--address\" takes preferred, bonjour, lan, loopback or localhost, and \"wifi\" is not one."},
         {"number"}},
        {{"files", "--action", "compil"}, inner, 2, {"\"--action\" takes compile, ignore or copy"}, {"number"}},
        {{"collections", "add", "--kind", "hook"}, inner, 2,
         {"\"--kind\" takes hooks, buildSteps, webpPresets or userLanguages"}, {"number"}},
        {{"files", "set", "scss/a.scss", "--output-name", "b.css"}, inner, 2,
         {"\"--output-name\" needs \"--output-folder\" as well."}, {"needs a value"}},
        {{"settings", "./inner"}, outer, 2, {"cd ./inner && pelorin settings"}, {}},
        {{"settings", "apply-output-paths"}, inner, 2,
         {"\"settings apply-output-paths\" needs \"--language\": output paths are recalculated for one language "
          "at a time"},
         {"needs a value after it"}},
        {{"add", outer.string()}, inner, 5,
         {"It holds the project " + innerQuoted, "the answer was Cancel"},
         {"No Pelorin project contains"}},
        {{"groups", "remove", "Nope"}, inner, 5, {"There is no group called \"Nope\". List the groups"}, {"/v1/"}},
        {{"collections", "add", "--kind", "buildSteps"}, inner, 5, {"Nothing was changed: buildStepType is required"},
         {"Wrong type"}},
        {{"settings", "--language", "sass"}, inner, 0, {"sass:\n", "\n  outputStyle = "}, {"Project-wide:", "less:"}},
        {{"settings", "set", "--language", "sass", "outputStyle=1"}, inner, 0, {"sass:\n  outputStyle = 1"},
         {"Project-wide:"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += a + " ";
        SCOPED_TRACE(line);
        CommandResult r = onTerminal(c.arguments, c.workingDirectory);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        for (const std::string& text : c.says) EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
        for (const std::string& text : c.never) EXPECT_EQ(r.out.find(text), std::string::npos) << r.out;
    }
    // The folder that was not added is no project.
    EXPECT_EQ(cli({"projects"}).reply()["result"].size(), 1u);
}

// A folder's output action goes to every file inside it, as the window's
// folder pane sets it; what only a file can take is refused for a folder.
TEST_F(PelorinAppClientTest, AFoldersOutputActionGoesToTheFilesInIt) {
    startWithSite();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}).exitCode, 0);
    const auto actionsUnder = [&](const fs::path& folder) {
        std::map<std::string, std::string> actions;
        // The reply is kept: a loop over a part of a temporary reads freed memory.
        const json listing = cli({"files"}).reply();
        for (const json& file : listing["result"]["files"])
            if (file["path"].get<std::string>().starts_with(folder.string() + "/"))
                actions[file["path"]] = file["outputAction"];
        return actions;
    };
    ASSERT_FALSE(actionsUnder(site_ / "js").empty()) << cli({"files"}).out;

    CommandResult r = cli({"files", "set", "js", "--action", "ignore"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.reply()["result"]["file"]["isFolder"], true) << r.out;
    for (const auto& [path, action] : actionsUnder(site_ / "js")) EXPECT_EQ(action, "ignore") << path;
    // Files elsewhere keep theirs.
    EXPECT_EQ(actionsUnder(site_ / "scss")[(site_ / "scss/main.scss").string()], "compile");

    r = cli({"files", "set", "js", "--action", "compile"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const auto& [path, action] : actionsUnder(site_ / "js")) EXPECT_EQ(action, "compile") << path;

    r = cli({"files", "set", "js", "--output-folder", "out"});
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("a folder takes only an output action"), std::string::npos) << r.out << r.err;
}

// The log of one project is asked for by any path that names its folder,
// as the other commands take one: relative to the working folder, with a
// trailing "/", or through a link. Another folder's path finds none of it.
TEST_F(PelorinAppClientTest, OneProjectsLogIsFoundByAnyPathToItsFolder) {
    startWithSite();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}).exitCode, 0);
    const std::string source = (site_ / "scss/main.scss").string();
    ASSERT_EQ(cli({"process", "--exactly", source}).exitCode, 0);
    fs::create_directory_symlink(site_, root_ / "site-link");
    fs::create_directories(root_ / "elsewhere");
    struct Case {
        std::vector<std::string> arguments;
        fs::path workingDirectory;
        bool finds;
    } cases[] = {
        {{"log", "--project", site_.string()}, site_, true},
        {{"log", "--project", "."}, site_, true},
        {{"log", "--project", ".."}, site_ / "scss", true},
        {{"log", "--project", site_.string() + "/"}, root_, true},
        {{"log", "--project", (root_ / "site-link").string()}, root_, true},
        {{"log", "--project", "."}, root_ / "elsewhere", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back() + " in " + c.workingDirectory.string());
        CommandResult r = cli(c.arguments, c.workingDirectory);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        bool found = false;
        const json reply = r.reply();
        for (const json& entry : reply["result"]["entries"])
            if (entry.value("inputPath", "") == source) found = true;
        EXPECT_EQ(found, c.finds) << r.out;
    }
}

// One tool hangs on one file of a project. Asked to process another file,
// the application answers once that file is done, not when the hanging
// tool ends.
class PelorinAppProcessTest : public PelorinAppProjectTest {
  protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        // In the project: its tools write nowhere else.
        marks_ = project_ / ".marks";
        fs::create_directories(marks_);
        // The engines with a Haml compiler that hangs until it is let go
        // (or five minutes have passed).
        const fs::path engines = root_ / "engines";
        fs::create_directories(engines / "haml/bin");
        for (const auto& entry : fs::directory_iterator(BundledTools::enginesFolder()))
            if (entry.path().filename() != "haml")
                fs::create_directory_symlink(entry.path(), engines / entry.path().filename());
        const fs::path haml = engines / "haml/bin/haml";
        std::ofstream(haml) << "#!/bin/sh\ntouch " << shellQuoted((marks_ / "started").string())
                            << "\ni=0\nwhile [ ! -e " << shellQuoted((marks_ / "release").string())
                            << " ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i+1)); done\n";
        fs::permissions(haml, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        env_["PELORIN_ENGINES"] = engines.string();
    }
    void TearDown() override {
        // The hanging tool ends with the test.
        std::ofstream(marks_ / "release") << "";
        PelorinAppProjectTest::TearDown();
    }
    fs::path marks_;
};

TEST_F(PelorinAppProcessTest, AnswersWhenTheRequestedFileIsDoneWhileAnotherToolHangs) {
    put("slow.haml", "%p slow\n");
    put("other.scss", "a { b: c; }\n");
    startWithProject();

    CommandResult submitted = cli({"process", path("slow.haml"), "--no-wait"}, project_);
    ASSERT_EQ(submitted.exitCode, 0) << submitted.out << submitted.err;
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(marks_ / "started"); }, std::chrono::seconds(120),
                                    std::chrono::milliseconds(100))) << "the Haml compiler did not start";

    // The wait is long enough for the other file many times over, and far
    // shorter than the hang.
    ProcessOptions o;
    o.executable = kClientProgram.string();
    o.arguments = {"process", path("other.scss"), "--timeout", "120", "--json"};
    o.environment = env_;
    o.workingDirectory = project_.string();
    o.timeout = std::chrono::seconds(300);
    ProcessResult r = Process::runSync(o);
    EXPECT_EQ(r.terminationStatus, 0) << r.standardOutput << r.standardError;
    const json report = json::parse(r.standardOutput, nullptr, false);
    ASSERT_TRUE(report.is_object()) << r.standardOutput << r.standardError;
    EXPECT_EQ(report["result"]["timedOut"], false) << report.dump();
    EXPECT_NE(std::find(report["result"]["compiledPaths"].begin(), report["result"]["compiledPaths"].end(),
                        json(path("other.scss"))),
              report["result"]["compiledPaths"].end())
        << report.dump();
    // It answered while the other tool still hung.
    EXPECT_FALSE(fs::exists(marks_ / "release"));
    EXPECT_TRUE(cli({"status"}, project_).reply()["result"]["isCompiling"].get<bool>());

    std::ofstream(marks_ / "release") << "";
    EXPECT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
}

}  // namespace
}  // namespace pelorin
