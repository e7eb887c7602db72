// The Kit compiler on real files in a private folder: what each page
// compiles to, and the exact message of each failure.
#include "pipeline/KitEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pipeline/EngineTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;

// Begins with the quote that closes the variable's name, so a case writes the start of the message
// and the name and then adds this.
const std::string kUndefined =
    "\" is undefined. (Variables must be set to a string or 'nil'. To allow undefined variables, you must use the "
    "'optional' operator. Example: $myVar?)";
// Ends with the quote that opens the import path; the case adds the path and the closing quote.
const std::string kNotFound =
    ": You're attempting to import a file that does not exist in the specified location nor in any Pelorin "
    "Framework: \"";

// Gives each test a private folder with a project root, proj, and one framework, fw. No function
// for @compile is set, so the tests that use the statement install their own.
class KitEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tempFolder_.path();
        fs::create_directories(root_ / "proj");
        fs::create_directories(root_ / "fw");
        environment_.projectRootPath = (root_ / "proj").string();
        environment_.frameworkPaths = {(root_ / "fw").string()};
    }
    void TearDown() override { tempFolder_.remove(); }

    std::string path(const std::string& relative) { return (root_ / relative).string(); }
    // Tests delete proj before they call this, so they rely on writeAll to create the folders a
    // file needs.
    void put(const std::map<std::string, std::string>& files) {
        for (const auto& [relative, text] : files) writeAll(root_ / relative, text);
    }
    // Expands on the test's own thread and writes nothing, which lets most tests look at the
    // result without a main loop.
    KitCompileResult expand(const std::string& relative) {
        return KitEngine::expand(path(relative), environment_);
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-kit"};
    fs::path root_;
    KitEnvironment environment_;
};

struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // relative to the private folder; the page is proj/page.kit
    std::string expected;                      // the compiled page
};

TEST_F(KitEngineTest, CompilesPagesToTheExpectedText) {
    // A declaration alone on its line takes its blanks and its LF with it: "a\n  <!-- $x 1 -->\nb"
    // becomes "a\nb". With CR LF the blanks and the line ending stay. An import at the start of a
    // line repeats its indentation after each LF of the inserted text, so a list ending in LF
    // leaves a last line of four blanks. After other text one blank fewer is repeated: "<p>" and
    // three blanks give two on the next line.
    const std::vector<Case> cases = {
        {"every separator between name and value, names in any case",
         {{"proj/page.kit",
           "<!-- $title Home Page -->\n<!--$a = x-->\n<!-- $b: y -->\n<!-- $c:=z -->\n<!-- $d\tw -->\n"
           "<h1><!-- $TITLE --></h1>\n<!-- $A --><!-- $b --><!-- $c --><!-- $d -->\n"}},
         "<h1>Home Page</h1>\nxyzw\n"},
        {"the rest of the comment is the value",
         {{"proj/page.kit", "<!-- $a b c -->\n<!-- $e = b = c -->\n[<!-- $a -->][<!-- $e -->]"}},
         "[b c][b = c]"},
        {"quotes stay, nil in any case inserts nothing, an optional undeclared variable inserts nothing",
         {{"proj/page.kit", "<!-- $q \"quoted\" -->\n<!-- $n NIL -->\n<!-- $m Nil -->\n"
                            "[<!-- $q -->][<!-- $n -->][<!-- $m -->][<!-- $u? -->][<!-- $q? -->]"}},
         "[\"quoted\"][][][][\"quoted\"]"},
        {"the last declaration wins; a value is inserted as written",
         {{"proj/page.kit", "<!-- $v one -->\n<!-- $v <!-- $w -->\n<!-- $w never -->\n<!-- $v -->"}},
         "<!-- $w"},
        {"the sigil is part of the name",
         {{"proj/page.kit", "<!-- @t A -->\n<!-- $t B -->\n<!-- @t --><!-- $t -->"}},
         "AB"},
        {"comments that are no statements stay as they are",
         {{"proj/page.kit", "<!-- $1 --><!--note--><!-- $_a --><!-- @-x --><!--> a<!-- "}},
         "<!-- $1 --><!--note--><!-- $_a --><!-- @-x --><!--> a<!-- "},
        {"a statement inside an ordinary comment, a script and an attribute",
         {{"proj/page.kit", "<!-- $v V -->\n<!-- note <!-- $v --> -->\n<script>a = '<!-- $v -->'</script>"
                            "<a title=\"<!--$v-->\">"}},
         "<!-- note V -->\n<script>a = 'V'</script><a title=\"V\">"},
        {"a file without statements", {{"proj/page.kit", "<p>plain</p>\r\n"}}, "<p>plain</p>\r\n"},
        {"a file shorter than a comment opening", {{"proj/page.kit", "<!-"}}, "<!-"},
        {"an empty file", {{"proj/page.kit", ""}}, ""},
        {"an unclosed statement takes the rest of the file",
         {{"proj/page.kit", "<!-- $f F -->\nEnd <!-- $f"}},
         "End F"},
        {"a declaration alone on its line leaves no line, indented or not",
         {{"proj/page.kit", "a\n  <!-- $x 1 -->\nb<!-- $x -->\n\t<!-- $y 2 -->\n<!-- $y -->\n"}},
         "a\nb1\n2\n"},
        {"a declaration after text on its line keeps the line break",
         {{"proj/page.kit", "a <!-- $x 1 -->\nb"}},
         "a \nb"},
        {"with CR LF line endings a declaration's line stays",
         {{"proj/page.kit", "a\r\n  <!-- $x 1 -->\r\nb<!-- $x -->"}},
         "a\r\n  \r\nb1"},
        {"@import followed by a line break declares a variable and imports nothing",
         {{"proj/page.kit", "<!-- @import\n  x.kit -->\n[<!-- @import\n-->]"}, {"proj/x.kit", "X"}},
         "[x.kit]"},
        {"imports next to the page, with and without underscore and extension",
         {{"proj/page.kit", "<!-- @import header -->|<!-- @include:_nav.kit -->|<!-- @import partials/foot -->"},
          {"proj/_header.kit", "H"},
          {"proj/nav.kit", "N"},
          {"proj/partials/foot.kit", "F"}},
         "H|N|F"},
        {"an import beginning with / starts at the project root",
         {{"proj/page.kit", "<!-- @import sub/inner.kit -->"},
          {"proj/sub/inner.kit", "<!-- @import /inc/x.kit -->+<!-- @import ../inc/x -->"},
          {"proj/inc/x.kit", "X"}},
         "X+X"},
        {"imports found in a framework",
         {{"proj/page.kit", "<!-- @import plain -->|<!-- @import lib/header -->"},
          {"fw/plain", "P"},
          {"fw/lib/_header.kit", "H"}},
         "P|H"},
        {"a list of a Kit file and a text file, with quotes, parentheses and a semicolon",
         {{"proj/page.kit", "<!-- @import ('a.kit', \"b.html\"); -->"},
          {"proj/a.kit", "<!-- $v A -->\nA<!-- $v -->|"},
          {"proj/b.html", "<!-- $v -->B"}},
         "AA|<!-- $v -->B"},
        {"a path that contains @ loses it", {{"proj/page.kit", "<!-- @import @part.kit -->"}, {"proj/part.kit", "P"}}, "P"},
        {"indentation at the start of a line is repeated after every LF of the inserted text",
         {{"proj/page.kit", "<ul>\n    <!-- @include list.html -->\n</ul>"}, {"proj/list.html", "<li>1</li>\n<li>2</li>\n"}},
         "<ul>\n    <li>1</li>\n    <li>2</li>\n    \n</ul>"},
        {"indentation after text on the line loses one blank",
         {{"proj/page.kit", "<p>   <!-- @import two.html -->\n<p> <!-- @import two.html -->"}, {"proj/two.html", "a\nb"}},
         "<p>   a\n  b\n<p> a\nb"},
        {"an imported Kit file is re-indented too",
         {{"proj/page.kit", "<div>\n\t<!-- @import inner -->\n</div>"}, {"proj/inner.kit", "<!-- $v x -->\n<i>\n<!-- $v --></i>"}},
         "<div>\n\t<i>\n\tx</i>\n</div>"},
        {"variables cross imports in textual order, the same partial twice",
         {{"proj/page.kit", "<!-- $who World -->\n<!-- @import hello -->\n<!-- @import hello -->\n<!-- $set -->"},
          {"proj/_hello.kit", "<!-- $set yes -->\nHello <!-- $who -->"}},
         "Hello World\nHello World\nyes"},
        {"base64 imports: empty, 54 and 55 bytes, and a Kit file is expanded instead",
         {{"proj/page.kit", "[<!-- @import-base64 empty.bin -->][<!-- @include-base64 b54.bin -->]"
                            "[<!-- @import-base64 b55.bin -->][<!-- @import-base64 k.kit -->]"},
          {"proj/empty.bin", ""},
          {"proj/b54.bin", std::string(54, 'a')},
          {"proj/b55.bin", std::string(55, 'a')},
          {"proj/k.kit", "<!-- $z K -->\n<!-- $z -->"}},
         [] {
             std::string line;
             // Three bytes "aaa" encode to YWFh, so 54 bytes make 18 groups, exactly one full line
             // of 72 characters with a single LF. Byte 55 starts a second line, where one lone
             // byte becomes YQ==. The empty file gives nothing, not even an LF.
             for (int i = 0; i < 18; ++i) line += "YWFh";
             return "[][" + line + "\n][" + line + "\nYQ==\n][K]";
         }()},
        {"base64 lines are not re-indented",
         {{"proj/page.kit", "  <!-- @import-base64 b.bin -->"}, {"proj/b.bin", std::string(60, '\x01')}},
         [] {
             // The code for three bytes of value 1. Of the 60 bytes, 54 fill the first line with
             // 18 groups and the remaining 6 make two groups on the second. The two blanks before
             // the statement appear once, at the front, because base64 lines are not indented
             // again.
             const std::string all = "AQEB";
             std::string line;
             for (int i = 0; i < 18; ++i) line += all;
             std::string tail;
             for (int i = 0; i < 2; ++i) tail += all;
             return "  " + line + "\n" + tail + "\n";
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders go, so that no file from an earlier case can satisfy an import that should
        // fail or be found elsewhere. The framework folder is made again because the environment
        // still names it.
        fs::remove_all(root_ / "proj");
        fs::remove_all(root_ / "fw");
        fs::create_directories(root_ / "fw");
        put(c.files);
        const KitCompileResult result = expand("proj/page.kit");
        EXPECT_EQ(result.resultType, LPCompilerResultType::success);
        // Success is reported by exactly one message, so an unexpected warning would fail here
        // too.
        EXPECT_EQ(result.messages, std::vector<std::string>{"Compiled successfully."});
        // An assertion, since the next line dereferences the code.
        ASSERT_TRUE(result.compiledCode.has_value());
        EXPECT_EQ(*result.compiledCode, c.expected);
    }
}

struct FailureCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::string message;  // "$ROOT" stands for the private folder
};

TEST_F(KitEngineTest, TheFirstErrorStopsTheFileWithItsExactMessage) {
    const std::vector<FailureCase> cases = {
        {"an undefined variable, on the line of its comment",
         {{"proj/page.kit", "one\n\n<!-- $ok 1 -->\n<!--\n$missing --><!-- $never -->"}},
         "Compiling failed on line 4 of \"page.kit\": The variable \"$missing" + kUndefined},
        {"CR LF and a lone CR count one line each",
         {{"proj/page.kit", "a\r\nb\rc\n<!-- $m -->"}},
         "Compiling failed on line 4 of \"page.kit\": The variable \"$m" + kUndefined},
        {"a line break right after the name belongs to the name",
         {{"proj/page.kit", "<!-- $a A -->\n<!-- $a\n-->"}},
         "Compiling failed on line 2 of \"page.kit\": The variable \"$a\n" + kUndefined},
        {"a declared name ending in a question mark",
         {{"proj/page.kit", "<!-- $x? 1 -->"}},
         "Compiling failed on line 1 of \"page.kit\": You're creating a variable named \"$x?\". Variable "
         "names may "
         "not end in a question mark."},
        {"an import without a path",
         {{"proj/page.kit", "\n<!-- @IMPORT   -->"}},
         "Compiling failed on line 2 of \"page.kit\": A filepath was expected but not provided in this Kit "
         "comment: <!-- @IMPORT   -->"},
        {"@compile with a list",
         {{"proj/page.kit", "<!-- @compile a.kit, b.kit -->"}},
         "Compiling failed on line 1 of \"page.kit\": The \"@compile\" statement accepts exactly one file "
         "path; do "
         "not pass a comma-separated list."},
        {"a missing import, after the files before it were found",
         {{"proj/page.kit", "<!-- @import a.kit, 'nowhere' -->"}, {"proj/a.kit", "A"}},
         "Compiling failed on line 1 of \"page.kit\"" + kNotFound + "nowhere\""},
        {"a file that imports itself",
         {{"proj/page.kit", "<!-- @import page.kit -->"}},
         KitEngine::importLoopMessage},
        {"a loop through another file",
         {{"proj/page.kit", "<!-- @import b -->"}, {"proj/b.kit", "<!-- @import ../proj/page -->"}},
         KitEngine::importLoopMessage},
        {"an error inside an import names the imported file and its line",
         {{"proj/page.kit", "<!-- @import inc/part -->"}, {"proj/inc/part.kit", "ok\n<!-- $nope -->"}},
         "Compiling failed on line 2 of \"part.kit\": The variable \"$nope" + kUndefined},
        {"a folder named by an import cannot be read",
         {{"proj/page.kit", "<!-- @import folder.html -->"}, {"proj/folder.html/x", ""}},
         "Compiling failed on line 1 of \"page.kit\": The imported file at this path does not exist or is "
         "unreadable: $ROOT/proj/folder.html"},
        {"an imported text file that is not UTF-8",
         {{"proj/page.kit", "<!-- @import latin.txt -->"}, {"proj/latin.txt", "caf\xe9"}},
         "Compiling failed on line 1 of \"page.kit\": The imported file at this path does not exist or is "
         "unreadable: $ROOT/proj/latin.txt"},
        {"a base64 import of a folder",
         {{"proj/page.kit", "\n\n<!-- @import-base64 \"d.png\" -->"}, {"proj/d.png/x", ""}},
         "Compiling failed. Line 3 in page.kit: Unable to read base64 imported file (d.png) at path: "
         "$ROOT/proj/d.png"},
        {"a page that is not UTF-8",
         {{"proj/page.kit", "<p>\xff</p>"}},
         "Compiling failed. Unable to tokenize \"page.kit\". (Is the file UTF-8 encoded? Ensure it is not "
         "malformed.)"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework folder stays as SetUp made it, empty, so a missing import cannot be found
        // there.
        fs::remove_all(root_ / "proj");
        put(c.files);
        const KitCompileResult result = expand("proj/page.kit");
        std::string message = c.message;
        // The private folder's path is known only at run time, so the marker is filled in here, on
        // a copy because the case is const. One replacement of its 5 characters is enough: no case
        // uses it twice.
        if (auto at = message.find("$ROOT"); at != std::string::npos) message.replace(at, 5, root_.string());
        EXPECT_EQ(result.resultType, LPCompilerResultType::error);
        // The whole list is compared, which also proves that the expansion stopped at the first
        // error: in the first case $never is undefined too, yet it adds no message.
        EXPECT_EQ(result.messages, std::vector<std::string>{message});
        EXPECT_FALSE(result.compiledCode.has_value());
    }
}

TEST_F(KitEngineTest, AMissingPageAndALoopThroughALinkAreReported) {
    EXPECT_EQ(expand("proj/none.kit").messages,
              std::vector<std::string>{
                  "Compiling failed because this file does not exist or could not be opened for reading: " +
                  path("proj/none.kit")});
    // The same file under another name is the same file.
    put({{"proj/page.kit", "<!-- @import alias.kit -->"}});
    // The target is relative to the link's own folder, so alias.kit leads back to the page. The
    // two paths differ as text, and a loop check that compared just the names written would miss
    // this.
    fs::create_symlink("page.kit", root_ / "proj/alias.kit");
    EXPECT_EQ(expand("proj/page.kit").messages, std::vector<std::string>{KitEngine::importLoopMessage});
}

// Imports that fan out (each file importing the next several times) stop at
// the budget of files read or of the page's size, with the reason, at once.
TEST_F(KitEngineTest, ImportsThatFanOutStopAtTheBudgetAndSaySo) {
    // Level k imports level k + 1 `times` times; the last level is `leaf`.
    const auto fanOut = [&](int levels, int times, const std::string& leaf) {
        // Writes one file per level, each with the same import repeated, so few files on disk
        // stand for very many reads. Every level multiplies the number of leaf copies by times.
        for (int k = 0; k < levels; ++k) {
            std::string text;
            for (int i = 0; i < times; ++i) text += "<!-- @import _f" + std::to_string(k + 1) + " -->\n";
            put({{"proj/_f" + std::to_string(k) + ".kit", text}});
        }
        // The leaf takes the number after the last level, which ends the chain, and the page
        // itself imports level 0 once.
        put({{"proj/_f" + std::to_string(levels) + ".kit", leaf}, {"proj/page.kit", "<!-- @import _f0 -->"}});
    };
    struct Budget {
        const char* name;
        int levels, times;
        std::string leaf;
        std::string message;
    };
    // Ten levels of four imports would read the leaf 4^10 = 1048576 times, far past the 100000
    // files allowed. In the second case few files are read but they are large: _f2 holds 8 leaves
    // of 2 MB, 16 MB, and _f1 would hold 8 of those, 128 MB. That passes the 64 MB limit inside
    // _f1, which is why the message names it and not the page.
    const std::vector<Budget> cases{
        {"many small files", 10, 4, "x",
         "Compiling failed because the page's imports read more than 100000 files in all (each import of a "
         "file "
         "counting again), which is more than Pelorin expands. Import fewer files, or the same files fewer "
         "times."},
        {"a page of gigabytes", 3, 8, std::string(std::size_t{2} * 1024 * 1024, 'x'),
         "Compiling failed because \"_f1.kit\" grew larger than 64 MB with what it imports, which is more "
         "than "
         "Pelorin writes as one page."},
    };
    for (const Budget& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "proj");
        fanOut(c.levels, c.times, c.leaf);
        // The steady clock is not moved by changes to the system time. The bound is generous; it
        // catches an expansion that goes through the whole fan before it notices the limit.
        const auto began = std::chrono::steady_clock::now();
        const KitCompileResult result = expand("proj/page.kit");
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
        EXPECT_EQ(result.resultType, LPCompilerResultType::error);
        // Text gathered before the limit was met is not handed out.
        EXPECT_FALSE(result.compiledCode);
        EXPECT_EQ(result.messages, std::vector<std::string>{c.message});
    }
    // Within the budget, the same shape compiles whole.
    fs::remove_all(root_ / "proj");
    // Three levels of four imports give 4^3 = 64 leaves. With the page and the levels between, 1 +
    // 1 + 4 + 16 + 64 = 86 files are read, well within the budget.
    fanOut(3, 4, "x");
    const KitCompileResult whole = expand("proj/page.kit");
    ASSERT_TRUE(whole.compiledCode);
    // The rest of the output is line breaks, so counting the letter counts the leaves.
    EXPECT_EQ(std::count(whole.compiledCode->begin(), whole.compiledCode->end(), 'x'), 64);
}

// A page arrives with a project from elsewhere: whatever it names, by ".."
// or through a link, no file from outside the project and its frameworks
// reaches the output, and the import that would leave is named.
TEST_F(KitEngineTest, ImportsNeverReadOutsideTheProjectAndItsFrameworks) {
    struct OutsideCase {
        const char* name;
        std::string page;
        std::string written;   // the import path as cleaned
        std::string resolved;  // relative to the private folder
        std::string leadsTo = {};  // where a link takes it, relative to the private folder
    };
    // The cases cover the two ways out, a path that climbs with ".." and a link, for text, base64
    // and Kit imports alike. The last one starts in a framework: the page's own import is allowed,
    // and the one inside the partial is refused. For Kit files the resolved path shows the added
    // extension, as in outside/part.kit for ../outside/part.
    const std::vector<OutsideCase> cases = {
        {"a text file above the project", "<!-- @import \"../outside/secret.txt\" -->",
         "../outside/secret.txt", "outside/secret.txt"},
        {"a base64 import above the project", "<!-- @import-base64 ../outside/secret.txt -->",
         "../outside/secret.txt", "outside/secret.txt"},
        {"a path from the project root that climbs out", "<!-- @import /../outside/secret.txt -->",
         "/../outside/secret.txt", "outside/secret.txt"},
        {"a Kit file above the project", "<!-- @import ../outside/part -->", "../outside/part",
         "outside/part.kit"},
        {"a link to a file outside", "<!-- @import h.txt -->", "h.txt", "proj/h.txt", "outside/secret.txt"},
        {"a base64 import through a link", "<!-- @import-base64 h.txt -->", "h.txt", "proj/h.txt",
         "outside/secret.txt"},
        {"a file in a linked folder outside", "<!-- @import way-out/secret.txt -->", "way-out/secret.txt",
         "proj/way-out/secret.txt", "outside/secret.txt"},
        {"a Kit file in a linked folder outside", "<!-- @import way-out/part -->", "way-out/part",
         "proj/way-out/part.kit", "outside/part.kit"},
        {"a framework's partial that climbs out of the framework", "<!-- @import fwpart -->",
         "../outside/secret.txt", "outside/secret.txt"},
    };
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a link itself and does not follow it, so clearing proj does not reach
        // through way-out into the other folder.
        fs::remove_all(root_ / "proj");
        fs::remove_all(root_ / "fw");
        fs::remove_all(root_ / "outside");
        // The files outside really exist, so a refusal cannot be mistaken for a file that was not
        // found.
        put({{"proj/page.kit", c.page},
             {"outside/secret.txt", "SECRET"},
             {"outside/part.kit", "SECRET"},
             {"fw/_fwpart.kit", "<!-- @import ../outside/secret.txt -->"}});
        // Made after the files, because put has to create proj first. Every case gets both links,
        // whether its page uses them or not.
        fs::create_symlink(root_ / "outside/secret.txt", root_ / "proj/h.txt");
        fs::create_directory_symlink(root_ / "outside", root_ / "proj/way-out");
        const KitCompileResult result = expand("proj/page.kit");
        // The message names the file that holds the refused import, which is the partial in the
        // framework case. That case is recognised by how its name begins, so a new name for it has
        // to keep these words.
        const std::string file = std::string(c.name).starts_with("a framework") ? "_fwpart.kit" : "page.kit";
        EXPECT_EQ(result.resultType, LPCompilerResultType::error);
        // The message gives the path as written, the place it resolves to and, for a link, also
        // the place the link leads to. A case without leadsTo expects that last part to be absent.
        EXPECT_EQ(result.messages,
                  std::vector<std::string>{
                      "Compiling failed on line 1 of \"" + file + "\": The file \"" + c.written +
                      "\" lies outside the project and its frameworks (at \"" + path(c.resolved) + "\"" +
                      (c.leadsTo.empty() ? "" : ", which leads to \"" + path(c.leadsTo) + "\"") +
                      "), and Pelorin imports no file from outside them."});
        EXPECT_FALSE(result.compiledCode.has_value());
    }

    // Links and ".." that stay inside, and the frameworks' files, are read.
    fs::remove_all(root_ / "proj");
    // One page uses every allowed way at once: a ".." that stays inside, a link to a neighbour, a
    // framework's file, and the same link as base64.
    put({{"proj/page.kit",
          "<!-- @import a/../inner.txt, good-link.txt, fwtext.txt --><!-- @import-base64 good-link.txt -->"},
         {"proj/inner.txt", "IN"},
         {"fw/fwtext.txt", "FW"}});
    fs::create_symlink("inner.txt", root_ / "proj/good-link.txt");
    // Gives the path a/../inner.txt a real folder to pass through.
    fs::create_directories(root_ / "proj/a");
    const KitCompileResult inside = expand("proj/page.kit");
    // Prints the expansion's first message if there is no code, since that message says which
    // import was refused.
    ASSERT_TRUE(inside.compiledCode.has_value()) << inside.messages.at(0);
    // The three texts IN, IN and FW follow each other without separators. SU4= is the base64 form
    // of the two bytes IN, and its line ends with an LF.
    EXPECT_EQ(*inside.compiledCode, "ININFWSU4=\n");

    // A page compiled without a project may read its own folder only.
    environment_ = {};
    // The link and its target are still in proj from the step before, and so is the file outside,
    // so the environment just emptied is what changes between the two checks.
    put({{"proj/solo.kit", "<!-- @import good-link.txt -->"},
         {"proj/up.kit", "<!-- @import ../outside/secret.txt -->"}});
    EXPECT_EQ(expand("proj/solo.kit").compiledCode, "IN");
    EXPECT_FALSE(expand("proj/up.kit").compiledCode.has_value());
}

TEST_F(KitEngineTest, ANamedPipeIsNeverOpenedForReading) {
    // One page for each way a file is read: as text, as base64 bytes and as a Kit file to expand.
    put({{"proj/page.kit", "<!-- @import pipe.html -->"}, {"proj/base.kit", "<!-- @import-base64 pipe.html -->"},
         {"proj/nested.kit", "<!-- @import pipe.kit -->"}});
    // Nobody writes to these pipes, and opening one for reading normally blocks until somebody
    // does. The expansion runs on the test's own thread without a time limit, so such an open
    // would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo(path("proj/pipe.html").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("proj/pipe.kit").c_str(), 0600), 0);
    EXPECT_EQ(expand("proj/page.kit").messages,
              std::vector<std::string>{"Compiling failed on line 1 of \"page.kit\": The imported file at this path "
                                       "does not exist or is unreadable: " +
                                       path("proj/pipe.html")});
    EXPECT_EQ(expand("proj/base.kit").messages,
              std::vector<std::string>{"Compiling failed. Line 1 in base.kit: Unable to read base64 imported file "
                                       "(pipe.html) at path: " +
                                       path("proj/pipe.html")});
    // A Kit file reports its own failure to be read, so this message has neither the line nor the
    // name of the page that imports it.
    EXPECT_EQ(expand("proj/nested.kit").messages,
              std::vector<std::string>{
                  "Compiling failed because this file does not exist or could not be opened for reading: " +
                  path("proj/pipe.kit")});
}

TEST_F(KitEngineTest, CompileStatementsInsertTheBuiltOutputOrSayWhy) {
    // The statement stands after two blanks, so each line of the inserted output must be indented
    // by two. built.css holds text unlike any that the cases hand over, which shows where the
    // inserted text came from.
    put({{"proj/page.kit", "<p>\n  <!-- @compile 'style.scss' -->\n</p>"},
         {"proj/style.scss", "a{}"},
         {"proj/built.css", "from\nfile"}});
    const std::string built = path("proj/built.css");
    struct CompileCase {
        const char* name;
        KitCompileStatementOutcome outcome;
        LPCompilerResultType type;
        std::vector<std::string> messages;
        std::optional<std::string> code;
    };
    // The statement is on the second line of the page, after the opening tag.
    const std::string where = "Compiling failed on line 2 of \"page.kit\"";
    // Output text that is handed over is used as it is, although built.css has other content;
    // without it the file at the path is read. A warning raises the type but the page is still
    // compiled, with the warning listed before the success message. The remaining outcomes end in
    // an error with one message and no code, and that includes a build that succeeded but whose
    // output cannot be read.
    const std::vector<CompileCase> cases = {
        {"the output handed over", KitCompileStatementOutcome::succeeded(built, "a\nb", std::nullopt),
         LPCompilerResultType::success, {"Compiled successfully."}, "<p>\n  a\n  b\n</p>"},
        {"the output read from its path", KitCompileStatementOutcome::succeeded(built, std::nullopt, std::nullopt),
         LPCompilerResultType::success, {"Compiled successfully."}, "<p>\n  from\n  file\n</p>"},
        {"with a warning", KitCompileStatementOutcome::succeeded(built, "w", "Careful."),
         LPCompilerResultType::warning, {"Warning on line 2 of \"page.kit\":\nCareful. ", "Compiled successfully."},
         "<p>\n  w\n</p>"},
        {"output that cannot be read",
         KitCompileStatementOutcome::succeeded(path("proj/gone.css"), std::nullopt, std::nullopt),
         LPCompilerResultType::error,
         {where + ": Pelorin processed the \"@compile\" statement successfully, but could not read the output "
                  "produced at \"" +
          path("proj/gone.css") + "\". Verify that the output file exists at that path and uses UTF-8 text encoding."},
         std::nullopt},
        {"unavailable", KitCompileStatementOutcome::unavailable("Not in any project."), LPCompilerResultType::error,
         {where + ": Not in any project."}, std::nullopt},
        {"failed", KitCompileStatementOutcome::failed("Bad CSS."), LPCompilerResultType::error,
         {where + " while processing a \"@compile\" statement:\nBad CSS. "}, std::nullopt},
        {"nothing produced", KitCompileStatementOutcome::producedNothing(), LPCompilerResultType::error,
         {where + " because Pelorin could not process the linked file or processing that file did not produce any "
                  "output."},
         std::nullopt},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        // Stands in for the pipeline: it notes each path it is asked for and gives the case's
        // answer. It refers to locals of this round of the loop, so each round installs a new one.
        environment_.compileStatement = [&](const std::string& p) {
            asked.push_back(p);
            return c.outcome;
        };
        const KitCompileResult result = expand("proj/page.kit");
        // Asked once, with the full path: the quotes are gone and the name has been resolved
        // against the page's folder.
        EXPECT_EQ(asked, std::vector<std::string>{path("proj/style.scss")});
        EXPECT_EQ(result.resultType, c.type);
        EXPECT_EQ(result.messages, c.messages);
        // Compares two optionals, so for the error cases this checks that there is no code at all.
        EXPECT_EQ(result.compiledCode, c.code);
    }
}

TEST_F(KitEngineTest, AWarningInsideAnImportOnlyRaisesTheType) {
    // The file is named x.kit.css to show that the last extension decides: it goes to the pipeline
    // and is not expanded as a Kit file. It exists, though empty, because the statement's path is
    // resolved before anything is asked.
    put({{"proj/page.kit", "<!-- @import inc -->"}, {"proj/inc.kit", "<!-- @compile x.kit.css -->"},
         {"proj/x.kit.css", ""}});
    environment_.compileStatement = [](const std::string&) {
        // The output path can be empty here because the text itself is handed over and no file has
        // to be read.
        return KitCompileStatementOutcome::succeeded("", "css", "Deprecated.");
    };
    const KitCompileResult result = expand("proj/page.kit");
    EXPECT_EQ(result.resultType, LPCompilerResultType::warning);
    // The warning arose in inc.kit, and its text does not reach the page's messages; the raised
    // type is all that is passed up. A warning from a statement in the page itself does keep its
    // text, as the test above shows.
    EXPECT_EQ(result.messages, std::vector<std::string>{"Compiled successfully."});
    EXPECT_EQ(result.compiledCode, "css");
}

TEST_F(KitEngineTest, ACompileStatementNamingAKitFileExpandsIt) {
    put({{"proj/page.kit", "<!-- @compile other.kit -->"}, {"proj/other.kit", "<!-- $o O -->\n<!-- $o -->"}});
    // The return type is spelled out because the empty braces returned below do not name one.
    environment_.compileStatement = [](const std::string&) -> KitCompileStatementOutcome {
        // Fails the test if the statement reaches the pipeline: a Kit file is expanded in place,
        // like an import.
        ADD_FAILURE() << "asked the pipeline";
        return {};
    };
    EXPECT_EQ(expand("proj/page.kit").compiledCode, "O");
}

TEST_F(KitEngineTest, WritesTheOutputOnlyWhenTheWholePageCompiled) {
    put({{"proj/page.kit", "<!-- $v V -->\n<b><!-- $v --></b>\n"}});
    // Neither out nor out/deep exists, so the first compilation also has to create the output's
    // folders.
    const std::string output = path("out/deep/page.html");
    EngineOutcome outcome = awaitOutcome(KitEngine::compile(path("proj/page.kit"), output, environment_, {}));
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::success);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Compiled successfully."});
    EXPECT_EQ(readAll(output), "<b>V</b>\n");

    // The import succeeds before the undefined variable fails, so part of the page has been built
    // by then. None of it may reach the output, which still holds the first page below.
    put({{"proj/page.kit", "<b><!-- @import a.html --><!-- $nope --></b>\n"}, {"proj/a.html", "A"}});
    outcome = awaitOutcome(KitEngine::compile(path("proj/page.kit"), output, environment_, {}));
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::error);
    EXPECT_EQ(outcome.messages,
              std::vector<std::string>{"Compiling failed on line 1 of \"page.kit\": The variable \"$nope" + kUndefined});
    EXPECT_EQ(readAll(output), "<b>V</b>\n");

    // An empty page gives an empty output.
    put({{"proj/page.kit", ""}});
    outcome = awaitOutcome(KitEngine::compile(path("proj/page.kit"), output, environment_, {}));
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::success);
    // Checked apart from the text, so that a missing file cannot pass for an empty one.
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(readAll(output), "");
}

TEST_F(KitEngineTest, OutputFailuresSayWhere) {
    // blocker is a plain file, so no folder of that name can be made and page.html has nowhere to
    // go.
    put({{"proj/page.kit", "x"}, {"blocker", "a file where a folder should be"}});
    EngineOutcome outcome =
        awaitOutcome(KitEngine::compile(path("proj/page.kit"), path("blocker/page.html"), environment_, {}));
    EXPECT_EQ(outcome.messages,
              std::vector<std::string>{"Compiling failed because this output folder could not be created: " +
                                       path("blocker")});
    // Now the folder is there but the output path itself is a folder, which must be refused and
    // not replaced. The message therefore names the whole path instead of the parent.
    fs::create_directories(root_ / "out/page.html");
    outcome =
        awaitOutcome(KitEngine::compile(path("proj/page.kit"), path("out/page.html"), environment_, {}));
    EXPECT_EQ(outcome.messages,
              std::vector<std::string>{"Compiling failed because the output could not be written to this path: " +
                                       path("out/page.html") + " Check permissions and try again."});
}

TEST_F(KitEngineTest, TheTaskExpandsOffTheMainThreadAndAsksForCompileStatementsFromThere) {
    put({{"proj/page.kit", "[<!-- @compile s.scss -->]"}, {"proj/s.scss", ""}});
    // Starts as true, so the test also fails if the function is not called at all.
    bool askedOnMain = true;
    // Set directly, without waitingOnMainThread in between, so it runs on whichever thread does
    // the expansion and can tell which one that is.
    environment_.compileStatement = [&](const std::string&) {
        askedOnMain = MainLoop::isMain();
        return KitCompileStatementOutcome::succeeded("", "css", std::nullopt);
    };
    std::vector<std::string> replaced;
    const std::string output = path("out/page.html");
    // The replacement hook is called for an existing regular file alone, so there has to be an old
    // output for it to announce.
    writeAll(output, "old");
    EngineOutcome outcome = awaitOutcome(KitEngine::compile(
        path("proj/page.kit"), output, environment_, [&](const std::string& p) { replaced.push_back(p); }));
    EXPECT_EQ(outcome.resultType, LPCompilerResultType::success);
    EXPECT_FALSE(askedOnMain);
    // Exactly one call, with the output's path, although expanding the page and building the
    // stylesheet came before it.
    EXPECT_EQ(replaced, std::vector<std::string>{output});
    EXPECT_EQ(readAll(output), "[css]");
}

TEST(KitEngineBase64, WrapsAt72Columns) {
    EXPECT_EQ(KitEngine::base64Encoded(""), "");
    EXPECT_EQ(KitEngine::base64Encoded("a"), "YQ==\n");
    const std::string b54 = KitEngine::base64Encoded(std::string(54, 'z'));
    // 54 bytes give 72 characters and one LF: a line that is exactly full is not followed by an
    // empty one.
    EXPECT_EQ(b54.size(), 73u);
    EXPECT_EQ(b54.back(), '\n');
    const std::string b108 = KitEngine::base64Encoded(std::string(108, 'z'));
    // 108 bytes give 144 characters in two full lines, and each line adds its LF. The first LF is
    // at index 72 and the second at 145, the last character.
    EXPECT_EQ(b108.size(), 146u);
    EXPECT_EQ(b108[72], '\n');
    EXPECT_EQ(b108.substr(145), "\n");
}

}  // namespace
}  // namespace pelorin::testing
