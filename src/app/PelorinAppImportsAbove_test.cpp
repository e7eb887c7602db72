// Black-box tests of imports that lead out of the project: a stylesheet or
// a Pug page that names a file above the project's folder, or a link inside
// it that leads out, must not bring that file's text into its output. The
// Kit step refuses such imports already; these show the other languages.
#include "app/testing/PelorinAppFixture.h"
#include "platform/ReadSandbox.h"

namespace pelorin {
namespace {

class PelorinAppImportsAboveTest : public PelorinAppProjectTest {};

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
        const std::string output = outputOf(std::string("/") + c.file);
        ASSERT_FALSE(output.empty());
        const json report = process(c.file);
        EXPECT_FALSE(fs::exists(output) && readFile(output).find(marker) != std::string::npos)
            << readFile(output) << report.dump();
        EXPECT_GE(report.value("errorCount", 0), 1) << report.dump();
    }
    // Less says a file kept from it "wasn't found": a line says that the
    // file is there but may not be read.
    const std::string log = cli({"log"}, project_).reply()["result"]["entries"].dump();
    EXPECT_NE(log.find("proj/leak.txt\\\" is there, but the compiler may not read it"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace pelorin
