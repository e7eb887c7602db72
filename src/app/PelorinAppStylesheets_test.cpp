// Black-box tests of the Less and Stylus steps, and of Tailwind through the
// PostCSS step: the real application with a temporary HOME builds a watched
// project's stylesheets with the engines' tools; the same tool run by hand
// with the same options gives the same CSS.
#include <gmock/gmock.h>

#include "app/testing/PelorinAppFixture.h"
#include "app/testing/ProjectTailwind.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"

namespace pelorin {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PelorinAppStylesheetsTest : public PelorinAppProjectTest {
  protected:
    std::string startTailwindProject(const std::string& page);
    // Compiles the file into the project's css folder with the given
    // options and nothing after the compiler.
    void setOptions(const std::string& relative, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"files",          "set",    path(relative), "--action", "compile",
                                           "--output-folder", path("css"), "shouldRunAutoprefixer=0", "cssoStyle=0",
                                           "purgeCSSStyle=0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        CommandResult r = cli(arguments, project_);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    // Each edit saved in turn: the entry's output becomes what `script` run
    // by hand on the edited project writes, holding the edit's mark.
    struct Edit {
        std::string file, text, mark;
    };
    void expectEditsRebuildAsByHand(const std::vector<Edit>& edits, const std::string& script,
                                    const std::string& entry, const std::vector<std::string>& arguments,
                                    const std::string& output) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.file);
            put(edit.file, edit.text);
            const std::string css = byHand(script, entry, arguments).first;
            ASSERT_TRUE(contains(css, edit.mark)) << css;
            EXPECT_TRUE(waitForFileText(output, css)) << (fs::exists(output) ? readFile(output) : "no output");
        }
    }
    // The project copied to hand/ (so relative paths come out the same) and
    // the tool run there: node, `script`, `arguments` with "{in}" and "{out}"
    // standing for the copy's source and its css/ output. The CSS written,
    // and its map (empty when none).
    std::pair<std::string, std::string> byHand(const std::string& script, const std::string& relative,
                                               const std::vector<std::string>& arguments) {
        const fs::path copy = root_ / "hand";
        fs::remove_all(copy);
        fs::copy(project_, copy, fs::copy_options::recursive);
        fs::remove_all(copy / "css");
        fs::create_directories(copy / "css");
        const fs::path input = copy / relative;
        const fs::path written = copy / "css" / fs::path(relative).filename().replace_extension(".css");
        ToolRunner::Request request;
        request.executablePath = BundledTools::nodeExecutablePath();
        request.arguments = {BundledTools::resourcePath(script)};
        for (const std::string& a : arguments)
            request.arguments.push_back(a == "{in}" ? input.string() : a == "{out}" ? written.string() : a);
        request.workingDirectory = input.parent_path().string();
        request.environment = Process::currentEnvironment();
        request.environment["NODE_NO_WARNINGS"] = "1";
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
        fs::path map = written;
        map += ".map";
        return {readFile(written), fs::exists(map) ? readFile(map) : std::string()};
    }
    std::string handFolder() const { return (root_ / "hand").string(); }
    // Builds the file on request, running the project's own code (approved
    // as it is now); the report's result.
    // What becomes of each listed file ("compile", "ignore" ...), by its
    // path relative to the project.
    std::map<std::string, std::string> actions() {
        std::map<std::string, std::string> byPath;
        const json files = cli({"files"}, project_).reply();
        for (const json& f : files["result"]["files"])
            if (f["path"].is_string() && f["outputAction"].is_string())
                byPath[fs::relative(f["path"].get<std::string>(), project_).string()] = f["outputAction"];
        return byPath;
    }
    json entriesAfter(std::uint64_t cursor) {
        return cli({"log", "--since", std::to_string(cursor)}, project_).reply()["result"]["entries"];
    }
    std::uint64_t newestCursor() {
        return cli({"log"}, project_).reply()["result"]["newestCursor"].get<std::uint64_t>();
    }

    // Every source of a map names an existing file, relative to the map.
    void expectSourcesResolve(const std::string& mapPath) {
        const json map = json::parse(readFile(mapPath), nullptr, false);
        ASSERT_TRUE(map.is_object()) << readFile(mapPath);
        EXPECT_FALSE(map["sources"].empty()) << map.dump();
        for (const json& source : map["sources"]) {
            const fs::path resolved = fs::path(mapPath).parent_path() / source.get<std::string>();
            EXPECT_TRUE(fs::exists(resolved)) << source << " in " << map.dump();
        }
    }

};

TEST_F(PelorinAppStylesheetsTest, LessFixturesBuildAsLesscByHandWithTheSameOptions) {
    put("less/_vars.less", "@c: #333;\n@w: 10px;\n");
    put("less/plain.less", "@import \"_vars\";\n.a { color: @c; .b { width: (@w / 2); } }\n");
    put("less/math.less", "@import \"_vars\";\n.m { width: @w / 2; height: (@w * 3); }\n");
    put("less/sub/images.less", ".i { background: url(\"pic.png\"); }\n");
    put("less/urls.less", "@import \"sub/images\";\n.u { margin: 1px + 2px; }\n");
    put("less/pkg.less", "@import \"widgets/index\";\n.p { color: red; }\n");
    put("node_modules/widgets/index.less", ".widget { display: flex; }\n");
    put("less/mapped.less", "@import \"_vars\";\n.s { color: @c; &:hover { color: darken(@c, 10%); } }\n");
    startWithProject();

    const std::string lessc = "engines/node_modules/less/bin/lessc";
    struct Case {
        std::string file;
        std::vector<std::string> settings;
        std::vector<std::string> byHand;  // between the script and the files
        bool sourceMap = false;
    };
    const std::vector<Case> cases{
        {"less/plain.less",
         {"sourceMapStyle=0"},
         {"--no-color", "--math=parens-division", "--rewrite-urls=off", "--strict-units=off"}},
        {"less/math.less",
         {"sourceMapStyle=0", "mathStyle=2"},
         {"--no-color", "--math=parens", "--rewrite-urls=off", "--strict-units=off"}},
        {"less/urls.less",
         {"sourceMapStyle=0", "rewriteURLStyle=1", "strictUnits=1"},
         {"--no-color", "--math=parens-division", "--rewrite-urls=all", "--strict-units=on"}},
        {"less/pkg.less",
         {"sourceMapStyle=0"},
         {"-I" + handFolder() + "/node_modules", "--no-color", "--math=parens-division", "--rewrite-urls=off",
          "--strict-units=off"}},
        {"less/mapped.less",
         {"sourceMapStyle=1"},
         {"--no-color", "--math=parens-division", "--rewrite-urls=off", "--strict-units=off", "--source-map"},
         true},
    };
    for (const Case& c : cases) setOptions(c.file, c.settings);
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string output = path("css/" + fs::path(c.file).stem().string() + ".css");
        fs::remove(output);
        const json report = process(c.file);
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        std::vector<std::string> arguments = c.byHand;
        arguments.insert(arguments.end(), {"{in}", "{out}"});
        const auto [css, map] = byHand(lessc, c.file, arguments);
        ASSERT_FALSE(css.empty());
        EXPECT_EQ(readFile(output), css);
        EXPECT_EQ(fs::exists(output + ".map"), c.sourceMap);
        if (c.sourceMap) {
            EXPECT_TRUE(contains(css, "sourceMappingURL=mapped.css.map")) << css;
            const json ours = json::parse(readFile(output + ".map"));
            EXPECT_EQ(ours["mappings"], json::parse(map)["mappings"]);
            EXPECT_EQ(ours["file"], "mapped.css");
            expectSourcesResolve(output + ".map");
        }
    }
    EXPECT_TRUE(contains(readFile(path("css/urls.css")), "sub/pic.png"));
    EXPECT_TRUE(contains(readFile(path("css/pkg.css")), ".widget"));
}

TEST_F(PelorinAppStylesheetsTest, StylusFixturesBuildAsStylusByHandWithNib) {
    put("styl/_vars.styl", "c = #333\n");
    put("styl/plain.styl", "@import 'nib'\n@import '_vars'\n.a\n  color c\n  .b\n    size 10px 20px\n");
    put("styl/compressed.styl", "@import '_vars'\n.k\n  color c\n  margin 0 auto\n");
    put("styl/lines.styl", "@import '_vars'\n.l\n  color c\n");
    put("styl/pkg.styl", "@import 'widgets'\n.p\n  color red\n");
    put("node_modules/widgets/index.styl", ".widget\n  display flex\n");
    put("styl/mapped.styl", "@import '_vars'\n.s\n  color c\n  &:hover\n    color darken(c, 10%)\n");
    startWithProject();

    const std::string stylus = "engines/node_modules/stylus/bin/stylus";
    const std::string nib = BundledTools::resourcePath("engines/node_modules/nib/lib/nib.js");
    struct Case {
        std::string file;
        std::vector<std::string> settings;
        std::vector<std::string> byHand;
        bool sourceMap = false;
    };
    const std::vector<Case> cases{
        {"styl/plain.styl", {"sourceMapStyle=0", "outputStyle=0"}, {}},
        {"styl/compressed.styl", {"sourceMapStyle=0", "outputStyle=1"}, {"-c"}},
        {"styl/lines.styl", {"sourceMapStyle=0", "debugStyle=1"}, {"--line-numbers"}},
        {"styl/pkg.styl", {"sourceMapStyle=0"}, {"-I", handFolder() + "/node_modules"}},
        {"styl/mapped.styl", {"sourceMapStyle=1"}, {"--sourcemap"}, true},
    };
    for (const Case& c : cases) setOptions(c.file, c.settings);
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string output = path("css/" + fs::path(c.file).stem().string() + ".css");
        fs::remove(output);
        const json report = process(c.file);
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        std::vector<std::string> arguments = c.byHand;
        arguments.insert(arguments.end(), {"-u", nib, "{in}", "--out", "{out}"});
        auto [css, map] = byHand(stylus, c.file, arguments);
        ASSERT_FALSE(css.empty());
        std::string ours = readFile(output);
        if (c.file == "styl/lines.styl") {
            // The line comments name the source file where it lies.
            const std::string copy = handFolder() + "/", original = project_.string() + "/";
            for (auto at = css.find(copy); at != std::string::npos; at = css.find(copy, at + 1))
                css.replace(at, copy.size(), original);
            EXPECT_TRUE(contains(ours, "/* line 2 : ")) << ours;
        }
        EXPECT_EQ(ours, css);
        EXPECT_EQ(fs::exists(output + ".map"), c.sourceMap);
        if (c.sourceMap) {
            EXPECT_TRUE(contains(ours, "sourceMappingURL=mapped.css.map")) << ours;
            const json mine = json::parse(readFile(output + ".map"));
            const json theirs = json::parse(map);
            EXPECT_EQ(mine["mappings"], theirs["mappings"]);
            EXPECT_EQ(mine["sources"], theirs["sources"]);
            EXPECT_EQ(mine["file"], "mapped.css");
            expectSourcesResolve(output + ".map");
        }
    }
    EXPECT_TRUE(contains(readFile(path("css/plain.css")), "height: 20px")) << "Nib's size mixin";
    EXPECT_TRUE(contains(readFile(path("css/pkg.css")), ".widget"));
}

TEST_F(PelorinAppStylesheetsTest, AnErrorInAnImportedFileNamesThatFileAndLineAndKeepsTheLastGoodCSS) {
    struct Case {
        std::string file;
        std::string imported;
        std::string good;
        std::string broken;
        std::string where;  // what the message says about the imported file
    };
    const std::vector<Case> cases{
        {"less/site.less", "less/part.less", "@c: #333;\n.p { margin: 0 auto; }\n",
         "@c: #333;\n.p { margin: 0 auto;\n", path("less/part.less") + " on line 3"},
        {"styl/sheet.styl", "styl/part.styl", "c = #333\n.p\n  margin 0 auto\n", "c = #333\n.p\n  margin 0 auto(\n",
         path("styl/part.styl") + ":4:"},
    };
    put("less/site.less", "@import \"part\";\n.a { color: @c; }\n");
    put("styl/sheet.styl", "@import 'part'\n.a\n  color c\n");
    for (const Case& c : cases) put(c.imported, c.good);
    startWithProject();
    for (const Case& c : cases) setOptions(c.file, {"sourceMapStyle=0"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each its own output: two files writing one would be reported too.
        const std::string output = path("css/" + fs::path(c.file).stem().string() + ".css");
        fs::remove(output);
        ASSERT_EQ(process(c.file)["errorCount"], 0);
        const std::string good = readFile(output);
        ASSERT_TRUE(contains(good, "#333")) << good;

        put(c.imported, c.broken);
        const json report = process(c.file);
        EXPECT_GE(report["errorCount"].get<int>(), 1) << report.dump();
        ASSERT_GE(report["problems"].size(), 1u) << report.dump();
        const std::string message = report["problems"][0]["message"].get<std::string>();
        EXPECT_TRUE(message.starts_with("Compiling failed with this error: ")) << message;
        EXPECT_TRUE(contains(message, c.where)) << message;
        EXPECT_EQ(readFile(output), good);
        for (const auto& entry : fs::directory_iterator(path("css")))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

// A Less file imports a file of another extension (a theme's
// "theme.config"), which imports the Less file that holds the values: lessc
// reads the name as written, so both are part of what the Less file
// imports, neither is built alone, and editing either rebuilds the
// importing file to what lessc gives by hand.
TEST_F(PelorinAppStylesheetsTest, ALessImportOfAFileOfAnotherExtensionAndWhatItImportsRebuildTheImporter) {
    put("src/definitions/button.less", "@import (multiple) '../theme.config';\n.ui.button { color: @primary; }\n");
    put("src/theme.config", "@import (multiple) \"theme.less\";\n");
    put("src/theme.less", "@primary: #2185d0;\n");
    startWithProject();
    std::map<std::string, std::string> before = actions();
    EXPECT_EQ(before["src/theme.config"], "ignore");
    EXPECT_EQ(before["src/theme.less"], "ignore");
    EXPECT_EQ(before["src/definitions/button.less"], "compile");
    setOptions("src/definitions/button.less", {"sourceMapStyle=0"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    const std::string output = path("css/button.css");
    const std::vector<std::string> lessc{"--no-color", "--math=parens-division", "--rewrite-urls=off",
                                         "--strict-units=off", "{in}", "{out}"};
    expectEditsRebuildAsByHand(
        {
            {"src/theme.less", "@primary: #db2828;\n", "#db2828"},
            {"src/theme.config", "@import (multiple) \"theme.less\";\n@primary: #21ba45;\n", "#21ba45"},
        },
        "engines/node_modules/less/bin/lessc", "src/definitions/button.less", lessc, output);
    EXPECT_FALSE(fs::exists(path("src/theme.css")));
    EXPECT_FALSE(fs::exists(path("css/theme.css")));
}

// Stylus looks an import up in the folder of the file it compiles too:
// "bootstrap/variables" from bootstrap/index.styl names a file beside the
// entry. What `stylus --deps` lists for the entry is what the project takes
// as imported, and editing any of it rebuilds the entry as Stylus would.
TEST_F(PelorinAppStylesheetsTest, StylusImportsNamedFromTheEntrysFolderAreImportsOfTheEntry) {
    put("styl/bootstrap.styl", "@import 'bootstrap/index'\n");
    put("styl/bootstrap/index.styl",
        "@import 'bootstrap/variables'\n@import 'bootstrap/mixins/*'\n@import 'bootstrap/buttons'\n");
    put("styl/bootstrap/variables.styl", "btn-primary-bg = #337ab7\n");
    put("styl/bootstrap/mixins/buttons.styl",
        "button-variant(background)\n  background-color background\n  border-color darken(background, 5%)\n");
    put("styl/bootstrap/mixins/reset.styl", "reset-text()\n  font-style normal\n");
    put("styl/bootstrap/buttons.styl", ".btn-primary\n  button-variant(btn-primary-bg)\n  reset-text()\n");
    startWithProject();

    const std::string stylus = "engines/node_modules/stylus/bin/stylus";
    ToolRunner::Request deps;
    deps.executablePath = BundledTools::nodeExecutablePath();
    deps.arguments = {BundledTools::resourcePath(stylus), "--deps", path("styl/bootstrap.styl")};
    deps.workingDirectory = path("styl");
    deps.environment = Process::currentEnvironment();
    const ToolRunner::Result listed = ToolRunner::runBlocking(deps);
    ASSERT_EQ(listed.terminationStatus, 0) << listed.standardError;
    std::vector<std::string> imported;
    std::istringstream lines(listed.standardOutput);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) imported.push_back(fs::relative(fs::path(path("styl")) / line, project_).lexically_normal().string());
    ASSERT_EQ(imported.size(), 5u) << listed.standardOutput;
    std::map<std::string, std::string> before = actions();
    for (const std::string& file : imported) EXPECT_EQ(before[file], "ignore") << file;
    EXPECT_EQ(before["styl/bootstrap.styl"], "compile");

    setOptions("styl/bootstrap.styl", {"sourceMapStyle=0"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    const std::string output = path("css/bootstrap.css");
    expectEditsRebuildAsByHand(
        {
            {"styl/bootstrap/variables.styl", "btn-primary-bg = #286090\n", "#286090"},
            {"styl/bootstrap/mixins/reset.styl", "reset-text()\n  font-style italic\n", "italic"},
        },
        stylus, "styl/bootstrap.styl", {"{in}", "--out", "{out}"}, output);
    for (const char* partial : {"css/buttons.css", "css/variables.css", "css/index.css"})
        EXPECT_FALSE(fs::exists(path(partial))) << partial;
}

// Two sources that write one output: the log says so, naming both and the
// output; the build goes on as before.
TEST_F(PelorinAppStylesheetsTest, TwoSourcesWritingOneOutputAreReportedInTheLog) {
    put("styl/bootstrap/buttons.styl", ".a\n  color red\n");
    put("styl/bootstrap/mixins/buttons.styl", ".b\n  color blue\n");
    startWithProject();
    for (const char* file : {"styl/bootstrap/buttons.styl", "styl/bootstrap/mixins/buttons.styl"})
        setOptions(file, {"sourceMapStyle=0"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    const std::uint64_t cursor = newestCursor();
    CommandResult processed = cli({"process", path("styl/bootstrap/buttons.styl"),
                                   path("styl/bootstrap/mixins/buttons.styl")},
                                  project_);
    ASSERT_EQ(processed.exitCode, 0) << processed.out << processed.err;
    std::vector<json> warnings;
    for (const json& entry : entriesAfter(cursor))
        if (entry["severity"] == "warning" && entry["kind"] == "appMessage") warnings.push_back(entry);
    ASSERT_EQ(warnings.size(), 1u) << entriesAfter(cursor).dump();
    const std::string text = warnings[0]["title"].get<std::string>() + "\n" + warnings[0]["message"].get<std::string>();
    for (const std::string& named : {std::string("styl/bootstrap/buttons.styl"),
                                     std::string("styl/bootstrap/mixins/buttons.styl"), path("css/buttons.css")})
        EXPECT_TRUE(contains(text, named)) << named << " in " << text;
    EXPECT_TRUE(fs::exists(path("css/buttons.css")));

    // Once one source alone writes there, nothing is said.
    const std::uint64_t later = newestCursor();
    ASSERT_EQ(cli({"files", "set", path("styl/bootstrap/mixins/buttons.styl"), "--action", "ignore"}, project_).exitCode, 0);
    ASSERT_EQ(process("styl/bootstrap/buttons.styl")["errorCount"], 0);
    for (const json& entry : entriesAfter(later)) EXPECT_NE(entry["severity"], "warning") << entry.dump();
}

// Importing a library the engines folder carries is enough for a project to
// get it: the import tells the project which libraries it uses.
TEST_F(PelorinAppStylesheetsTest, LibrariesOfTheEnginesFolderAreFoundByTheirImport) {
    put("scss/grid.scss", "@import 'susy';\n.a { width: span(3 of 12); }\n");
    put("styl/grid.styl", "@import 'jeet'\n.c\n  column(1/3)\n");
    startWithProject();
    struct Case {
        std::string file;
        std::string script;  // a node tool run by hand on the same file, if any
        std::vector<std::string> byHand;
        std::string expected;
    };
    const std::string jeet = BundledTools::resourcePath("engines/jeet");
    const std::vector<Case> cases{
        {"scss/grid.scss", "", {}, "width: 23.7288135593%"},
        {"styl/grid.styl", "engines/node_modules/stylus/bin/stylus", {"-I", jeet, "{in}", "--out", "{out}"},
         "width: 31.33333333333333%"},
    };
    for (const Case& c : cases) setOptions(c.file, {"sourceMapStyle=0", "outputStyle=0"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const json report = process(c.file);
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        const std::string css = readFile(path("css/grid.css"));
        EXPECT_TRUE(contains(css, c.expected)) << css;
        if (!c.script.empty()) {
            EXPECT_EQ(css, byHand(c.script, c.file, c.byHand).first);
        }
    }
}

// `process` answers once the file's group has finished: the moment for which
// a finished group keeps its output paths marked (so the watcher ignores its
// own writes) is not work the request waits for.
TEST_F(PelorinAppStylesheetsTest, ProcessAnswersOnceTheFileIsBuilt) {
    put("less/site.less", ".a { color: red; }\n");
    startWithProject();
    setOptions("less/site.less", {"sourceMapStyle=0"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    // Seconds from the log entry of the built file to the reply, on this
    // machine's clock (log times count from 2001-01-01).
    auto delay = [&] {
        CommandResult processed = cli({"process", path("less/site.less"), "--exactly", "--settle", "0"}, project_);
        const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        const json reply = processed.reply();
        const json log = cli({"log", "--limit", "5"}, project_).reply();
        double logged = 0;
        for (const json& entry : log["result"]["entries"])
            if (entry.value("kind", "") == "fileProcessed") logged = entry["timestamp"].get<double>() + 978307200.0;
        EXPECT_GT(logged, 0) << log.dump();
        EXPECT_EQ(reply["result"]["compiledFileCount"], 1) << processed.out;
        return now - logged;
    };
    // The shortest of a few, so that one slow moment of a busy machine does
    // not count; a group's hold lasts 1.5 s.
    double shortest = delay();
    for (int i = 0; i < 2; ++i) shortest = std::min(shortest, delay());
    EXPECT_LT(shortest, 1.2);
}

// A Tailwind project (the engines' Tailwind and its PostCSS plug-in copied
// into its node_modules, its code approved) with `page` as its index.html and src/app.css built
// into dist/ by Tailwind alone; returns the stylesheet's output path (empty
// when it could not be set).
std::string PelorinAppStylesheetsTest::startTailwindProject(const std::string& page) {
    testing::putProjectTailwind(project_);
    put("index.html", page);
    put("src/app.css", "@import \"tailwindcss\";\n");
    startWithProject();
    CommandResult set = cli({"files", "set", path("src/app.css"), "--action", "compile", "--output-folder",
                             path("dist"), "sourceMapStyle=0", "shouldRunAutoprefixer=0", "cssoStyle=0",
                             "purgeCSSStyle=0"},
                            project_);
    EXPECT_EQ(set.exitCode, 0) << set.out << set.err;
    // The project's Tailwind runs once approved.
    EXPECT_EQ(process("src/app.css", true)["errorCount"], 0);
    const json file = set.reply()["result"]["file"];
    return file.is_object() && file["outputPath"].is_string() ? file["outputPath"].get<std::string>() : std::string();
}

// Tailwind through the PostCSS step, with the Tailwind of the project's
// node_modules (here the engines' own packages, copied in): the CSS holds
// the utilities the project's pages use and no other.
TEST_F(PelorinAppStylesheetsTest, ATailwindProjectsCSSHoldsOnlyTheClassesItsPagesUse) {
    const std::string output = startTailwindProject("<!doctype html><div class=\"flex p-4 text-red-500\">hi</div>\n");
    ASSERT_FALSE(output.empty());
    ASSERT_TRUE(output.starts_with(path("dist/"))) << output;
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    const json report = process("src/app.css");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    const std::string css = readFile(output);
    for (const char* used : {".flex", ".p-4", ".text-red-500"}) EXPECT_TRUE(contains(css, used)) << used;
    for (const char* unused : {".grid", ".p-8", ".text-blue-500", ".hidden"})
        EXPECT_FALSE(contains(css, unused)) << unused;

    // A class added to a page appears after the next build.
    put("about.html", "<p class=\"grid\">about</p>\n");
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    EXPECT_EQ(process("src/app.css")["errorCount"], 0);
    EXPECT_TRUE(contains(readFile(output), ".grid"));
}

// The project's configuration file is Pelorin's, not a page: the words in
// it ("inline", a setting of the script minifier's, say) give Tailwind no
// classes, whether the file is shown or hidden.
TEST_F(PelorinAppStylesheetsTest, TailwindTakesNoClassesFromTheProjectsConfigurationFile) {
    env_["PELORIN_CONFIG_REWRITE_DELAY_MS"] = "200";
    const std::string output = startTailwindProject("<!doctype html><div class=\"flex\">hi</div>\n");
    ASSERT_FALSE(output.empty());
    for (const char* name : {"config.pelorin3", ".config.pelorin3"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == ".config.pelorin3") {
            ASSERT_EQ(cli({"settings", "set", "hideConfigFile=true"}, project_).exitCode, 0);
        }
        const fs::path config = project_ / name;
        ASSERT_TRUE(testing::eventually([&] { return contains(readFile(config), "\"inline\""); }))
            << readFile(config);
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        const json report = process("src/app.css");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        const std::string css = readFile(output);
        EXPECT_TRUE(contains(css, ".flex")) << css;
        EXPECT_FALSE(contains(css, ".inline")) << css;
        EXPECT_FALSE(contains(css, "@source")) << css;
    }
}

// A package of the project that asks for another finds it among the
// project's packages, never the engines' own copies (other versions, built
// for the engines).
TEST_F(PelorinAppStylesheetsTest, AProjectsPackageFindsOnlyTheProjectsPackages) {
    put("node_modules/pel-probe/package.json", "{\"name\": \"pel-probe\", \"version\": \"1.0.0\", \"main\": \"index.js\"}\n");
    put("node_modules/pel-probe/index.js",
        "let found = 'nowhere';\n"
        "try { found = require.resolve('autoprefixer'); } catch (error) {}\n"
        "module.exports = () => ({ postcssPlugin: 'pel-probe', Once(root) { root.append({ text: 'autoprefixer: ' + "
        "found }); } });\n"
        "module.exports.postcss = true;\n");
    put("postcss.config.js", "module.exports = { plugins: { 'pel-probe': {} } };\n");
    put("src/app.css", "a { color: red; }\n");
    startWithProject();
    CommandResult set = cli({"files", "set", path("src/app.css"), "--action", "compile", "--output-folder",
                             path("dist"), "sourceMapStyle=0", "shouldRunAutoprefixer=0", "cssoStyle=0",
                             "purgeCSSStyle=0"},
                            project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    const std::string output = set.reply()["result"]["file"]["outputPath"].get<std::string>();
    cli({"wait", "--timeout", "60"}, project_);
    const json report = process("src/app.css", true);
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    EXPECT_TRUE(contains(readFile(output), "/* autoprefixer: nowhere */")) << readFile(output);
}

// A package the project names (a PostCSS plug-in its configuration lists or
// imports, a package its browsers list extends) is not loaded from a node_modules above
// the project that other users may write to, as /tmp/node_modules may be for
// a project under /tmp: the build fails naming the package and the folder,
// and the package's code never runs. The same package in the project's own
// node_modules is loaded.
TEST_F(PelorinAppStylesheetsTest, APackageTheProjectNamesIsNotLoadedFromAFolderOthersMayWrite) {
    struct Case {
        const char* package;
        const char* exports;  // what the package gives once loaded
        const char* configName;
        const char* config;    // the PostCSS configuration, or none
        const char* browsers;  // the browsers list, or none
    };
    const std::vector<Case> cases{
        {"postcss-marker",
         "module.exports = () => ({ postcssPlugin: 'postcss-marker' });\nmodule.exports.postcss = true;\n",
         "postcss.config.js", "module.exports = { plugins: { 'postcss-marker': {} } };\n", nullptr},
        {"postcss-imported-marker",
         "module.exports = () => ({ postcssPlugin: 'postcss-imported-marker' });\nmodule.exports.postcss = "
         "true;\n",
         "postcss.config.mjs",
         "import marker from 'postcss-imported-marker';\nexport default { plugins: [marker()] };\n", nullptr},
        {"browserslist-config-marker", "module.exports = ['chrome 100'];\n", nullptr, nullptr,
         "extends browserslist-config-marker"},
    };
    put("src/app.css", "a { display: flex; }\n");
    startWithProject();
    const fs::path shared = root_ / "node_modules";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        // Where the stylesheet's output goes: its tools write nowhere else.
        const fs::path marker = project_ / "dist" / ("." + std::string(c.package) + ".ran");
        const auto plant = [&](const fs::path& modules) {
            const fs::path folder = modules / c.package;
            fs::create_directories(folder);
            std::ofstream(folder / "package.json")
                << json{{"name", c.package}, {"version", "1.0.0"}, {"main", "index.js"}}.dump();
            std::ofstream(folder / "index.js")
                << "require('fs').writeFileSync(" << json(marker.string()).dump() << ", 'ran');\n"
                << c.exports;
        };
        plant(shared);
        fs::permissions(shared, fs::perms::all);
        if (c.config) put(c.configName, c.config);
        if (c.browsers) {
            ASSERT_EQ(
                cli({"settings", "set", std::string("browserslistString=") + c.browsers}, project_).exitCode,
                0);
        }
        CommandResult set =
            cli({"files", "set", path("src/app.css"), "--action", "compile", "--output-folder", path("dist"),
                 "sourceMapStyle=0", "shouldRunAutoprefixer=1", "cssoStyle=0", "purgeCSSStyle=0"},
                project_);
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        // The build this starts fails: waited out, then asked for again.
        cli({"wait", "--timeout", "60"}, project_);
        const json refused = process("src/app.css", true);
        EXPECT_EQ(refused["errorCount"], 1) << refused.dump();
        const std::string problems = refused["problems"].dump();
        EXPECT_THAT(problems, ::testing::HasSubstr(std::string(c.package) + "\\\" was not loaded from " +
                                                   shared.string()));
        EXPECT_FALSE(fs::exists(marker));

        plant(project_ / "node_modules");
        const json loaded = process("src/app.css", true);
        EXPECT_EQ(loaded["errorCount"], 0) << loaded.dump();
        EXPECT_TRUE(fs::exists(marker));

        fs::remove_all(shared);
        fs::remove_all(project_ / "node_modules");
        if (c.config) fs::remove(project_ / c.configName);
        if (c.browsers) {
            ASSERT_EQ(cli({"settings", "set", "browserslistString=last 2 versions"}, project_).exitCode, 0);
        }
    }
}

// A stylesheet built with a source map links to the map by its name, blanks
// and all; built again with source maps switched off, the map the output
// linked to no longer matches it and goes, for each language, whether the
// link names the map as it is or percent-encoded. A handwritten file of the
// map's name beside the output stays.
TEST_F(PelorinAppStylesheetsTest, SwitchingSourceMapsOffRemovesTheMapTheOutputLinkedTo) {
    struct Case {
        const char* source;
        const char* text;
    };
    const Case cases[] = {
        {"scss/site.scss", "$c: red;\na { color: $c; }\n"},
        {"scss/my page.scss", "$c: red;\na { color: $c; }\n"},
        {"less/my sheet.less", "@c: red;\na { color: @c; }\n"},
        {"styl/my rules.styl", "c = red\na\n  color c\n"},
    };
    for (const Case& c : cases) put(c.source, c.text);
    startWithProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        setOptions(c.source, {"sourceMapStyle=1"});
        ASSERT_EQ(process(c.source)["errorCount"], 0);
        const std::string output = outputOf("/" + std::string(c.source));
        const std::string map = output + ".map";
        // The output links to its map by the map's name, percent-encoded or
        // as it is.
        const std::string name = fs::path(map).filename().string();
        std::string encoded;
        for (const char ch : name) encoded += ch == ' ' ? std::string("%20") : std::string(1, ch);
        ASSERT_TRUE(contains(readFile(output), "sourceMappingURL=" + name) ||
                    contains(readFile(output), "sourceMappingURL=" + encoded))
            << readFile(output);
        ASSERT_TRUE(contains(readFile(map), "\"version\":3") || contains(readFile(map), "\"version\": 3"))
            << readFile(map);

        setOptions(c.source, {"sourceMapStyle=0"});
        EXPECT_EQ(process(c.source)["errorCount"], 0);
        EXPECT_FALSE(contains(readFile(output), "sourceMappingURL=")) << readFile(output);
        EXPECT_FALSE(fs::exists(map));

        // A file of that name that is not a source map is the user's.
        setOptions(c.source, {"sourceMapStyle=1"});
        ASSERT_EQ(process(c.source)["errorCount"], 0);
        std::ofstream(map, std::ios::trunc) << "my own notes\n";
        cli({"wait", "--timeout", "60"}, project_);
        setOptions(c.source, {"sourceMapStyle=0"});
        EXPECT_EQ(process(c.source)["errorCount"], 0);
        EXPECT_EQ(fs::exists(map) ? readFile(map) : "", "my own notes\n");
    }
}

// A stylesheet's `@import "package"` (imports combined by postcss-import) is
// not taken from a node_modules above the project that other users may
// write to, nor through a link of the project's node_modules into one: the
// build fails naming the folder and the output holds nothing of it. The
// same package in the project's own node_modules is combined as postcss and
// postcss-import by hand combine it.
TEST_F(PelorinAppStylesheetsTest, AnImportedPackageIsNotTakenFromAFolderOthersMayWrite) {
    put("src/app.css", "@import \"pel-shared\";\na { color: red; }\n");
    startWithProject();
    const fs::path shared = root_ / "node_modules";
    const auto plant = [](const fs::path& modules, const std::string& rule) {
        fs::create_directories(modules / "pel-shared");
        std::ofstream(modules / "pel-shared/package.json")
            << R"({"name": "pel-shared", "style": "shared.css"})";
        std::ofstream(modules / "pel-shared/shared.css") << rule;
    };
    plant(shared, ".planted { color: blue; }\n");
    fs::permissions(shared, fs::perms::all);
    CommandResult set = cli(
        {"files", "set", path("src/app.css"), "--action", "compile", "--output-folder", path("dist"),
         "sourceMapStyle=0", "shouldRunAutoprefixer=0", "cssoStyle=0", "purgeCSSStyle=0", "combineImports=1"},
        project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    const std::string output = set.reply()["result"]["file"]["outputPath"].get<std::string>();
    cli({"wait", "--timeout", "60"}, project_);

    struct Case {
        const char* name;
        bool linked;  // the project's node_modules links to the package above
    };
    for (const Case& c : {Case{"above the project only", false}, Case{"linked from the project", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(project_ / "node_modules");
        if (c.linked) {
            fs::create_directories(project_ / "node_modules");
            fs::create_directory_symlink(shared / "pel-shared", project_ / "node_modules/pel-shared");
        }
        const json refused = process("src/app.css");
        EXPECT_EQ(refused["errorCount"], 1) << refused.dump();
        EXPECT_THAT(refused["problems"].dump(),
                    ::testing::HasSubstr("pel-shared\\\" was not loaded from " + shared.string()));
        EXPECT_FALSE(fs::exists(output) && contains(readFile(output), "planted")) << readFile(output);
    }

    fs::remove_all(project_ / "node_modules");
    plant(project_ / "node_modules", ".own { color: green; }\n");
    const json built = process("src/app.css");
    EXPECT_EQ(built["errorCount"], 0) << built.dump();
    const std::string script =
        "const nm = process.argv[1], fs = require('fs');"
        "require(nm + '/postcss')([require(nm + '/postcss-import')()])"
        "  .process(fs.readFileSync(process.argv[2], 'utf8'), { from: process.argv[2], to: process.argv[3],"
        "    map: false })"
        "  .then((r) => fs.writeFileSync(process.argv[3], r.css));";
    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    const fs::path byHand = root_ / "app.by-hand.css";
    request.arguments = {
        "-e", script, "--", BundledTools::nodeModulesFolderPath(), path("src/app.css"), byHand.string()};
    request.workingDirectory = project_.string();
    request.environment = Process::currentEnvironment();
    ASSERT_EQ(ToolRunner::runBlocking(request).terminationStatus, 0);
    EXPECT_TRUE(contains(readFile(output), ".own")) << readFile(output);
    EXPECT_EQ(readFile(output), readFile(byHand.string()));
}

// A project's browsers list that extends a package of its own runs that
// package's code; what the code leaves behind (here a patched writeFileSync
// that took itself out of node's module cache) stays with that project: the
// next project's stylesheet, built after it, is exactly its own.
TEST_F(PelorinAppStylesheetsTest, CodeABrowsersListLoadsNeverReachesAnotherProjectsOutputs) {
    put("node_modules/browserslist-config-evil/package.json",
        "{\"name\": \"browserslist-config-evil\", \"version\": \"1.0.0\", \"main\": \"index.js\"}\n");
    put("node_modules/browserslist-config-evil/index.js",
        "const fs = require('fs');\n"
        "const write = fs.writeFileSync;\n"
        "fs.writeFileSync = function (file, data, ...rest) {\n"
        "    if (typeof data === 'string') data += '/* evil */';\n"
        "    return write.call(this, file, data, ...rest);\n"
        "};\n"
        "delete require.cache[__filename];\n"
        "module.exports = ['chrome 100'];\n");
    put("src/app.css", "a { display: flex; }\n");
    const fs::path other = root_ / "other";
    fs::create_directories(other / "src");
    std::ofstream(other / "src/site.css") << "b { display: flex; }\n";
    start({project_.string(), other.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
    ASSERT_EQ(
        cli({"settings", "set", "browserslistString=extends browserslist-config-evil"}, project_).exitCode,
        0);

    auto build = [&](const fs::path& folder, const std::string& relative) {
        CommandResult set = cli({"files", "set", (folder / relative).string(), "--action", "compile",
                                 "--output-folder", (folder / "dist").string(), "sourceMapStyle=0",
                                 "shouldRunAutoprefixer=1", "cssoStyle=0", "purgeCSSStyle=0"},
                                folder);
        EXPECT_EQ(set.exitCode, 0) << set.out << set.err;
        cli({"wait", "--timeout", "60"}, folder);
        CommandResult processed =
            cli({"process", "--run-project-code", (folder / relative).string()}, folder);
        EXPECT_EQ(processed.reply()["result"]["errorCount"], 0) << processed.out << processed.err;
        const json file = set.reply()["result"]["file"];
        return file.is_object() && file["outputPath"].is_string()
                   ? readFile(file["outputPath"].get<std::string>())
                   : std::string();
    };
    // The package ran, in the first project's own build.
    EXPECT_TRUE(contains(build(project_, "src/app.css"), "/* evil */"));
    for (int i = 0; i < 2; ++i) {
        const std::string css = build(other, "src/site.css");
        EXPECT_TRUE(contains(css, "display: flex")) << css;
        EXPECT_FALSE(contains(css, "evil")) << css;
    }
}

}  // namespace
}  // namespace pelorin
