/*
 * Runs the scanner, and the engine step built on it, against real files in a temporary folder. The
 * fixture writes small files with distinct contents, so the hash in a rewritten address shows
 * which file was read. The tests go from whole tags to path resolution, then to the limit on
 * readable files, and end with the step that reads and writes pages on disk. Time values change
 * from run to run, so they are checked for their decimal form, not for a number.
 */
#include "pipeline/CacheBustScanner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pipeline/CacheBusterEngine.h"
#include "pipeline/EngineTesting.h"
#include "platform/Hash.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing::readAll;
using testing::writeAll;

// Gives each test a fresh folder tree. Page paths are built from `root_`, but the page itself
// exists just where a test writes it, since the scanner takes its text as an argument.
class CacheBustScannerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = tempFolder_.path();
        writeAll(root_ / "css/site.css", "body{}");
        writeAll(root_ / "js/app.js", "go()");
        // This file and the next share the name a.css but not their contents, so a hash tells
        // which folder an address was resolved to.
        writeAll(root_ / "public/a.css", "public");
        writeAll(root_ / "shared/a.css", "shared");
        // The '#' belongs to the file name. An address reaches this file by "%23", since a plain
        // '#' would start a fragment.
        writeAll(root_ / "a.css#top", "hash in the name");
        writeAll(root_ / "my file.css", "blank in the name");
    }
    void TearDown() override { tempFolder_.remove(); }

    // Uses the scanner's own hash, so the expectations prove which bytes were hashed, not that the
    // MD5 itself is right.
    static std::string hashOf(const std::string& bytes) { return CacheBustScanner::contentHash(bytes); }
    std::string page() const { return (root_ / "index.html").string(); }
    // Takes the test folder as web root unless told otherwise, so "/js/app.js" means js/app.js
    // under `root_`. No readable root is passed, so no folder check applies.
    std::string bust(const std::string& html, const std::optional<std::string>& webRoot = std::nullopt) const {
        return CacheBustScanner::bust(html, page(), webRoot ? webRoot : std::optional<std::string>(root_.string()));
    }

    pelorin::testing::TempFolder tempFolder_{"pelorin-cachebust"};
    fs::path root_;
};

TEST_F(CacheBustScannerTest, RewritesLinkAndScriptReferencesAndLeavesTheRestAlone) {
    const std::string site = hashOf("body{}");
    const std::string app = hashOf("go()");
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Rows whose input equals their output pin down what must pass through untouched. In
    // "canonical alternate" a blank follows the word instead of a quote, so that link is
    // rewritten. For "css/site.css#top" the new item must land before the fragment.
    const std::vector<Case> cases = {
        {"a stylesheet", "<link rel='stylesheet' href='css/site.css'>",
         "<link rel='stylesheet' href='css/site.css?pncachebust=" + site + "'>"},
        {"an old item is replaced, others kept", "<script src='/js/app.js?v=2&PNCACHEBUST=OLD'></script>",
         "<script src='/js/app.js?v=2&pncachebust=" + app + "'></script>"},
        {"names in any case", "<LINK HREF=\"css/site.css\">", "<LINK HREF=\"css/site.css?pncachebust=" + site + "\">"},
        {"a tab after the tag name", "<link\thref='css/site.css'>", "<link\thref='css/site.css'>"},
        {"a script without attributes", "<script>x</script>", "<script>x</script>"},
        {"canonical links", "<link rel='CANONICAL' href='css/site.css'>", "<link rel='CANONICAL' href='css/site.css'>"},
        {"canonical among others", "<link rel='canonical alternate' href='css/site.css'>",
         "<link rel='canonical alternate' href='css/site.css?pncachebust=" + site + "'>"},
        {"a blank inside the value", "<link href='my file.css'>", "<link href='my file.css'>"},
        {"an unquoted value", "<link href=a.css>", "<link href=a.css>"},
        {"the first match of a tag wins", "<script data-src='js/app.js' src='y.js'>",
         "<script data-src='js/app.js?pncachebust=" + app + "' src='y.js'>"},
        {"web fonts", "<link href='fonts/a.woff2'><link href='fonts/a.woff'>",
         "<link href='fonts/a.woff2'><link href='fonts/a.woff'>"},
        {"an excluded host in any case", "<link href='https://FONTS.googleapis.com/css?family=X'>",
         "<link href='https://FONTS.googleapis.com/css?family=X'>"},
        {"other schemes", "<link href='data:text/css,body{}'><script src='javascript:void(0)'>",
         "<link href='data:text/css,body{}'><script src='javascript:void(0)'>"},
        {"a link tag never closed", "<link href='css/site.css'", "<link href='css/site.css'"},
        {"an escape is not escaped again", "<link href='my%20file.css'>",
         "<link href='my%20file.css?pncachebust=" + hashOf("blank in the name") + "'>"},
        {"a fragment stays a fragment", "<link href='css/site.css#top'>",
         "<link href='css/site.css?pncachebust=" + site + "#top'>"},
        {"a second hash is escaped", "<link href='a.css%23top'>",
         "<link href='a.css%23top?pncachebust=" + hashOf("hash in the name") + "'>"},
        {"an empty page", "", ""},
    };
    // The row's name is printed on failure, because the loop goes on and the line number is the
    // same for each row.
    for (const Case& c : cases) EXPECT_EQ(bust(c.in), c.out) << c.name;
}

TEST_F(CacheBustScannerTest, ResolvesAgainstThePageOrTheWebRoot) {
    // This page is never written; its path alone fixes the folder that relative addresses start
    // from.
    const std::string sub = (root_ / "sub/page.html").string();
    // From sub/page.html the file name is dropped, ".." drops "sub", and shared/a.css under
    // `root_` is left.
    EXPECT_EQ(CacheBustScanner::bust("<link href='../shared/a.css'>", sub, std::nullopt),
              "<link href='../shared/a.css?pncachebust=" + hashOf("shared") + "'>");
    // With public as web root, "/a.css" must be public/a.css, though the page lies in sub.
    EXPECT_EQ(CacheBustScanner::bust("<link href='/a.css'>", sub, (root_ / "public").string()),
              "<link href='/a.css?pncachebust=" + hashOf("public") + "'>");
    // The base loses page.html, ".." drops "sub", "x" is added, "." is skipped and y.css ends the
    // path.
    EXPECT_EQ(CacheBustScanner::resolve("../x/./y.css", "/p/sub/page.html", false), "/p/x/y.css");
    EXPECT_EQ(CacheBustScanner::resolve("/a.css", "/p/public", true), "/p/public/a.css");

    // Remote and missing files get the time, a decimal number.
    for (const std::string& address : {std::string("https://cdn.example.com/x.css"), std::string("//cdn.example.com/x.css"),
                                       std::string("missing.css")}) {
        // The path of both remote addresses is "/x.css", which is looked up under `root_`, where
        // the fixture wrote no such file. They end in the time just like missing.css.
        const std::optional<std::string> busted = CacheBustScanner::bustURI(address, page(), root_.string());
        ASSERT_TRUE(busted) << address;
        // "pncachebust=" is 12 characters long, so this is what follows the "=".
        const std::string value = busted->substr(busted->find("pncachebust=") + 12);
        EXPECT_FALSE(value.empty());
        EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << *busted;
    }
}

// Only files of the project are read for a hash: a reference that leads
// out of it, by ".." or through a link, takes the time, so that no page
// tells what a file elsewhere holds.
TEST_F(CacheBustScannerTest, AReferenceOutsideTheProjectTakesTheTimeNotTheFilesHash) {
    // The project is a subfolder, which leaves room beside it for a file that exists and could be
    // read but lies outside.
    const fs::path project = root_ / "proj";
    writeAll(project / "css/site.css", "inside");
    writeAll(root_ / "outside/secret.css", "secret");
    fs::create_directories(project / "css");
    // By its path the link is inside the project and only its target is outside, so comparing path
    // text would not be enough to refuse it.
    fs::create_symlink(root_ / "outside/secret.css", project / "css/link.css");
    const std::string pagePath = (project / "index.html").string();
    struct Case {
        const char* href;
        bool hashed;
    };
    // In the third row the web root is the project itself, so ".." drops "proj" and the path
    // arrives at the same outside file as in the second.
    for (const Case& c : std::vector<Case>{{"css/site.css", true},
                                           {"../outside/secret.css", false},
                                           {"/../outside/secret.css", false},
                                           {"css/link.css", false}}) {
        SCOPED_TRACE(c.href);
        // The project serves as web root and as readable root; the second role is what turns the
        // folder check on.
        const std::optional<std::string> busted =
            CacheBustScanner::bustURI(c.href, pagePath, project.string(), project.string());
        ASSERT_TRUE(busted);
        const std::string value = busted->substr(busted->find("pncachebust=") + 12);
        if (c.hashed)
            EXPECT_EQ(value, hashOf("inside"));
        else
            EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << *busted;
        // Searches the whole address, not just the item's value, for the hash of the outside file.
        EXPECT_EQ(busted->find(hashOf("secret")), std::string::npos) << *busted;
    }
}

TEST_F(CacheBustScannerTest, TheStepWritesAtomicallyAndOnlyWarns) {
    writeAll(root_ / "index.html", "<link href='css/site.css'>");
    // The test does not create the build folder, so the read below also shows that the step can
    // write to a folder that was not there.
    const std::string out = (root_ / "build/index.html").string();
    EngineOutcome done = CacheBusterEngine::processNow(page(), out, page(), root_.string());
    EXPECT_EQ(done, EngineOutcome::withResult(LPCompilerResultType::success, {"Cache-busted successfully."}));
    EXPECT_EQ(readAll(out), "<link href='css/site.css?pncachebust=" + hashOf("body{}") + "'>");

    // 0xFF and 0xFE cannot occur in UTF-8. The step must answer such a page with a warning and
    // leave no output file behind.
    writeAll(root_ / "bad.html", std::string("<p>\xff\xfe</p>"));
    EngineOutcome bad = CacheBusterEngine::processNow(
        (root_ / "bad.html").string(), (root_ / "bad-out.html").string(), page(), root_.string());
    EXPECT_EQ(bad.resultType, LPCompilerResultType::warning);
    EXPECT_FALSE(fs::exists(root_ / "bad-out.html"));

    // A folder at the output path stays as it is.
    fs::create_directories(root_ / "folder.html/inside");
    EngineOutcome folder =
        CacheBusterEngine::processNow(page(), (root_ / "folder.html").string(), page(), root_.string());
    EXPECT_EQ(folder.resultType, LPCompilerResultType::warning);
    EXPECT_TRUE(fs::is_directory(root_ / "folder.html/inside"));
}

}  // namespace
}  // namespace pelorin
