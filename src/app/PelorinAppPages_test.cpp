// Black-box tests of the page steps: the real application with a temporary
// HOME builds a watched project's Pug, Haml and Slim pages (and minifies
// them when asked) with the engines' tools; the same tools run by hand with
// the same options give the same HTML.
#include "app/testing/PelorinAppFixture.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

// Checks the application's page builds by comparing its output, byte for byte, with what the same
// engines give when a test runs them directly. A test writes sources into the project, starts the
// application, asks where a page will be written, sets options and then triggers a build that
// answers with a JSON report. The helpers here produce the expected side through a child process.
// Options are given before the build is asked for, and old output is deleted between option sets
// so that a stale page cannot pass for a new one.
class PelorinAppPagesTest : public PelorinAppProjectTest {
  protected:
    // Returns the tool's standard output. A non-zero exit is recorded as a test failure but does
    // not stop the test, so the caller still gets whatever was printed, possibly an empty string.
    static std::string run(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment = {}) {
        ToolRunner::Request request;
        request.executablePath = program;
        request.arguments = arguments;
        // An empty map stands for a minimal PATH, which keeps the tester's own environment out of
        // the expected result. A caller therefore cannot ask for an environment with no variables.
        request.environment = environment.empty() ? std::map<std::string, std::string>{{"PATH", "/usr/bin:/bin"}}
                                                  : environment;
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        EXPECT_EQ(result.terminationStatus, 0) << program << ": " << result.standardError;
        return result.standardOutput;
    }
    // The engines' pug and html-minifier run by hand.
    static std::string pugByHand(const std::string& file, const std::string& baseDir, bool pretty, bool debug) {
        // With "-e" there is no script file in process.argv, so the values after "--" begin at
        // index 1, hence slice(1). Booleans travel as "1" or "0" because arguments are strings;
        // comparing with '1' matters, as the string "0" is truthy in JavaScript. basedir is what
        // lets an include starting with "/" resolve.
        const std::string script =
            "const [nm, file, base, pretty, debug] = process.argv.slice(1);"
            "process.stdout.write(require(nm + '/pug').renderFile(file, {filename: file, basedir: base,"
            " pretty: pretty === '1', compileDebug: debug === '1'}));";
        return run(BundledTools::nodeExecutablePath(),
                   {"-e", script, "--", BundledTools::nodeModulesFolderPath(), file, baseDir, pretty ? "1" : "0",
                    debug ? "1" : "0"});
    }
    // Passes the page through a file rather than an argument, so its length and quoting do not
    // matter. The folder object is held in a local variable to last until the tool has finished
    // reading.
    static std::string minifiedByHand(const std::string& html) {
        const pelorin::testing::TempFolder folder("pelorin-minify");
        const fs::path file = folder / "page.html";
        // The stream is a temporary, closed and flushed at the end of this statement, so the tool
        // started next sees the whole page.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << html;
        return run(
            BundledTools::nodeExecutablePath(),
            {"-e",
             "const [nm, file] = process.argv.slice(1);"
             "require(nm + '/html-minifier').minify(require('fs').readFileSync(file, 'utf8'), {"
             "collapseWhitespace: true, collapseBooleanAttributes: true, removeComments: true,"
             "removeScriptTypeAttributes: true, removeStyleLinkTypeAttributes: true, useShortDoctype: true,"
             "minifyCSS: true, minifyJS: true}).then((out) => process.stdout.write(out));",
             "--", BundledTools::nodeModulesFolderPath(), file.string()});
    }
};

TEST_F(PelorinAppPagesTest, PugPagesAreTheHTMLPugRendersByHandAndMinifiedWhenAsked) {
    put("includes/head.pug", "head\n  title= 'Hello'\n  style.\n    body { color : red ; }\n");
    // The absolute include needs the base directory, while the comment, the run of spaces and the
    // checked attribute give the minifier something to change.
    put("pages/index.pug",
        "doctype html\nhtml\n  include /includes/head.pug\n  body\n    // a comment\n    h1.title Hi   there\n"
        "    input(type='checkbox' checked=true)\n    p\n      | Some\n      em text\n");
    startWithProject();
    const std::string output = outputOf("/pages/index.pug");
    // An empty path would turn the removal and the reads below into checks of nothing.
    ASSERT_FALSE(output.empty());

    struct Case {
        std::vector<std::string> settings;
        bool pretty, debug, minified;
    };
    // The first two cases flip both Pug options together: outputStyle=0 means pretty,
    // outputStyle=1 means compact. The third repeats the first with the minifier on, so its
    // expected page is the first case's HTML put through minifiedByHand.
    const std::vector<Case> cases{
        {{"outputStyle=0", "compileDebug=0", "htmlMinifierStyle=0"}, true, false, false},
        {{"outputStyle=1", "compileDebug=1", "htmlMinifierStyle=0"}, false, true, false},
        {{"outputStyle=0", "compileDebug=0", "htmlMinifierStyle=1"}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings[0] + " " + c.settings[1] + " " + c.settings[2]);
        // Without this, a build that wrote nothing could pass on a page left by an earlier build.
        fs::remove(output);
        setOptions("pages/index.pug", c.settings);
        const json report = process("pages/index.pug");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        std::string expected = pugByHand(path("pages/index.pug"), project_.string(), c.pretty, c.debug);
        // Guards the comparison itself: if the hand-run tool failed and printed nothing, an
        // equally empty output would otherwise match. The title also proves that the include was
        // followed and its expression evaluated.
        ASSERT_NE(expected.find("<title>Hello</title>"), std::string::npos) << expected;
        if (c.minified) expected = minifiedByHand(expected);
        EXPECT_EQ(readFile(output), expected);
        if (c.minified) {
            EXPECT_EQ(readFile(output).find("a comment"), std::string::npos);
        }
    }
}

TEST_F(PelorinAppPagesTest, APlainHTMLPageIsMinifiedIntoItsOutputFolderWhenAsked) {
    const std::string page =
        "<!DOCTYPE html>\n<html>\n  <head>\n    <style type=\"text/css\"> a { color : red ; } </style>\n"
        "  </head>\n  <body>\n    <!-- note -->\n    <p>  Hello   there  </p>\n  </body>\n</html>\n";
    put("site/index.html", page);
    startWithProject();
    // Pages are built in place unless told otherwise, and a step never
    // overwrites its source: the page goes to a folder of its own.
    setOptions("site/index.html", {"htmlMinifierStyle=1", "--output-folder", "public"});
    const std::string output = outputOf("/site/index.html");
    // The source folder's name is not repeated under the output folder: site/index.html becomes
    // public/index.html.
    ASSERT_EQ(output, path("public/index.html"));
    const json report = process("site/index.html");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    EXPECT_EQ(readFile(output), minifiedByHand(page));
    // The source must come through byte for byte, since minifying in place would destroy the page
    // being edited.
    EXPECT_EQ(readFile(path("site/index.html")), page);
}

TEST_F(PelorinAppPagesTest, APugErrorNamesTheLineAndKeepsTheLastGoodPage) {
    put("index.pug", "p Hello\n");
    startWithProject();
    setOptions("index.pug", {"outputStyle=1"});
    const std::string output = outputOf("/index.pug");
    ASSERT_EQ(process("index.pug")["errorCount"], 0);
    ASSERT_EQ(readFile(output), "<p>Hello</p>");

    // The bad include stands on the third line, which is the number the message has to carry.
    put("index.pug", "p Hello\ndiv\n  include missing.pug\n");
    // Saving builds it too: every build of it reports the same.
    const json report = process("index.pug");
    EXPECT_GE(report["errorCount"].get<int>(), 1) << report.dump();
    ASSERT_GE(report["problems"].size(), 1u) << report.dump();
    // Saving may have started a build of its own, so the report can hold more than one problem;
    // each must have the same form. rfind with position 0 tests for a prefix.
    for (const json& problem : report["problems"]) {
        const std::string message = problem["message"].get<std::string>();
        EXPECT_EQ(message.rfind("Compiling failed with this error: ", 0), 0u) << message;
        EXPECT_NE(message.find("missing.pug"), std::string::npos) << message;
        EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    }
    // A failed build must leave the earlier output as it was, neither emptied nor removed.
    EXPECT_EQ(readFile(output), "<p>Hello</p>");
}

TEST_F(PelorinAppPagesTest, HamlPagesAreTheHTMLTheHamlLibraryRendersWithTheSameOptions) {
    // Each part reacts to some option: the title attribute to attribute escaping and quotes, the
    // '<b>' value to HTML escaping, %br to the output format and the script filter to CDATA.
    put("index.haml",
        "!!!\n%html\n  %head\n    %title Hi\n  %body\n    %p{:class => 'a', :title => '<x>'}= '<b>'\n"
        "    %br\n    :javascript\n      var x = 1;\n");
    startWithProject();
    const std::string output = outputOf("/index.haml");
    ASSERT_FALSE(output.empty());
    // By hand: Debian's own haml command (HTML, single quotes, attributes
    // escaped) and the library itself for what that command cannot say.
    const std::string input = path("index.haml");
    // Takes the options as the text of a Ruby hash. Haml's engine turns the template into Ruby
    // code, which is then evaluated in the binding of a bare object, so the page sees no helpers
    // or variables from outside.
    auto library = [&](const std::string& options) {
        return run("/usr/bin/ruby",
                   {"-e",
                    "require 'haml'; file = ARGV[0]; o = eval(ARGV[1]);"
                    "code = Haml::Engine.new(o.merge(filename: file)).call(File.read(file));"
                    "$stdout.write(Object.new.instance_eval { binding }.eval(code, file))",
                    input, options});
    };
    struct Case {
        std::vector<std::string> settings;
        std::string byHand;
    };
    // The expected pages are rendered while this table is being built, before the loop changes any
    // option.
    const std::vector<Case> cases{
        {{"outputFormat=2", "escapeHTMLCharacters=1"}, run("/usr/bin/haml", {"render", input})},
        {{"outputFormat=2"}, run("/usr/bin/haml", {"render", "--no-escape-html", input})},
        {{"outputFormat=2", "noEscapeInAttributes=1"},
         run("/usr/bin/haml", {"render", "--no-escape-html", "--no-escape-attrs", input})},
        {{"outputFormat=0", "useDoubleQuotes=1", "escapeHTMLCharacters=1"},
         library("{format: :xhtml, attr_quote: '\"', escape_html: true}")},
        {{"outputFormat=1", "useUnixNewlines=1"}, library("{format: :html, escape_html: false}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.settings));
        fs::remove(output);
        std::vector<std::string> settings{"outputFormat=0", "useDoubleQuotes=0", "escapeHTMLCharacters=0",
                                          "noEscapeInAttributes=0", "useUnixNewlines=0", "useCDATA=0",
                                          "htmlMinifierStyle=0"};
        // The case's settings come after the full list of defaults and must win over them:
        // outputFormat=0 followed by outputFormat=2 has to mean 2. Restating the defaults keeps
        // one case's choices from reaching the next.
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        setOptions("index.haml", settings);
        const json report = process("index.haml");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        EXPECT_EQ(readFile(output), c.byHand);
    }
    // CDATA around scripts in an HTML page, which Haml itself does only for
    // XHTML.
    setOptions("index.haml", {"outputFormat=2", "useCDATA=1", "escapeHTMLCharacters=0"});
    ASSERT_EQ(process("index.haml")["errorCount"], 0);
    EXPECT_NE(readFile(output).find("<script type='text/javascript'>\n  //<![CDATA[\n    var x = 1;\n  //]]>"),
              std::string::npos)
        << readFile(output);
    EXPECT_NE(readFile(output).find("<!DOCTYPE html>"), std::string::npos) << readFile(output);

    // An error names the file and line.
    put("index.haml", "%p\n    %a\n  %b\n");
    const json report = process("index.haml");
    EXPECT_GE(report["errorCount"].get<int>(), 1) << report.dump();
    ASSERT_GE(report["problems"].size(), 1u) << report.dump();
    for (const json& problem : report["problems"]) {
        const std::string message = problem["message"].get<std::string>();
        EXPECT_EQ(message.rfind("Compiling failed with this error:\n\n", 0), 0u) << message;
        EXPECT_NE(message.find("index.haml:3: Inconsistent indentation"), std::string::npos) << message;
    }
}

TEST_F(PelorinAppPagesTest, SlimPagesAreTheHTMLSlimrbWritesByHandWithTheSameOptions) {
    put("index.slim", "doctype html\nhtml\n  head\n    title Hi\n  body\n    h1.x Hello\n    p = 'a<b'\n    br\n");
    put("logic.slim", "p = name\n- if items\n  ul\n");
    startWithProject();
    const std::string output = outputOf("/index.slim");
    ASSERT_FALSE(output.empty());
    // The path includes the gem's version, so the test needs exactly this Slim installed at this
    // place.
    const std::string slimrb = "/usr/share/rubygems-integration/all/gems/slim-4.1.0/bin/slimrb";
    auto byHand = [&](std::vector<std::string> arguments) {
        arguments.push_back(path("index.slim"));
        // Ruby expects the script first and the script's arguments after it, so the inner
        // function, called on the spot, puts slimrb in front.
        return run("/usr/bin/ruby", [&] {
            std::vector<std::string> all{slimrb};
            all.insert(all.end(), arguments.begin(), arguments.end());
            return all;
        }());
    };
    struct Case {
        std::vector<std::string> settings;
        std::vector<std::string> byHand;
    };
    // Style 0 corresponds to "--pretty" and style 1 to its absence; formats 0, 1 and 2 correspond
    // to html, xhtml and xml.
    const std::vector<Case> cases{
        {{"outputStyle=0", "outputFormat=0"}, {"--pretty", "--option", "format=:html"}},
        {{"outputStyle=1", "outputFormat=0"}, {"--option", "format=:html"}},
        {{"outputStyle=1", "outputFormat=1"}, {"--option", "format=:xhtml"}},
        {{"outputStyle=0", "outputFormat=2"}, {"--pretty", "--option", "format=:xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings[0] + " " + c.settings[1]);
        fs::remove(output);
        setOptions("index.slim", c.settings);
        const json report = process("index.slim");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        EXPECT_EQ(readFile(output), byHand(c.byHand));
    }

    // Logic-less: names are looked up in the (empty) dictionary instead of
    // being called as Ruby, so the page builds; without it, it fails.
    const std::string logicOutput = outputOf("/logic.slim");
    setOptions("logic.slim", {"outputStyle=1", "logicless=1"});
    json report = process("logic.slim");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    // The unknown name gives an empty paragraph, and the section for items, also unknown, adds
    // nothing.
    EXPECT_EQ(readFile(logicOutput), "<p></p>\n");
    setOptions("logic.slim", {"logicless=0"});
    report = process("logic.slim");
    EXPECT_GE(report["errorCount"].get<int>(), 1) << report.dump();
}

}  // namespace
}  // namespace pelorin
