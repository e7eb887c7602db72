// Black-box tests of imports that lead out of the project: a stylesheet or
// a Pug page that names a file above the project's folder, or a link inside
// it that leads out, must not bring that file's text into its output. The
// Kit step refuses such imports already; these show the other languages.
#include "app/testing/PelorinAppFixture.h"
#include "platform/ReadSandbox.h"

namespace pelorin {
namespace {

class PelorinAppImportsAboveTest : public PelorinAppProjectTest {
protected:
    // Builds `file`, which must fail without its output holding `marker`;
    // the report.
    json expectFailsWithout(const std::string& file, const std::string& marker) {
        const std::string output = outputOf("/" + file);
        EXPECT_FALSE(output.empty());
        json report = process(file);
        EXPECT_FALSE(!output.empty() && fs::exists(output) &&
                     readFile(output).find(marker) != std::string::npos)
            << readFile(output) << report.dump();
        EXPECT_GE(report.value("errorCount", 0), 1) << report.dump();
        return report;
    }
};

// Less, Stylus, Sass and Pug run kept to the project's files: the file
// above the project cannot be read and each compile fails.
TEST_F(PelorinAppImportsAboveTest, NoLanguageBringsTextFromAboveTheProjectIntoItsOutput) {
    if (!ReadSandbox::available()) GTEST_SKIP() << "the kernel keeps no Landlock rules";
    const std::string marker = "MARKER-ABOVE-THE-PROJECT-7Q";
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside/secret.txt") << marker << "\n";
    std::ofstream(root_ / "outside/linked.txt") << marker << "\n";
    std::ofstream(root_ / "outside/_part.scss") << "/*! " << marker << " */ .o { color: red; }\n";
    std::ofstream(root_ / "outside/part.less") << ".o { content: \"" << marker << "\"; }\n";
    std::ofstream(root_ / "outside/part.styl") << ".o\n  content \"" << marker << "\"\n";
    fs::create_symlink(root_ / "outside/linked.txt", project_ / "leak.txt");
    struct Case {
        const char* file;
        const char* text;
    };
    const std::vector<Case> cases{
        {"css/inline.less", "@import (inline) \"../../outside/secret.txt\";\n.a { b: c; }\n"},
        {"css/upless.less", "@import \"../../outside/part.less\";\n.a { b: c; }\n"},
        {"css/link.less", "@import (inline) \"../leak.txt\";\n.a { b: c; }\n"},
        {"css/upsass.scss", "@use \"../../outside/part\";\n.a { b: c; }\n"},
        {"css/upstylus.styl", "@import \"../../outside/part.styl\"\n.a\n  b c\n"},
        {"pug/up.pug", "include ../../outside/secret.txt\np page\n"},
        {"pug/link.pug", "include ../leak.txt\np page\n"},
    };
    for (const Case& c : cases) put(c.file, c.text);
    startWithProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        expectFailsWithout(c.file, marker);
    }
    // Less says a file kept from it "wasn't found": a line says that the
    // file is there but may not be read.
    const std::string log = cli({"log"}, project_).reply()["result"]["entries"].dump();
    EXPECT_NE(log.find("proj/leak.txt\\\" is there, but the compiler may not read it"), std::string::npos)
        << log;
}

// Scripts join the files they prepend in the application, not in a tool
// kept to the project: a prepended file outside the project, by ".." or
// through a link that leads out, is refused, naming it, and its text stays
// out of the output, whether the output is minified, transpiled or
// compiled from CoffeeScript.
TEST_F(PelorinAppImportsAboveTest, NoScriptJoinsAFileFromAboveTheProject) {
    const std::string marker = "MARKER-ABOVE-THE-PROJECT-JS";
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside/secret.js") << "var SECRET = \"" << marker << "\";\n";
    struct Case {
        const char* file;
        const char* text;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases{
        {"js/up.js",
         "// @pelorin-prepend \"../../outside/secret.js\"\nconsole.log(SECRET);\n",
         {"minifierStyle=0"}},
        {"js/upmin.js",
         "// @pelorin-prepend \"../../outside/secret.js\"\nconsole.log(SECRET);\n",
         {"minifierStyle=1"}},
        {"js/upbabel.js",
         "// @pelorin-prepend \"../../outside/secret.js\"\nconsole.log(SECRET);\n",
         {"minifierStyle=0", "transpilerStyle=1"}},
        {"js/link.js", "// @pelorin-prepend \"link/secret.js\"\nconsole.log(SECRET);\n", {"minifierStyle=0"}},
        {"coffee/up.coffee", "# @pelorin-prepend \"../../outside/secret.js\"\nconsole.log SECRET\n", {}},
    };
    for (const Case& c : cases) put(c.file, c.text);
    fs::create_symlink(root_ / "outside", project_ / "js/link");
    startWithProject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        setOptions(c.file, c.options);
        const json report = expectFailsWithout(c.file, marker);
        EXPECT_NE(report.dump().find("lies outside the project and its frameworks"), std::string::npos)
            << report.dump();
    }
    for (const auto& entry : fs::recursive_directory_iterator(project_)) {
        if (!entry.is_regular_file() || entry.path().parent_path() == root_ / "outside") continue;
        EXPECT_EQ(readFile(entry.path()).find(marker), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace pelorin
