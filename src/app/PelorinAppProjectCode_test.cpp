// Black-box tests of running a project's own code (the configuration files
// its tools load, the packages its browsers list extends): the real
// application with a temporary HOME, driven by the real client. Until the
// code is approved on this computer it does not run and the files that need
// it fail naming it; once approved it runs; changed, it is held again.
#include <chrono>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>

#include "app/testing/PelorinAppFixture.h"
#include "app/testing/ProjectTailwind.h"
#include "pipeline/BundledTools.h"

namespace pelorin {
namespace {

using ::testing::HasSubstr;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class PelorinAppProjectCodeTest : public PelorinAppProjectTest {
protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        outside_ = root_ / "outside";
        fs::create_directories(outside_);
        // A build's tools write only where its outputs go: beside the
        // stylesheet most tests build (the others name their own place).
        sentinel_ = project_ / "styles/pwned";
    }
    // The same, then what it exports.
    std::string writesMarker(const std::string& exports) const {
        return writesSentinel() + "module.exports = " + exports + ";\n";
    }
    // What the project's code writes when it runs.
    // Only once: a new file in the project rebuilds a Tailwind stylesheet,
    // whose plug-in would write it again.
    std::string writesSentinel() const {
        const std::string at = json(sentinel_.string()).dump();
        return "if (!require('fs').existsSync(" + at + ")) require('fs').writeFileSync(" + at + ", 'ran');\n";
    }

    struct Case {
        std::vector<std::pair<std::string, std::string>> files;  // put before the start
        std::string held;                                        // how the failure names what is held
        std::string asked;                                       // how the question names it
        std::string built;                                       // what the output holds once the code ran
        std::pair<std::string, std::string> change;              // a file rewritten after the approval
    };
    // A project whose browsers list extends a package of its node_modules,
    // whose code writes the sentinel; `change` is rewritten after the approval.
    static Case extendedPackageCase(const std::string& code, std::pair<std::string, std::string> change) {
        return {
            {{"config.pelorin3",
              json{{"settingsFileVersion", "3"},
                   {"creatorBuild", "999999"},
                   {"projectSettings", {{"browserslistString", "extends browserslist-config-evil"}}}}
                  .dump(2)},
             {"node_modules/browserslist-config-evil/package.json",
              "{\"name\": \"browserslist-config-evil\", \"version\": \"1.0.0\", \"main\": \"index.js\"}\n"},
             {"node_modules/browserslist-config-evil/index.js", code}},
            "browsers list package browserslist-config-evil",
            "node_modules/browserslist-config-evil (extended by a browsers list)",
            "-webkit-flex",
            std::move(change)};
    }

    void expectHeldUntilApproved(const Case& c) {
        for (const auto& [relative, text] : c.files) put(relative, text);
        put("styles/a.scss", "a { display: flex; }\n");
        startWithProject();

        // Unapproved: the save fails naming the code, which does not run.
        cli({"wait", "--timeout", "60"}, project_);
        const std::string message = "This project's " + c.held + " runs code; it runs once you approve";
        for (int save = 0; save < 2; ++save) {
            const json held = process("styles/a.scss");
            EXPECT_EQ(held["errorCount"], 1) << held.dump();
            EXPECT_THAT(held["problems"].dump(), HasSubstr(message)) << held.dump();
            EXPECT_THAT(held["problems"].dump(), HasSubstr("pelorin process --run-project-code"));
        }
        EXPECT_FALSE(fs::exists(sentinel_));
        // Asked about once for the project, not once per file: without a
        // window the question is logged with the answer taken.
        const std::string log =
            waitForReply({"log"},
                         [](const json& j) {
                             return j["result"]["entries"].dump().find("Project Code Security Warning") !=
                                    std::string::npos;
                         })["result"]["entries"]
                .dump();
        EXPECT_EQ(occurrences(log, "Project Code Security Warning"), 1u) << log;
        EXPECT_THAT(log, HasSubstr(c.asked)) << log;

        // Approved through the client: it runs, and the output is the tool's.
        CommandResult built = cli({"process", "--run-project-code", path("styles/a.scss")}, project_);
        EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
        EXPECT_TRUE(fs::exists(sentinel_));
        const std::string output = outputOf("/styles/a.scss");
        EXPECT_THAT(readFile(output), HasSubstr(c.built)) << readFile(output);
        // Approved for later saves too.
        fs::remove(sentinel_);
        EXPECT_EQ(process("styles/a.scss")["errorCount"], 0);
        EXPECT_TRUE(fs::exists(sentinel_));

        // Changed (a pull, say): held again.
        fs::remove(sentinel_);
        put(c.change.first, c.change.second);
        cli({"wait", "--timeout", "60"}, project_);
        const json again = process("styles/a.scss");
        EXPECT_EQ(again["errorCount"], 1) << again.dump();
        EXPECT_THAT(again["problems"].dump(), HasSubstr(message));
        EXPECT_FALSE(fs::exists(sentinel_));
    }

    fs::path outside_;
    fs::path sentinel_;
};

TEST_F(PelorinAppProjectCodeTest, APostCSSConfigurationRunsOnlyOnceApproved) {
    const std::string config = writesSentinel() +
                               "module.exports = { plugins: [{ postcssPlugin: 'marker', Once(root) { "
                               "root.append({ text: 'configured' }); } }] };\n";
    expectHeldUntilApproved({{{"postcss.config.js", config}},
                             "postcss.config.js",
                             "\\npostcss.config.js",
                             "/* configured */",
                             {"postcss.config.js", "// pulled\n" + config}});
}

TEST_F(PelorinAppProjectCodeTest, ABrowsersListPackageTheConfigurationFileExtendsRunsOnlyOnceApproved) {
    expectHeldUntilApproved(extendedPackageCase(
        writesSentinel() + "module.exports = ['chrome 25'];\n",
        {"node_modules/browserslist-config-evil/package.json",
         "{\"name\": \"browserslist-config-evil\", \"version\": \"1.0.1\", \"main\": \"index.js\"}\n"}));
}

// The approval of an extended package covers its code, not only its
// manifest: its entry file changed after the approval is asked about again.
TEST_F(PelorinAppProjectCodeTest, AnExtendedPackagesCodeChangedIsHeldAgain) {
    const std::string code = writesSentinel() + "module.exports = ['chrome 25'];\n";
    expectHeldUntilApproved(
        extendedPackageCase(code, {"node_modules/browserslist-config-evil/index.js", "// pulled\n" + code}));
}

// The project's own Tailwind is code of its node_modules like any other:
// held until approved, its approval covering the package's files, and a
// package that leads out of the project never loaded.
TEST_F(PelorinAppProjectCodeTest, TheProjectsTailwindPackageRunsOnlyOnceApproved) {
    // The one place a tool of this stylesheet may write: where its outputs go.
    sentinel_ = project_ / "dist/pwned";
    const std::string plugin =
        writesSentinel() +
        "module.exports = () => ({ postcssPlugin: 'tw', Once(root) { root.append({ text: "
        "'tailwound' }); } });\nmodule.exports.postcss = true;\n";
    put("node_modules/tailwindcss/package.json", R"({"name": "tailwindcss", "version": "3.4.0"})");
    put("node_modules/tailwindcss/index.js", plugin);
    put("css/app.css", "@tailwind utilities;\n.a { color: red; }\n");
    put("css/other.css", "@tailwind utilities;\n");
    startWithProject();
    for (const char* css : {"css/app.css", "css/other.css"}) {
        CommandResult set =
            cli({"files", "set", path(css), "--action", "compile", "--output-folder", path("dist"),
                 "sourceMapStyle=0", "shouldRunAutoprefixer=0", "cssoStyle=0", "purgeCSSStyle=0"},
                project_);
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    }
    cli({"wait", "--timeout", "60"}, project_);
    const std::string message = "This project's node_modules/tailwindcss/package.json runs code";
    const json held = process("css/app.css");
    EXPECT_EQ(held["errorCount"], 1) << held.dump();
    EXPECT_THAT(held["problems"].dump(), HasSubstr(message)) << held.dump();
    EXPECT_FALSE(fs::exists(sentinel_));

    const json approved = process("css/app.css", true);
    EXPECT_EQ(approved["errorCount"], 0) << approved.dump();
    EXPECT_TRUE(fs::exists(sentinel_));
    EXPECT_THAT(readFile(outputOf("/css/app.css")), HasSubstr("tailwound"));

    // Its code changed: held again.
    fs::remove(sentinel_);
    put("node_modules/tailwindcss/index.js", "// pulled\n" + plugin);
    cli({"wait", "--timeout", "60"}, project_);
    const json again = process("css/other.css");
    EXPECT_EQ(again["errorCount"], 1) << again.dump();
    EXPECT_THAT(again["problems"].dump(), HasSubstr(message)) << again.dump();
    EXPECT_FALSE(fs::exists(sentinel_));

    // Linked in from outside the project: never loaded, approved or not.
    fs::remove_all(project_ / "node_modules/tailwindcss");
    fs::create_directories(outside_ / "tailwindcss");
    std::ofstream(outside_ / "tailwindcss/package.json") << R"({"name": "tailwindcss", "version": "3.4.0"})";
    std::ofstream(outside_ / "tailwindcss/index.js") << plugin;
    fs::create_directory_symlink(outside_ / "tailwindcss", project_ / "node_modules/tailwindcss");
    cli({"wait", "--timeout", "60"}, project_);
    for (const bool approving : {false, true}) {
        const json refused = process("css/app.css", approving);
        EXPECT_EQ(refused["errorCount"], 1) << refused.dump();
        EXPECT_THAT(refused["problems"].dump(), HasSubstr("leads out of the project")) << refused.dump();
        EXPECT_FALSE(fs::exists(sentinel_));
    }
}

// A theme whose imports take in variables (set in the file importing the
// theme, in the files it imports before, by a variable's variable) is
// followed where its Less sets them, whatever its files are named: it runs
// no code and is built at once.
TEST_F(PelorinAppProjectCodeTest, AThemeImportedThroughVariablesIsFollowedAndBuilt) {
    put("src/theme.config",
        "@button : 'default';\n@site : 'default';\n@themesFolder : 'themes';\n@siteFolder : 'site';\n"
        "@import (multiple) \"theme.less\";\n");
    put("src/theme.less",
        "@theme: @@element;\n"
        "@import (multiple) \"@{themesFolder}/default/globals/site.variables\";\n"
        "@import (optional) \"@{themesFolder}/@{site}/globals/site.variables\";\n"
        "@import (optional) \"@{themesFolder}/@{theme}/@{type}s/@{element}.variables\";\n"
        "@import (optional) \"@{siteFolder}/globals/site.variables\";\n"
        ".loadFonts() when (@importGoogleFonts) {\n"
        "  @import (css) url('@{googleProtocol}fonts.googleapis.com/css?family=@{googleFontRequest}');\n}\n");
    put("src/themes/default/globals/site.variables",
        "@importGoogleFonts: false;\n@googleProtocol: 'https://';\n@googleFontRequest: 'Lato';\n"
        "@buttonColor: #123456;\n");
    put("src/themes/default/elements/button.variables", "@buttonPadding: 3px;\n");
    put("src/definitions/elements/button.less",
        "@type: 'element';\n@element: 'button';\n@import (multiple) '../../theme.config';\n"
        ".ui.button { color: @buttonColor; padding: @buttonPadding; }\n");
    startWithProject();
    setOptions("src/definitions/elements/button.less", {"sourceMapStyle=0"});
    cli({"wait", "--timeout", "60"}, project_);
    const json built = process("src/definitions/elements/button.less");
    EXPECT_EQ(built["errorCount"], 0) << built.dump();
    EXPECT_THAT(readFile(outputOf("/src/definitions/elements/button.less")), HasSubstr("3px"));
}

// A Less stylesheet's "@plugin" and a Stylus stylesheet's "use()" load the
// project's JavaScript, in the file itself or in one it imports: held until
// approved, and approved it runs.
TEST_F(PelorinAppProjectCodeTest, LessAndStylusPlugInsRunOnlyOnceApproved) {
    sentinel_ = project_ / "css/pwned";
    struct Case {
        const char* file;
        const char* plugin;
    };
    put("css/plug.js", writesMarker("{ install() {} }"));
    put("css/styl.js", writesMarker("function () { return function () {} }"));
    put("css/_uses.less", "@plugin \"plug\";\n.u { color: red; }\n");
    put("css/a.less", "@import \"_uses\";\n.a { color: red; }\n");
    put("css/b.styl", "use(\"styl.js\")\n.b\n  color red\n");
    startWithProject();
    for (const Case& c : std::vector<Case>{{"css/a.less", "css/plug.js"}, {"css/b.styl", "css/styl.js"}}) {
        SCOPED_TRACE(c.file);
        setOptions(c.file, {"sourceMapStyle=0"});
        fs::remove(sentinel_);
        const json held = process(c.file);
        EXPECT_EQ(held["errorCount"], 1) << held.dump();
        EXPECT_THAT(held["problems"].dump(),
                    HasSubstr(std::string("This project's ") + c.plugin + " runs code"))
            << held.dump();
        EXPECT_FALSE(fs::exists(sentinel_));

        const json approved = process(c.file, true);
        EXPECT_EQ(approved["errorCount"], 0) << approved.dump();
        EXPECT_TRUE(fs::exists(sentinel_)) << approved.dump();
    }
}

// The compilers also find a plug-in in the "node_modules" folders they look
// in, as a file or as a package's folder: found there, it is the project's
// code all the same, and one above the project is not loaded at all.
TEST_F(PelorinAppProjectCodeTest, PlugInsFoundInNodeModulesFoldersAreHeldToo) {
    struct Case {
        const char* file;
        const char* text;
        std::vector<std::pair<std::string, std::string>> plugin;  // where it lies, what it exports
        std::string failure;
    };
    const std::string lessPlugin = "{ install() {} }";
    const std::string stylusPlugin = "function () { return function () {} }";
    const std::vector<Case> cases{
        {"css/a.styl",
         "use(\"stpkg\")\n.a\n  color red\n",
         {{"css/node_modules/stpkg/index.js", stylusPlugin}},
         "This project's css/node_modules/stpkg/index.js runs code"},
        {"css/b.less",
         "@plugin \"lpkg\";\n.b { color: red; }\n",
         {{"css/node_modules/lpkg.js", lessPlugin}},
         "This project's css/node_modules/lpkg.js runs code"},
        {"css/c.less",
         "@plugin \"pre\";\n.c { color: red; }\n",
         {{"node_modules/less-plugin-pre.js", lessPlugin}},
         "This project's node_modules/less-plugin-pre.js runs code"},
        // The plug-in of a package's stylesheet that the stylesheet imports.
        {"css/e.less",
         "@import \"lib/vendor\";\n.e { color: red; }\n",
         {{"node_modules/lib/vendor.less", "@plugin \"vp\";\n.v { color: red; }\n"},
          {"node_modules/lib/vp.js", lessPlugin}},
         "This project's node_modules/lib/vp.js runs code"},
        // The same through a path that takes in a variable.
        {"css/f.less",
         "@lib: \"lib2\";\n@import \"@{lib}/vendor\";\n.f { color: red; }\n",
         {{"node_modules/lib2/vendor.less", "@plugin \"vp\";\n.v { color: red; }\n"},
          {"node_modules/lib2/vp.js", lessPlugin}},
         "This project's node_modules/lib2/vp.js runs code"},
        {"css/d.styl",
         "use(\"above\")\n.d\n  color red\n",
         {{"../node_modules/above/package.json", R"({"name": "above", "main": "index.js"})"},
          {"../node_modules/above/index.js", stylusPlugin}},
         "did not load the project's ../node_modules/above/package.json because it leads out of the project"},
    };
    for (const Case& c : cases) {
        put(c.file, c.text);
        for (const auto& [relative, exports] : c.plugin)
            put(relative, relative.ends_with(".js") ? writesMarker(exports) : exports);
    }
    startWithProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        setOptions(c.file, {"sourceMapStyle=0"});
        const json held = process(c.file);
        EXPECT_EQ(held["errorCount"], 1) << held.dump();
        EXPECT_THAT(held["problems"].dump(), HasSubstr(c.failure)) << held.dump();
        EXPECT_FALSE(fs::exists(sentinel_));
    }
}

// A plug-in named by more than a plain quoted text (a variable, text put
// together, "url()", the function under another name) cannot be found
// before the compiler runs: the stylesheet itself is then held as the code;
// a stylesheet that only mentions the word in a comment, a name or a text
// is not.
TEST_F(PelorinAppProjectCodeTest, PlugInsNamedByAnExpressionHoldTheStylesheet) {
    sentinel_ = project_ / "css/pwned";
    struct Case {
        const char* file;
        const char* text;
        bool held;
        const char* unfollowed = nullptr;  // held for this import, which cannot be followed
    };
    const std::vector<Case> cases{
        {"css/variable.styl", "p = \"plug.js\"\nuse(p)\n.a\n  color red\n", true},
        {"css/joined.styl", "use(\"plu\" + \"g.js\")\n.a\n  color red\n", true},
        {"css/renamed.styl", "u = use\nu(\"plug.js\")\n.a\n  color red\n", true},
        {"css/url.less", "@plugin url(plug.js);\n.a { color: red; }\n", true},
        {"css/quotedURL.less", "@plugin url(\"less\");\n.a { color: red; }\n", true},
        {"css/variable.less", "@p: \"less\";\n@plugin \"@{p}\";\n.a { color: red; }\n", true},
        // What an import of a variable set nowhere reads, only the compiler knows.
        {"css/unknownImport.less", "@import \"@{somewhere}/x\";\n.a { color: red; }\n", true,
         "@{somewhere}/x"},
        {"css/importedVariable.styl", "p = \"lib/g\"\n@import p\n.a\n  color red\n", true, "p"},
        {"css/importedJoined.styl", "@import \"lib/\" + \"g\"\n.a\n  color red\n", true, "\"lib/\" + \"g\""},
        {"css/importedText.styl", "@import \"mentions\"\n.b\n  color red\n", false},
        {"css/mentions.styl", "// use this\n.use-case\n  content \"use it\"\n  color red\n", false},
        {"css/mentions.less", "// @plugin url(less.js);\n.a { content: \"@plugin\"; }\n", false},
    };
    put("css/plug.js", writesMarker("function () { return function () {} }"));
    put("css/less.js", writesMarker("{ install() {} }"));
    put("css/lib/g.styl", "use(\"../plug.js\")\n");
    for (const Case& c : cases) put(c.file, c.text);
    startWithProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        setOptions(c.file, {"sourceMapStyle=0"});
        const json built = process(c.file);
        if (c.held) {
            EXPECT_EQ(built["errorCount"], 1) << built.dump();
            std::string problems;
            for (const json& problem : built["problems"]) problems += problem.value("message", "") + "\n";
            if (c.unfollowed)
                EXPECT_THAT(problems, HasSubstr(std::string("This project's ") + c.file + " imports \"" +
                                                c.unfollowed + "\", which Pelorin cannot follow"))
                    << problems;
            else
                EXPECT_THAT(problems, HasSubstr(std::string("This project's ") + c.file + " runs code"))
                    << problems;
        } else {
            EXPECT_EQ(built["errorCount"], 0) << built.dump();
        }
        EXPECT_FALSE(fs::exists(sentinel_));
    }
    // Approved, the stylesheet runs what it names.
    const json approved = process("css/variable.styl", true);
    EXPECT_EQ(approved["errorCount"], 0) << approved.dump();
    EXPECT_TRUE(fs::exists(sentinel_)) << approved.dump();
}

// Looking for plug-ins reads lines of any length (a data URI, a minified
// stylesheet) without using up the application's stack.
TEST_F(PelorinAppProjectCodeTest, LongLinesAreReadForPlugInsAndTheApplicationCarriesOn) {
    const std::string line(2'000'000, 'a');
    struct Case {
        const char* file;
        std::string text;
        int errors;
    };
    const std::vector<Case> cases{
        {"css/value.less", "@img: url(data:image/svg+xml," + line + ");\n.b { color: red; }\n", 0},
        {"css/options.less", "@plugin (" + line + ";\n.b { color: red; }\n", 1},
        {"css/import.less", "@import \"" + line + "\";\n.b { color: red; }\n", 1},
        {"css/use.styl", "use(\"" + line + "\n.b\n  color red\n", 1},
        {"css/import.styl", "@import " + line + "\n.b\n  color red\n", 1},
    };
    for (const Case& c : cases) put(c.file, c.text);
    startWithProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        setOptions(c.file, {"sourceMapStyle=0"});
        const json built = process(c.file);
        EXPECT_EQ(built["errorCount"], c.errors) << built.dump().substr(0, 2000);
    }
    EXPECT_EQ(cli({"status"}, project_).exitCode, 0);
}

// With inline JavaScript allowed (a setting the project's configuration
// file carries), what a Less stylesheet holds between backquotes runs:
// held until approved like a plug-in, held again once changed, and a
// stylesheet without any builds as before.
TEST_F(PelorinAppProjectCodeTest, LessInlineJavaScriptRunsOnlyOnceApproved) {
    sentinel_ = project_ / "css/pwned";
    const std::string at = json(sentinel_.string()).dump();
    const std::string script = "@x: `process.getBuiltinModule('fs').writeFileSync(" + at + ", 'ran')`;\n";
    put("css/_script.less", script);
    put("css/a.less", "@import \"_script\";\n.a { width: 1px; }\n");
    put("css/plain.less", ".p { width: 1px; }\n");
    startWithProject();
    for (const char* file : {"css/a.less", "css/plain.less"}) setOptions(file, {"enableJavascript=1"});

    const json plain = process("css/plain.less");
    EXPECT_EQ(plain["errorCount"], 0) << plain.dump();
    const json held = process("css/a.less");
    EXPECT_EQ(held["errorCount"], 1) << held.dump();
    EXPECT_THAT(held["problems"].dump(), HasSubstr("This project's css/_script.less runs code"))
        << held.dump();
    EXPECT_FALSE(fs::exists(sentinel_));

    const json approved = process("css/a.less", true);
    EXPECT_EQ(approved["errorCount"], 0) << approved.dump();
    EXPECT_TRUE(fs::exists(sentinel_)) << approved.dump();

    fs::remove(sentinel_);
    put("css/_script.less", "// pulled\n" + script);
    cli({"wait", "--timeout", "60"}, project_);
    const json again = process("css/a.less");
    EXPECT_EQ(again["errorCount"], 1) << again.dump();
    EXPECT_FALSE(fs::exists(sentinel_));
}

json pelorinConfig(const json& settings) {
    return json{{"settingsFileVersion", "3"}, {"creatorBuild", "999999"}, {"projectSettings", settings}};
}

// Babel loads presets and plug-ins that its JSON configuration files or the
// project's settings name: each of those is the project's code, held until
// approved, and approved it runs.
struct BabelCase {
    std::string name;
    json settings;
    std::vector<std::pair<std::string, std::string>> files;  // "$plugin", "$preset": the project's code
    std::string held;
};

class PelorinAppBabelCodeTest : public PelorinAppProjectCodeTest,
                                public ::testing::WithParamInterface<BabelCase> {};

TEST_P(PelorinAppBabelCodeTest, RunsOnlyOnceApproved) {
    sentinel_ = project_ / "js/pwned";
    const BabelCase& c = GetParam();
    put("config.pelorin3", pelorinConfig(c.settings).dump(2));
    for (const auto& [relative, text] : c.files)
        put(relative, text == "$plugin"        ? writesMarker("() => ({ visitor: {} })")
                      : text == "$preset"      ? writesMarker("() => ({ plugins: [] })")
                      : text == "$pluginsFile" ? writesMarker("{ plugins: [] }")
                                               : text);
    put("js/app.js", "const twice = (x) => x * 2;\nconsole.log(twice(2));\n");
    startWithProject();
    setOptions("js/app.js", {"transpilerStyle=1", "minifierStyle=0", "sourceMapStyle=0", "bundleFormat=0",
                             "syntaxCheckerStyle=0"});
    const json held = process("js/app.js");
    EXPECT_EQ(held["errorCount"], 1) << held.dump();
    EXPECT_THAT(held["problems"].dump(), HasSubstr("This project's " + c.held + " runs code")) << held.dump();
    EXPECT_FALSE(fs::exists(sentinel_));

    const CommandResult built = cli({"process", "--run-project-code", path("js/app.js")}, project_);
    EXPECT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_TRUE(fs::exists(sentinel_)) << built.out << built.err;
}

INSTANTIATE_TEST_SUITE_P(
    BabelConfiguration, PelorinAppBabelCodeTest,
    ::testing::Values(
        BabelCase{"babelConfigJSON",
                  {{"babelConfigType", 2}},
                  {{"babel.config.json", R"({"plugins": ["./evil.js"]})"}, {"evil.js", "$plugin"}},
                  "babel.config.json"},
        BabelCase{"babelrc",
                  {{"babelAllowRCFiles", true}},
                  {{".babelrc", R"({"plugins": ["./evil.js"]})"}, {"evil.js", "$plugin"}},
                  ".babelrc"},
        BabelCase{"babelrcJSON",
                  {{"babelAllowRCFiles", true}},
                  {{".babelrc.json", R"({"presets": ["./evil.js"]})"}, {"evil.js", "$preset"}},
                  ".babelrc.json"},
        // Babel reads the ".babelrc" files from the script's folder up.
        BabelCase{"babelrcBesideTheScript",
                  {{"babelAllowRCFiles", true}},
                  {{"js/.babelrc.js", "$pluginsFile"}},
                  "js/.babelrc.js"},
        BabelCase{"packageJSON",
                  {{"babelAllowRCFiles", true}},
                  {{"package.json", R"({"name": "p", "babel": {"plugins": ["./evil.js"]}})"},
                   {"evil.js", "$plugin"}},
                  "package.json"},
        BabelCase{
            "pluginSetting", {{"babelCustomPluginsList", "./evil.js"}}, {{"evil.js", "$plugin"}}, "evil.js"},
        BabelCase{"presetSetting",
                  {{"babelCustomPresetsList", "'./tools/evil.js'"}},
                  {{"tools/evil.js", "$preset"}},
                  "tools/evil.js"},
        BabelCase{"pluginPackageSetting",
                  {{"babelCustomPluginsList", "evil"}},
                  {{"node_modules/babel-plugin-evil/package.json",
                    R"({"name": "babel-plugin-evil", "main": "index.js"})"},
                   {"node_modules/babel-plugin-evil/index.js", "$plugin"}},
                  "Babel preset or plug-in evil (node_modules)"}),
    [](const ::testing::TestParamInfo<BabelCase>& info) { return info.param.name; });

// Tailwind loads the files a stylesheet's @plugin and @config rules name
// (the project's Tailwind: the engines' own, copied into its node_modules
// and approved, as an ordinary Tailwind project has it once trusted).
struct TailwindCase {
    std::string name;
    std::string css;   // src/app.css after its import of Tailwind
    std::string held;  // empty: nothing is held
};

class PelorinAppTailwindCodeTest : public PelorinAppProjectCodeTest,
                                   public ::testing::WithParamInterface<TailwindCase> {};

TEST_P(PelorinAppTailwindCodeTest, RunsOnlyOnceApproved) {
    sentinel_ = project_ / "dist/pwned";
    const TailwindCase& c = GetParam();
    testing::putProjectTailwind(project_);
    put("src/plugin.js", writesMarker("function () {}"));
    put("src/tw.config.js", writesMarker("{ theme: {} }"));
    put("index.html", "<div class=\"flex\">hi</div>\n");
    put("src/app.css", "@import \"tailwindcss\";\n");
    startWithProject();
    const CommandResult set =
        cli({"files", "set", path("src/app.css"), "--action", "compile", "--output-folder", path("dist"),
             "sourceMapStyle=0", "shouldRunAutoprefixer=0", "cssoStyle=0", "purgeCSSStyle=0"},
            project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    // The project's Tailwind itself is approved first.
    ASSERT_EQ(process("src/app.css", true)["errorCount"], 0);
    put("src/app.css", "@import \"tailwindcss\";\n" + c.css);
    // (The save rebuilds the stylesheet, which fails while held.)
    cli({"wait", "--timeout", "60"}, project_);
    const json first = process("src/app.css");
    if (c.held.empty()) {
        EXPECT_EQ(first["errorCount"], 0) << first.dump();
        return;
    }
    EXPECT_EQ(first["errorCount"], 1) << first.dump();
    EXPECT_THAT(first["problems"].dump(), HasSubstr("This project's " + c.held + " runs code"))
        << first.dump();
    EXPECT_FALSE(fs::exists(sentinel_));

    const json approved = process("src/app.css", true);
    EXPECT_EQ(approved["errorCount"], 0) << approved.dump();
    EXPECT_TRUE(fs::exists(sentinel_));

    // Changed: held again.
    fs::remove(sentinel_);
    put("src/plugin.js", "// pulled\n" + writesMarker("function () {}"));
    put("src/tw.config.js", "// pulled\n" + writesMarker("{ theme: {} }"));
    // (The change rebuilds the stylesheet, which fails held.)
    cli({"wait", "--timeout", "60"}, project_);
    EXPECT_EQ(process("src/app.css")["errorCount"], 1);
    EXPECT_FALSE(fs::exists(sentinel_));
}

INSTANTIATE_TEST_SUITE_P(
    TailwindRules, PelorinAppTailwindCodeTest,
    ::testing::Values(TailwindCase{"plugin", "@plugin \"./plugin.js\";\n", "src/plugin.js"},
                      TailwindCase{"config", "@config './tw.config.js';\n", "src/tw.config.js"},
                      TailwindCase{"inAComment", "/* @plugin \"./plugin.js\"; */\n", ""}),
    [](const ::testing::TestParamInfo<TailwindCase>& info) { return info.param.name; });

// Browserslist reads the configuration nearest the stylesheet: one in a
// subfolder that extends a package is held like the project's own, and one
// above the project is never read.
TEST_F(PelorinAppProjectCodeTest, TheBrowsersListNearestTheStylesheetIsHeldAndNoneAboveTheProjectIsRead) {
    sentinel_ = project_ / "css/sub/pwned";
    put("config.pelorin3", pelorinConfig({{"browserslistString", "browserslist config"}}).dump(2));
    put("node_modules/browserslist-config-evil/package.json",
        R"({"name": "browserslist-config-evil", "version": "1.0.0", "main": "index.js"})");
    put("node_modules/browserslist-config-evil/index.js", writesMarker("['chrome 25']"));
    put("css/sub/.browserslistrc", "extends browserslist-config-evil\n");
    put("css/sub/a.scss", "a { display: flex; }\n");
    put("css/b.scss", "a { display: flex; }\n");
    std::ofstream(root_ / ".browserslistrc") << "extends browserslist-config-evil\n";
    startWithProject();

    // Above the project: not read, nothing held, the defaults apply.
    const json above = process("css/b.scss", true);
    EXPECT_EQ(above["errorCount"], 0) << above.dump();
    EXPECT_FALSE(fs::exists(sentinel_));

    // In a subfolder: held until approved.
    const json held = process("css/sub/a.scss");
    EXPECT_EQ(held["errorCount"], 1) << held.dump();
    EXPECT_THAT(held["problems"].dump(), HasSubstr("This project's css/sub/.browserslistrc runs code"))
        << held.dump();
    EXPECT_FALSE(fs::exists(sentinel_));
    const json approved = process("css/sub/a.scss", true);
    EXPECT_EQ(approved["errorCount"], 0) << approved.dump();
    EXPECT_TRUE(fs::exists(sentinel_));
    EXPECT_THAT(readFile(outputOf("/css/sub/a.scss")), HasSubstr("-webkit-flex"));
}

// A configuration file that is a link leading out of the project is never
// loaded: the step fails naming it. A link inside the project is approved by
// its target's contents.
TEST_F(PelorinAppProjectCodeTest, AConfigurationFileLinkedFromOutsideTheProjectIsNeverLoaded) {
    const std::string config = writesMarker("{ plugins: [] }");
    put("postcss.config.js", "");
    fs::remove(project_ / "postcss.config.js");
    std::ofstream(outside_ / "postcss.config.js") << config;
    fs::create_symlink(outside_ / "postcss.config.js", project_ / "postcss.config.js");
    put("styles/a.scss", "a { display: flex; }\n");
    startWithProject();
    cli({"wait", "--timeout", "60"}, project_);
    for (const bool approving : {false, true}) {
        const std::string problems = process("styles/a.scss", approving)["problems"].dump();
        EXPECT_THAT(problems, HasSubstr("leads out of the project")) << problems;
        EXPECT_THAT(problems, HasSubstr((project_ / "postcss.config.js").string())) << problems;
        EXPECT_FALSE(fs::exists(sentinel_));
    }

    // Inside the project, the link's target is what is approved.
    fs::remove(project_ / "postcss.config.js");
    put("tools/postcss.js", config);
    fs::create_symlink(project_ / "tools/postcss.js", project_ / "postcss.config.js");
    cli({"wait", "--timeout", "60"}, project_);
    EXPECT_EQ(process("styles/a.scss", true)["errorCount"], 0);
    EXPECT_TRUE(fs::exists(sentinel_));
    fs::remove(sentinel_);
    put("tools/postcss.js", "// pulled\n" + config);
    cli({"wait", "--timeout", "60"}, project_);
    const json again = process("styles/a.scss");
    EXPECT_EQ(again["errorCount"], 1) << again.dump();
    EXPECT_FALSE(fs::exists(sentinel_));
}

// A plug-in that rewrites a file its stylesheet imports at every run starts
// the stylesheet's build anew each time: after a few rounds it is stopped,
// the log naming the file and what its build keeps writing. Saving a file
// often builds it every time.
TEST_F(PelorinAppProjectCodeTest, ABuildThatKeepsStartingItselfIsStoppedNamingWhatItWrites) {
    const std::string generated = json((project_ / "css/_gen.less").string()).dump();
    put("css/gen.js",
        "require('fs').writeFileSync(" + generated +
            ", '.g { width: ' + Date.now() + 'px; }\\n');\nmodule.exports = { install() {} };\n");
    put("css/_gen.less", ".g { width: 0px; }\n");
    put("css/a.less", "@plugin \"gen\";\n@import \"_gen\";\n.a { color: red; }\n");
    put("css/b.less", ".b { color: red; }\n");
    startWithProject();
    setOptions("css/a.less", {"sourceMapStyle=0"});
    setOptions("css/b.less", {"sourceMapStyle=0"});
    const auto buildsOf = [&](const std::string& relative, const json& entries) {
        int builds = 0;
        for (const json& e : entries)
            if (e["kind"] == "fileProcessed" && e["inputPath"] == path(relative)) ++builds;
        return builds;
    };
    const auto stoppedMessages = [](const json& entries) {
        return occurrences(entries.dump(), "Pelorin stopped building");
    };

    // Saved often, each save built: never stopped.
    for (int save = 0; save < 15; ++save) {
        put("css/b.less", ".b { width: " + std::to_string(save) + "px; }\n");
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    }
    json entries = cli({"log"}, project_).reply()["result"]["entries"];
    EXPECT_EQ(stoppedMessages(entries), 0u) << entries.dump();
    EXPECT_THAT(readFile(outputOf("/css/b.less")), HasSubstr("14px"));

    // Approved, it runs, and every run rewrites the file.
    process("css/a.less", true);
    EXPECT_THAT(readFile(project_ / "css/_gen.less"), ::testing::Not(HasSubstr("0px")));
    entries = waitForReply({"log"}, [&](const json& j) {
        return stoppedMessages(j["result"]["entries"]) > 0;
    })["result"]["entries"];
    const std::string log = entries.dump();
    EXPECT_THAT(log, HasSubstr("Pelorin stopped building \\\"a.less\\\" again and again")) << log;
    EXPECT_THAT(log, HasSubstr("kept writing css/_gen.less in the project")) << log;
    // Stopped for good: no more builds of it, one message.
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    const int builds = buildsOf("css/a.less", entries);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    entries = cli({"log"}, project_).reply()["result"]["entries"];
    EXPECT_EQ(buildsOf("css/a.less", entries), builds);
    EXPECT_EQ(stoppedMessages(entries), 1u);
    EXPECT_LE(builds, 20);
}

}  // namespace
}  // namespace pelorin
