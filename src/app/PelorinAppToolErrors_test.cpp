// Black-box tests of the messages a failing tool leaves in the log: the real
// application with a temporary HOME builds a project with a broken file.
#include "app/testing/PelorinAppFixture.h"
#include "app/testing/RunningProcesses.h"
#include "pipeline/BundledTools.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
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

// On a damaged install the missing tool is reported when a file first needs
// it, once there is someone to tell (headless: standard error), not while
// the application starts; a tool no file needs is never reported.
TEST_F(PelorinAppToolErrorsTest, AToolMissingFromADamagedInstallIsReportedWhenFirstNeeded) {
    const fs::path engines = root_ / "damaged-engines";
    fs::create_directories(engines / "node_modules");
    for (const auto& entry : fs::directory_iterator(BundledTools::enginesFolder()))
        if (entry.path().filename() != "node_modules")
            fs::create_directory_symlink(entry.path(), engines / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(BundledTools::enginesFolder() / "node_modules")) {
        const std::string name = entry.path().filename().string();
        if (name != "less" && name != "coffeescript")
            fs::create_symlink(entry.path(), engines / "node_modules" / name);
    }
    env_["PELORIN_ENGINES"] = engines.string();
    put("less/main.less", ".b { color: red; }\n");
    const std::string less =
        "Alert: Critical Components Are Missing \u2014 Pelorin is damaged because the Less compiler";
    const std::string coffee = "because the CoffeeScript compiler";

    start({project_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    ProcessResult started = stop(SIGTERM);
    EXPECT_EQ(started.standardError.find("Critical Components Are Missing"), std::string::npos)
        << started.standardError;

    start({project_.string()});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    json reply = cli({"process", (project_ / "less/main.less").string()}, project_).reply();
    EXPECT_FALSE(fs::exists(project_ / "less/main.css"));
    ProcessResult used = stop(SIGTERM);
    EXPECT_NE(used.standardError.find(less), std::string::npos) << used.standardError << reply.dump();
    EXPECT_EQ(used.standardError.find(coffee), std::string::npos) << used.standardError;
}

// A step whose tool was taken from the engines folder fails naming the tool,
// and its output is left as it was: neither written nor reported as built.
TEST_F(PelorinAppToolErrorsTest, AStepWhoseToolIsMissingFailsNamingIt) {
    const std::set<std::string> packages{"coffeescript", "terser", "less", "stylus", "@typescript"};
    const std::set<std::string> templates{"pugAPI.js", "babelAPI.js", "eslintAPI.js", "postcssAPI.js"};
    const fs::path engines = root_ / "damaged-engines";
    const fs::path bundled = BundledTools::enginesFolder();
    fs::create_directories(engines / "node_modules");
    fs::create_directories(engines / "templates");
    for (const auto& entry : fs::directory_iterator(bundled))
        if (entry.path().filename() != "node_modules" && entry.path().filename() != "templates")
            fs::create_directory_symlink(entry.path(), engines / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(bundled / "node_modules"))
        if (!packages.count(entry.path().filename().string()))
            fs::create_symlink(entry.path(), engines / "node_modules" / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(bundled / "templates"))
        if (!templates.count(entry.path().filename().string()))
            fs::create_symlink(entry.path(), engines / "templates" / entry.path().filename());
    env_["PELORIN_ENGINES"] = engines.string();

    struct Case {
        const char* file;
        const char* text;
        std::vector<std::string> options;
        const char* tool;         // as the message names it
        bool checksOnly = false;  // a checker: the other steps still write the output
    };
    const std::vector<Case> cases{
        {"coffee/c.coffee", "x = 1\n", {}, "the CoffeeScript compiler"},
        {"js/min.js", "var answer = 40 + 2;\n", {"minifierStyle=1", "syntaxCheckerStyle=0"}, "Terser"},
        {"less/main.less", ".b { color: red; }\n", {}, "the Less compiler"},
        {"styl/s.styl", ".b\n  color red\n", {}, "the Stylus compiler"},
        {"ts/a.ts", "export const ok: number = 1;\n", {}, "TypeScript's compiler"},
        {"pug/p.pug", "p hello\n", {}, "critical parts of Pug"},
        {"css/s.css", "a { display: flex; }\n", {}, "PostCSS"},
        {"js/babel.js",
         "const f = () => 1;\n",
         {"transpilerStyle=1", "minifierStyle=0", "syntaxCheckerStyle=0"},
         "Babel"},
        {"js/lint.js", "var a = 1;\n", {"syntaxCheckerStyle=1", "minifierStyle=0"}, "ESLint", true},
    };
    for (const Case& c : cases) put(c.file, c.text);
    start({project_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> set{"files", "set", (project_ / c.file).string(), "--action", "compile"};
        set.insert(set.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(cli(set, project_).exitCode, 0);
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        std::string output;
        const json files = cli({"files"}, project_).reply();
        for (const json& f : files["result"]["files"])
            if (f["relativePath"] == std::string("/") + c.file && f["outputPath"].is_string())
                output = f["outputPath"].get<std::string>();
        ASSERT_FALSE(output.empty());
        const bool inPlace = output == (project_ / c.file).string();
        if (!inPlace) fs::remove(output);
        const json reply = cli({"process", (project_ / c.file).string()}, project_).reply();
        const std::string text = reply.dump();
        EXPECT_NE(text.find(BundledTools::missingComponentText(c.tool)), std::string::npos) << text;
        EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
        if (inPlace) {
            EXPECT_EQ(readFile(output), c.text);
        } else if (!c.checksOnly) {
            EXPECT_FALSE(fs::exists(output)) << output;
        }
    }
}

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

// A failure's message begins with the error, however many warnings the
// compiler printed before it, and its report names the file at fault (the
// partial, not the file built), the line and the column.
TEST_F(PelorinAppToolErrorsTest, AFailureLeadsWithTheErrorAndReportsTheFileLineAndColumnAtFault) {
    struct Case {
        const char* entry;
        std::string headline;  // how the message begins
        std::string warning;   // printed before the error, now after it ("" for none)
        const char* file;      // the file at fault
        int line;
        int column;
        std::string reason;
    };
    put("css/main.scss", "@import \"partial\";\nbody { color: red; }\n");
    put("css/_partial.scss", ".a {\n  color: $undefined-var;\n}\n");
    put("less/main.less", "@import \"partial\";\n.m() { c: d; }\n.b { .m; }\n");
    put("less/partial.less", ".a {\n  color: @undefinedvar;\n}\n");
    put("styl/theme.styl", "@import \"_vars\"\n.btn\n  color base\n");
    put("styl/_vars.styl", "base = #333\n\nfoo(\n");
    put("ts/a.ts", "export const ok = 1;\nlet b: number = \"x\";\n");
    const std::vector<Case> cases{
        {"css/main.scss", "Dart Sass failed with this error: Undefined variable.", "DEPRECATION WARNING [import]",
         "css/_partial.scss", 2, 10, "Undefined variable."},
        {"less/main.less", "Compiling failed with this error: NameError: variable @undefinedvar is undefined",
         "DEPRECATED WARNING: Calling a mixin without parentheses", "less/partial.less", 2, 10,
         "variable @undefinedvar is undefined"},
        {"styl/theme.styl", "Compiling failed with this error: ParseError: ", "", "styl/_vars.styl", 4, 1,
         "failed to find closing paren"},
        {"ts/a.ts", "Compiling failed with this error: ", "", "ts/a.ts", 2, 5,
         "Type 'string' is not assignable to type 'number'."},
    };
    start({project_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        json reply = cli({"process", (project_ / c.entry).string()}, project_).reply();
        ASSERT_EQ(reply["result"]["problems"].size(), 1u) << reply.dump();
        const json& problem = reply["result"]["problems"][0];
        EXPECT_EQ(problem["severity"], "error");
        EXPECT_EQ(problem["title"], std::string("/") + c.entry);
        const std::string message = problem["message"];
        EXPECT_EQ(message.rfind(c.headline, 0), 0u) << message;
        if (!c.warning.empty()) {
            const std::size_t warning = message.find(c.warning);
            EXPECT_NE(warning, std::string::npos) << message;
            EXPECT_GT(warning, message.find(c.headline)) << message;
        }
        ASSERT_EQ(problem["syntaxReports"].size(), 1u) << problem.dump();
        const json& report = problem["syntaxReports"][0];
        EXPECT_EQ(report["path"], (project_ / c.file).string());
        ASSERT_EQ(report["issues"].size(), 1u) << report.dump();
        EXPECT_EQ(report["issues"][0]["line"], c.line);
        EXPECT_EQ(report["issues"][0]["column"], c.column);
        EXPECT_NE(report["issues"][0]["reason"].get<std::string>().find(c.reason), std::string::npos)
            << report.dump();
        EXPECT_EQ(problem["totalSyntaxIssueCount"], 1);
    }
}

// An error at the end of a minified file of 2 MB on one line: what the log
// keeps of it, and what the client is answered, stays small and still shows
// the place at fault.
TEST_F(PelorinAppToolErrorsTest, AnErrorInAHugeOneLineFileKeepsTheEntrySmall) {
    // Large enough that the line and its caret line would make an entry of
    // most of a megabyte; small enough that the tools, which take seconds
    // per megabyte to report the error, answer well within the client's
    // minute on a loaded machine.
    std::string minified;
    while (minified.size() < 400'000) minified += ".a{color:red}";
    put("css/big.scss", minified + ".b{color:$nope}");
    put("less/big.less", minified + ".b{color:@nope}");
    start({project_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (const char* entry : {"css/big.scss", "less/big.less"}) {
        SCOPED_TRACE(entry);
        const CommandResult r = cli({"process", (project_ / entry).string(), "--timeout", "120"}, project_);
        EXPECT_LT(r.out.size(), 16'000u);
        json reply = r.reply();
        ASSERT_EQ(reply["result"]["problems"].size(), 1u) << r.out.substr(0, 4000);
        const json& problem = reply["result"]["problems"][0];
        const std::string message = problem["message"];
        EXPECT_NE(message.find("…"), std::string::npos) << message;
        EXPECT_NE(message.find("b{color:"), std::string::npos) << message;
        ASSERT_EQ(problem["syntaxReports"].size(), 1u) << problem.dump();
        const json& issue = problem["syntaxReports"][0]["issues"][0];
        EXPECT_EQ(issue["line"], 1);
        EXPECT_EQ(issue["column"], static_cast<int>(minified.size()) + 10);
        EXPECT_NE(issue["evidence"].get<std::string>().find("nope"), std::string::npos) << issue.dump();
        // The log the client reads holds the same small entry.
        const CommandResult log = cli({"log", "--errors-only"}, project_);
        EXPECT_LT(log.out.size(), 40'000u);
    }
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

// A file whose name is not UTF-8 cannot be handed to the tools, which read
// such names only: saved, it fails with a message saying so, the build ends
// and the project's other files still build.
TEST_F(PelorinAppToolErrorsTest, AFileNamedInBytesThatAreNotUTF8FailsAndTheBuildEnds) {
    put("pages/a\xff.pug", "p first\n");
    put("css/a\xff.scss", ".a { color: red; }\n");
    put("pages/b.pug", "p fine\n");
    start({project_.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    put("pages/a\xff.pug", "p saved\n");
    put("css/a\xff.scss", ".a { color: blue; }\n");
    const auto messagesOf = [](const json& log) {
        std::string messages;
        for (const json& entry : log["result"]["entries"]) messages += entry.value("message", "") + "\n";
        return messages;
    };
    const auto built = [&](const json& log) {
        const std::string messages = messagesOf(log);
        return messages.find("to Pug") != std::string::npos &&
               messages.find("to Dart Sass") != std::string::npos;
    };
    const std::string messages = messagesOf(waitForReply({"log"}, built, project_));
    const json waited = cli({"wait", "--timeout", "60"}, project_).reply();
    EXPECT_EQ(waited["result"]["timedOut"], false) << waited.dump();
    for (const char* tool : {"Pug", "Dart Sass"})
        EXPECT_NE(
            messages.find(std::string("Pelorin could not hand this file to ") + tool +
                          ": a name it would pass on (the file's, or a folder's on its path) is not valid "
                          "UTF-8"),
            std::string::npos)
            << tool << "\n"
            << messages;
    EXPECT_EQ(messages.find("unknown error"), std::string::npos) << messages;
    EXPECT_FALSE(fs::exists(project_ / "pages/a\xff.html"));

    const json reply =
        cli({"process", (project_ / "pages/b.pug").string(), "--timeout", "60"}, project_).reply();
    EXPECT_EQ(reply["result"]["errorCount"], 0) << reply.dump();
    EXPECT_EQ(reply["result"]["timedOut"], false) << reply.dump();
    EXPECT_TRUE(fs::exists(project_ / "pages/b.html"));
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
