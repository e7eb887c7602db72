// Black-box tests of the script steps: the real application with a temporary
// HOME minifies and joins a watched project's scripts with the engines'
// terser, checks them with ESLint, and answers `pelorin check`. The output is
// compared with terser run by hand with the same options in the same test.
#include "app/testing/PelorinAppFixture.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "platform/Hash.h"

namespace pelorin {
namespace {

// What a new project's Terser choices come to on terser's command line: the
// registered defaults switch the usual compressor options on, keep terser's
// "some" comments, print ES2020 and mangle with no reserved names.
const std::vector<std::string> kNewProjectTerserOptions{
    "--comments",
    "-c",
    "arrows=true,booleans=true,collapse_vars=true,comparisons=true,computed_props=true,conditionals=true,"
    "dead_code=true,directives=true,drop_console=false,drop_debugger=true,evaluate=true,hoist_funs=false,"
    "hoist_props=true,hoist_vars=false,if_return=true,inline=3,join_vars=true,keep_fargs=true,keep_infinity=false,"
    "loops=true,negate_iife=true,passes=true,properties=true,reduce_funcs=true,reduce_vars=true,sequences=true,"
    "side_effects=true,switches=true,typeofs=true,unsafe=false,unused=true",
    "-b",
    "ascii_only=false,braces=false,ecma=2020,quote_style=0,semicolons=true,wrap_iife=false,beautify=false",
    "-m",
    "reserved=['']",
    "--parse",
    "bare_returns=true,ecma=8,html5_comments=true,shebang=true",
};

class PelorinAppScriptsTest : public PelorinAppProjectTest {
  protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        fs::create_directories(project_ / "js");
    }
    // terser run by hand on a copy of the project's js folder (so that the
    // map names its sources the same way), writing `output` beside them:
    // the code and the map (empty when none).
    std::pair<std::string, std::string> byHand(const std::vector<std::string>& inputs, const std::string& output,
                                               bool sourceMap) {
        const fs::path copy = root_ / "hand";
        fs::remove_all(copy);
        fs::create_directories(copy);
        fs::copy(project_ / "js", copy / "js", fs::copy_options::recursive);
        const fs::path written = copy / "js" / output;
        ToolRunner::Request request;
        request.executablePath = BundledTools::nodeExecutablePath();
        request.arguments = {BundledTools::resourcePath("engines/node_modules/terser/bin/terser")};
        for (const std::string& input : inputs) request.arguments.push_back((copy / "js" / input).string());
        request.arguments.push_back("-o");
        request.arguments.push_back(written.string());
        request.arguments.insert(request.arguments.end(), kNewProjectTerserOptions.begin(),
                                 kNewProjectTerserOptions.end());
        if (sourceMap) {
            request.arguments.push_back("--source-map");
            request.arguments.push_back("url='" + output + ".map',base='" + (copy / "js").string() + "'");
        }
        request.workingDirectory = copy.string();
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
        const fs::path map = written.string() + ".map";
        return {readFile(written), fs::exists(map) ? readFile(map) : std::string()};
    }
    // Starts the application on the project with `framework` added, and
    // saves `script` (holding `text`) again so that it links the framework
    // file it names; the build of that save may fail.
    void startWithFramework(const fs::path& framework, const std::string& script, const std::string& text) {
        startWithProject();
        CommandResult added = cli({"add", framework.string(), "--framework"}, project_);
        ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        put(script, text);
        const json waited = cli({"wait", "--settle", "500", "--timeout", "60"}, project_).reply();
        ASSERT_EQ(waited["result"]["timedOut"], false) << waited.dump();
    }
};

const std::string kHead = "var greeting = \"Hello\";\nfunction shout(text) { return text.toUpperCase(); }\n";
const std::string kApp =
    "// @pelorin-prepend \"head.js\"\n// @pelorin-append \"tail.js\"\n"
    "function welcome(visitorName) {\n  var message = greeting + \", \" + visitorName;\n  return shout(message);\n}\n";
const std::string kTail = "console.log(welcome(\"you\"));";
const std::string kSolo =
    "(function () {\n  function longFunctionName(firstArgument, secondArgument) {\n"
    "    var intermediateResult = firstArgument * secondArgument;\n    return intermediateResult + 1;\n  }\n"
    "  console.log(longFunctionName(6, 7));\n})();\n";

TEST_F(PelorinAppScriptsTest, ScriptsAreMinifiedAndJoinedAsTerserDoesByHand) {
    put("js/head.js", kHead);
    put("js/app.js", kApp);
    put("js/tail.js", kTail);
    put("js/solo.js", kSolo);
    startWithProject();
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> settings;
        std::vector<std::string> inputs;  // by hand; none: joined, not minified
        bool sourceMap;
    };
    const std::vector<Case> cases{
        {"a lone script, mangled, with a source map",
         "js/solo.js",
         {"minifierStyle=1", "sourceMapStyle=1", "syntaxCheckerStyle=0"},
         {"solo.js"},
         true},
        {"a lone script, mangled, without a map",
         "js/solo.js",
         {"minifierStyle=1", "sourceMapStyle=0", "syntaxCheckerStyle=0"},
         {"solo.js"},
         false},
        {"prepended and appended files, in output order, with a map",
         "js/app.js",
         {"minifierStyle=1", "sourceMapStyle=1", "syntaxCheckerStyle=0"},
         {"head.js", "app.js", "tail.js"},
         true},
        {"prepended and appended files joined without minifying",
         "js/app.js",
         {"minifierStyle=0", "sourceMapStyle=1", "syntaxCheckerStyle=0"},
         {},
         false},
    };
    const std::string joined = kHead + "\n\n" + kApp + "\n\n" + kTail;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = outputOf("/" + c.file);
        ASSERT_FALSE(output.empty());
        fs::remove(output);
        fs::remove(output + ".map");
        setOptions(c.file, c.settings);
        const json report = process(c.file);
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        if (c.inputs.empty()) {
            EXPECT_EQ(readFile(output), joined);
            EXPECT_FALSE(fs::exists(output + ".map"));
            continue;
        }
        const auto [code, map] = byHand(c.inputs, fs::path(output).filename().string(), c.sourceMap);
        EXPECT_EQ(readFile(output), code);
        EXPECT_EQ(fs::exists(output + ".map") ? readFile(output + ".map") : std::string(), map);
        EXPECT_EQ(code.find("intermediateResult"), std::string::npos) << code;  // mangled
        if (c.sourceMap) {
            EXPECT_NE(map.find("\"sources\":[\"" + c.inputs.front()), std::string::npos) << map;
            EXPECT_NE(code.find("sourceMappingURL=" + fs::path(output).filename().string() + ".map"),
                      std::string::npos)
                << code;
        }
    }
}

// A prepended file of a framework folder outside the project reaches
// terser as a fresh copy inside the project's cache folder: the output and
// the map are terser's for the copy, and an edit of the framework file is
// in the next build.
TEST_F(PelorinAppScriptsTest, AFrameworkFileIsMinifiedFromItsCopyInsideTheProject) {
    const fs::path framework = root_ / "framework";
    fs::create_directories(framework);
    std::ofstream(framework / "head.js") << kHead;
    const std::string app = "// @pelorin-prepend \"head.js\"\nconsole.log(shout(greeting));\n";
    put("js/app.js", app);
    ASSERT_NO_FATAL_FAILURE(startWithFramework(framework, "js/app.js", app));
    setOptions("js/app.js", {"minifierStyle=1", "sourceMapStyle=1", "syntaxCheckerStyle=0"});
    const std::string output = outputOf("/js/app.js");
    const fs::path copy =
        project_ / ".pelorin-cache" / sha256Hex(framework.string()).substr(0, 16) / "head.js";

    for (const std::string& head : {kHead, std::string("var greeting = \"Hi\";\nfunction shout(t) { return t; }\n")}) {
        SCOPED_TRACE(head);
        std::ofstream(framework / "head.js", std::ios::trunc) << head;
        const json report = process("js/app.js");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        EXPECT_EQ(readFile(copy), head);
        const std::string code = readFile(output);
        const std::string map = readFile(output + ".map");
        EXPECT_NE(map.find(".pelorin-cache/"), std::string::npos) << map;

        // terser by hand on the copy and the script, writing the same output.
        const std::string name = fs::path(output).filename().string();
        ToolRunner::Request request;
        request.executablePath = BundledTools::nodeExecutablePath();
        request.arguments = {BundledTools::resourcePath("engines/node_modules/terser/bin/terser"), copy.string(),
                             path("js/app.js"), "-o", output};
        request.arguments.insert(request.arguments.end(), kNewProjectTerserOptions.begin(),
                                 kNewProjectTerserOptions.end());
        request.arguments.push_back("--source-map");
        request.arguments.push_back("url='" + name + ".map',base='" + fs::path(output).parent_path().string() + "'");
        request.workingDirectory = project_.string();
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        ASSERT_EQ(result.terminationStatus, 0) << result.standardError;
        EXPECT_EQ(readFile(output), code);
        EXPECT_EQ(readFile(output + ".map"), map);
    }
}

// A project cloned from elsewhere may hold a link at the cache folder's name
// (or at a folder of it): the framework file is copied through neither, out
// of the project, and the script fails saying why.
TEST_F(PelorinAppScriptsTest, AFrameworkFileIsNeverCopiedThroughALinkAtTheCacheFolder) {
    const fs::path framework = root_ / "framework";
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(framework);
    fs::create_directories(elsewhere);
    std::ofstream(framework / "head.js") << kHead;
    const std::string app = "// @pelorin-prepend \"head.js\"\nconsole.log(shout(greeting));\n";
    put("js/app.js", app);
    const std::string sub = sha256Hex(framework.string()).substr(0, 16);
    struct Case {
        const char* what;
        fs::path link;
    };
    for (const Case& c : {Case{"the cache folder", project_ / ".pelorin-cache"},
                          Case{"its folder for the framework", project_ / ".pelorin-cache" / sub}}) {
        SCOPED_TRACE(c.what);
        if (app_) {
            stop(SIGTERM);
            fs::remove_all(root_ / "data");
        }
        fs::remove_all(project_ / ".pelorin-cache");
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::create_directories(c.link.parent_path());
        fs::create_directory_symlink(elsewhere, c.link);
        ASSERT_NO_FATAL_FAILURE(startWithFramework(framework, "js/app.js", app));
        setOptions("js/app.js", {"minifierStyle=1", "sourceMapStyle=0", "syntaxCheckerStyle=0"});
        const json report = process("js/app.js");
        EXPECT_EQ(report["errorCount"], 1) << report.dump();
        EXPECT_NE(report.dump().find("symbolic link"), std::string::npos) << report.dump();
        EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was written outside the project";
    }
}

TEST_F(PelorinAppScriptsTest, ABrokenScriptKeepsItsLastGoodOutputAndLogsTheError) {
    put("js/solo.js", kSolo);
    startWithProject();
    setOptions("js/solo.js", {"minifierStyle=1", "sourceMapStyle=0", "syntaxCheckerStyle=0"});
    const std::string output = outputOf("/js/solo.js");
    ASSERT_EQ(process("js/solo.js")["errorCount"], 0);
    const std::string good = readFile(output);
    ASSERT_FALSE(good.empty());

    put("js/solo.js", "function broken( {\n");
    const json report = process("js/solo.js");
    EXPECT_GE(report["errorCount"].get<int>(), 1) << report.dump();
    ASSERT_GE(report["problems"].size(), 1u) << report.dump();
    const std::string message = report["problems"][0]["message"].get<std::string>();
    EXPECT_EQ(message.rfind("Minification failed with this error: ", 0), 0u) << message;
    EXPECT_EQ(readFile(output), good);
}

TEST_F(PelorinAppScriptsTest, ESLintPlacesProblemsInTheChainAndCheckReportsThemAsLogged) {
    put("js/head.js", kHead);
    put("js/app.js", kApp);
    put("js/tail.js", "\nconsole.log(welcome(missingName));\n");
    put("js/clean.js", "var shown = 1;\nconsole.log(shown);\n");
    startWithProject();
    setOptions("js/app.js", {"minifierStyle=0", "sourceMapStyle=0", "syntaxCheckerStyle=1"});

    // Built: the problem is in the log at the appended file's own line.
    const json built = process("js/app.js");
    ASSERT_GE(built["problems"].size(), 1u) << built.dump();
    auto issuesIn = [](const json& entry, const std::string& file) {
        for (const json& r : entry["syntaxReports"])
            if (r["path"] == file) return r["issues"];
        return json::array();
    };
    const json builtIssues = issuesIn(built["problems"][0], path("js/tail.js"));
    ASSERT_EQ(builtIssues.size(), 1u) << built.dump();
    EXPECT_EQ(builtIssues[0]["reason"], "'missingName' is not defined.");
    EXPECT_EQ(builtIssues[0]["line"], 2);
    EXPECT_EQ(builtIssues[0]["column"], 21);
    EXPECT_EQ(builtIssues[0]["evidence"], "console.log(welcome(missingName));");
    EXPECT_TRUE(issuesIn(built["problems"][0], path("js/head.js")).empty());
    EXPECT_TRUE(issuesIn(built["problems"][0], path("js/app.js")).empty());
    // The output was still written: a failing check does not stop the chain.
    EXPECT_TRUE(fs::exists(outputOf("/js/app.js")));

    // Checked on request: the same problem, with the severity the log gave
    // it; a warning is no failure.
    const std::string cleanOutput = outputOf("/js/clean.js");
    CommandResult checked = cli({"check", path("js/app.js")}, project_);
    const json report = checked.reply()["result"];
    ASSERT_GE(report["problems"].size(), 1u) << checked.out;
    EXPECT_EQ(report["problems"][0]["severity"], built["problems"][0]["severity"]) << checked.out;
    EXPECT_EQ(report["problems"][0]["severity"], "warning") << checked.out;
    EXPECT_EQ(report["errorCount"], 0) << checked.out;
    EXPECT_EQ(report["warningCount"], 1) << checked.out;
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    const json checkedIssues = issuesIn(report["problems"][0], path("js/tail.js"));
    ASSERT_EQ(checkedIssues.size(), 1u) << checked.out;
    EXPECT_EQ(checkedIssues[0]["line"], 2);

    CommandResult clean = cli({"check", path("js/clean.js")}, project_);
    EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.reply()["result"]["errorCount"], 0) << clean.out;
    EXPECT_EQ(clean.reply()["result"]["compiledPaths"], json::array({path("js/clean.js")})) << clean.out;
    EXPECT_FALSE(fs::exists(cleanOutput)) << "checking wrote an output";

    // Only scripts are checked.
    put("js/data.json", "{}");
    ASSERT_EQ(cli({"refresh", "--timeout", "60"}, project_).exitCode, 0);
    CommandResult refused = cli({"check", path("js/data.json")}, project_);
    EXPECT_EQ(refused.exitCode, 5) << refused.out << refused.err;
}

// A module named without "./" (a package, or an alias a jsconfig gives) is
// never taken for the file of that name beside the importing file, which
// may be the importing file itself: no warning of an import loop for those,
// while a file that does import itself is still reported.
TEST_F(PelorinAppScriptsTest, BareModuleNamesAreNotTakenForTheImportingFile) {
    put("js/component.js", "import Emitter from 'component';\nexport default Emitter;\n");
    put("jsconfig.json", "{\"compilerOptions\": {\"baseUrl\": \".\", \"paths\": {\"config\": [\"js/app/settings.js\"]}}}\n");
    put("js/app/config.js", "import settings from 'config';\nexport default settings;\n");
    put("js/app/settings.js", "export default {};\n");
    put("js/loop.js", "import me from './loop.js';\n");
    startWithProject();
    // A save links the file's imports again.
    put("js/component.js", "import Emitter from 'component';\nexport default Emitter; // saved\n");
    put("js/loop.js", "import me from './loop.js'; // saved\n");
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    const ProcessResult ended = stop(SIGTERM);
    std::vector<std::string> warned;
    std::istringstream lines(ended.standardError);
    for (std::string line; std::getline(lines, line);)
        if (line.find("attempts to import itself") != std::string::npos) warned.push_back(line);
    ASSERT_FALSE(warned.empty()) << ended.standardError;
    for (const std::string& line : warned) EXPECT_NE(line.find(path("js/loop.js")), std::string::npos) << line;
}

}  // namespace
}  // namespace pelorin
