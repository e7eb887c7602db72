// Black-box tests of the Kit step: the real application with a temporary
// HOME builds a watched project's Kit pages, with their partials and the
// files their "@compile" statements name, and reports a failing statement
// with its file and line.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppKitTest : public PelorinAppProjectTest {
  protected:
    CommandResult run(const std::vector<std::string>& arguments) {
        CommandResult r = cli(arguments, project_);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r;
    }
};

TEST_F(PelorinAppKitTest, ASavedPageAndASavedPartialBuildThePage) {
    put("_header.kit", "<header><!-- $title --></header>\n");
    put("page.kit", "<!-- $title Home -->\n<body>\n  <!-- @import header -->\n</body>\n");
    startWithProject();
    run({"files", "set", path("page.kit"), "--action", "compile"});
    const std::string output = outputOf("/page.kit");
    ASSERT_FALSE(output.empty());

    CommandResult processed = run({"process", path("page.kit")});
    EXPECT_EQ(processed.reply()["result"]["errorCount"], 0) << processed.out;
    EXPECT_EQ(readFile(output), "<body>\n  <header>Home</header>\n  \n</body>\n");

    // Saving the page builds it.
    put("page.kit", "<!-- $title About -->\n<body><!-- @import header --></body>\n");
    EXPECT_TRUE(waitForFileText(output, "<body><header>About</header>\n</body>\n")) << readFile(output);

    // Saving the partial builds the page that imports it.
    put("_header.kit", "<h1><!-- $title --></h1>");
    EXPECT_TRUE(waitForFileText(output, "<body><h1>About</h1></body>\n")) << readFile(output);
}

TEST_F(PelorinAppKitTest, AFailingStatementReachesTheLogWithItsFileAndLineAndKeepsTheLastOutput) {
    put("partials/_part.kit", "<p>\n</p>\n");
    put("page.kit", "<div>\n<!-- @import partials/part -->\n</div>\n");
    startWithProject();
    run({"files", "set", path("page.kit"), "--action", "compile"});
    const std::string output = outputOf("/page.kit");
    run({"process", path("page.kit")});
    const std::string good = readFile(output);
    ASSERT_EQ(good, "<div>\n<p>\n</p>\n\n</div>\n");

    put("partials/_part.kit", "<p>\n<!-- $missing --></p>\n");
    const std::string message =
        "Compiling failed on line 2 of \"_part.kit\": The variable \"$missing\" is undefined. (Variables must be "
        "set to a string or 'nil'. To allow undefined variables, you must use the 'optional' operator. Example: "
        "$myVar?)";
    CommandResult processed = cli({"process", path("page.kit")}, project_);
    const json report = processed.reply()["result"];
    // The watcher may have built the saved partial's page too: every result is the same.
    ASSERT_GE(report["errorCount"].get<int>(), 1) << processed.out;
    ASSERT_GE(report["problems"].size(), 1u) << processed.out;
    for (const json& problem : report["problems"]) EXPECT_EQ(problem["message"], message) << processed.out;
    EXPECT_EQ(readFile(output), good);

    json log = waitForReply({"log"}, [&](const json& j) {
        for (const json& e : j["result"]["entries"])
            if (e.dump().find("line 2 of \\\"_part.kit\\\"") != std::string::npos) return true;
        return false;
    });
    bool found = false;
    for (const json& e : log["result"]["entries"]) {
        if (e.dump().find("line 2 of \\\"_part.kit\\\"") == std::string::npos) continue;
        found = true;
        EXPECT_EQ(e["severity"], "error") << e.dump();
        EXPECT_EQ(e["inputPath"], path("page.kit")) << e.dump();
    }
    EXPECT_TRUE(found);
}

TEST_F(PelorinAppKitTest, ACompileStatementInsertsTheOutputOfTheFileTheApplicationBuilt) {
    put("data/items.json", "{\n  \"a\": [1, 2]\n}\n");
    put("page.kit", "<script>\n  var items = <!-- @compile data/items.json -->;\n</script>\n");
    put("other.kit", "<!-- @compile ../outside.json -->");
    std::ofstream(root_ / "outside.json") << "[]";
    startWithProject();
    run({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"});
    run({"files", "set", path("page.kit"), "--action", "compile"});
    run({"files", "set", path("other.kit"), "--action", "compile"});
    const std::string output = outputOf("/page.kit");

    CommandResult processed = run({"process", path("page.kit")});
    EXPECT_EQ(processed.reply()["result"]["errorCount"], 0) << processed.out;
    EXPECT_EQ(readFile(output), "<script>\n  var items = {\"a\":[1,2]};\n</script>\n");
    EXPECT_EQ(readFile(outputOf("/data/items.json")), "{\"a\":[1,2]}");

    // A file set to keep no output is built for the page all the same, and
    // its output does not stay.
    const std::string jsonOutput = outputOf("/data/items.json");
    fs::remove(jsonOutput);
    run({"files", "set", path("data/items.json"), "--action", "ignore"});
    put("data/items.json", "[3]");
    processed = run({"process", path("page.kit")});
    EXPECT_EQ(processed.reply()["result"]["errorCount"], 0) << processed.out;
    EXPECT_EQ(readFile(output), "<script>\n  var items = [3];\n</script>\n");
    EXPECT_FALSE(fs::exists(jsonOutput));

    // A file in no project cannot be built for a page.
    processed = cli({"process", path("other.kit")}, project_);
    const json report = processed.reply()["result"];
    ASSERT_EQ(report["problems"].size(), 1u) << processed.out;
    EXPECT_EQ(report["problems"][0]["message"],
              "Compiling failed on line 1 of \"other.kit\": The file at \"" + (root_ / "outside.json").string() +
                  "\" cannot be compiled because it is not in any Pelorin Project or Framework. This is required so "
                  "that Pelorin knows which settings to use for the file.")
        << processed.out;
}

// A stranger's page that names a file outside the project, by ".." or
// through a link, fails with that import named, and no output carries the
// outside file's text.
TEST_F(PelorinAppKitTest, AnImportLeadingOutOfTheProjectFailsAndCopiesNothing) {
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside/secret.txt") << "SECRET-TEXT";
    put("up.kit", "<p><!-- @import \"../outside/secret.txt\" --></p>\n");
    put("src/b.kit", "<img src=\"data:;base64,<!-- @import-base64 h.txt -->\">\n");
    fs::create_symlink(root_ / "outside/secret.txt", project_ / "src/h.txt");
    startWithProject();
    struct Case {
        const char* page;
        std::string written;
        std::string resolved;
        std::string leadsTo;  // where a link takes it
    };
    for (const Case& c : std::vector<Case>{
             {"up.kit", "../outside/secret.txt", (root_ / "outside/secret.txt").string(), ""},
             {"src/b.kit", "h.txt", path("src/h.txt"), (root_ / "outside/secret.txt").string()}}) {
        SCOPED_TRACE(c.page);
        run({"files", "set", path(c.page), "--action", "compile"});
        const std::string output = outputOf(std::string("/") + c.page);
        ASSERT_FALSE(output.empty());
        CommandResult processed = cli({"process", path(c.page)}, project_);
        const json report = processed.reply()["result"];
        ASSERT_EQ(report["problems"].size(), 1u) << processed.out;
        EXPECT_EQ(report["problems"][0]["message"],
                  "Compiling failed on line 1 of \"" + fs::path(c.page).filename().string() +
                      "\": The file \"" + c.written +
                      "\" lies outside the project and its frameworks (at \"" + c.resolved + "\"" +
                      (c.leadsTo.empty() ? "" : ", which leads to \"" + c.leadsTo + "\"") +
                      "), and Pelorin imports no file from outside them.")
            << processed.out;
        EXPECT_FALSE(fs::exists(output));
    }
}

// A stylesheet set to keep no output is built for the page with its map,
// and neither the output nor the map stays beside it.
TEST_F(PelorinAppKitTest, ACompiledStylesheetThatKeepsNoOutputLeavesNoMapEither) {
    put("css/s.scss", ".a { .b { color: red; } }\n");
    put("page.kit", "<style><!-- @compile css/s.scss --></style>\n");
    startWithProject();
    run({"files", "set", path("css/s.scss"), "--action", "ignore", "sourceMapStyle=1"});
    run({"files", "set", path("page.kit"), "--action", "compile"});
    const std::string output = outputOf("/page.kit");
    const std::string css = outputOf("/css/s.scss");
    ASSERT_FALSE(css.empty());

    CommandResult processed = run({"process", path("page.kit")});
    EXPECT_EQ(processed.reply()["result"]["errorCount"], 0) << processed.out;
    EXPECT_NE(readFile(output).find(".a .b {"), std::string::npos) << readFile(output);
    EXPECT_FALSE(fs::exists(css));
    EXPECT_FALSE(fs::exists(css + ".map"));
}

// A page compiles files of its own project only: one that names a file of
// another project the user added fails, saying so, and neither builds that
// file nor carries its text.
TEST_F(PelorinAppKitTest, ACompileStatementNamingAnotherProjectsFileFailsAndCopiesNothing) {
    const fs::path other = root_ / "private";
    fs::create_directories(other);
    std::ofstream(other / "notes.md") << "# Notes\n\npassword: SECRET-NOTES\n";
    put("page.kit", "<div><!-- @compile ../private/notes.md --></div>\n");
    startWithProject();
    run({"add", other.string()});
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    run({"files", "set", (other / "notes.md").string(), "--action", "compile"});
    run({"files", "set", path("page.kit"), "--action", "compile"});
    const std::string output = outputOf("/page.kit");

    CommandResult processed = cli({"process", path("page.kit")}, project_);
    const json report = processed.reply()["result"];
    ASSERT_EQ(report["problems"].size(), 1u) << processed.out;
    EXPECT_EQ(report["problems"][0]["message"],
              "Compiling failed on line 1 of \"page.kit\": The file at \"" + (other / "notes.md").string() +
                  "\" cannot be compiled for this page because it lies outside the page's project and its "
                  "frameworks. A page compiles only files of its own project and its frameworks.")
        << processed.out;
    EXPECT_FALSE(fs::exists(output) && readFile(output).find("SECRET-NOTES") != std::string::npos);
    EXPECT_FALSE(fs::exists(other / "notes.html"));
}

// A chain of imports thousands of files deep fails with the chain named,
// and the application goes on; a chain within the limit is expanded whole.
TEST_F(PelorinAppKitTest, ImportsNestedTooDeepFailAndNameTheChain) {
    constexpr int partials = 4800;
    auto partial = [](int k) { return "_p" + std::to_string(k) + ".kit"; };
    for (int k = 1; k < partials; ++k)
        put(partial(k), "<!-- @import p" + std::to_string(k + 1) + " -->");
    put(partial(partials), "leaf");
    // 100 files deep with the page itself, then one more.
    put("fits.kit", "<!-- @import p" + std::to_string(partials - 98) + " -->\n");
    put("over.kit", "<!-- @import p" + std::to_string(partials - 99) + " -->\n");
    put("deep.kit", "<!-- @import p1 -->\n");
    startWithProject();
    struct Case {
        const char* page;
        int firstPartial;  // 0: expanded whole
    };
    const std::vector<Case> cases{{"fits.kit", 0}, {"over.kit", partials - 99}, {"deep.kit", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        run({"files", "set", path(c.page), "--action", "compile"});
        // Asked of the one file: the project's listing comes in pages.
        const std::string output =
            cli({"files", "settings", path(c.page)}, project_).reply()["result"]["file"].value("outputPath", "");
        ASSERT_FALSE(output.empty());
        CommandResult processed = cli({"process", path(c.page)}, project_);
        const json report = processed.reply()["result"];
        if (c.firstPartial == 0) {
            EXPECT_EQ(report["errorCount"], 0) << processed.out;
            EXPECT_EQ(readFile(output), "leaf\n");
            continue;
        }
        ASSERT_EQ(report["problems"].size(), 1u) << processed.out.substr(0, 2000) << processed.err;
        const std::string message = report["problems"][0]["message"];
        std::string chain = "\"" + path(c.page) + "\" imports ";
        for (int k = c.firstPartial; k < c.firstPartial + 99; ++k) chain += "\"" + path(partial(k)) + "\" imports ";
        chain += "\"" + path(partial(c.firstPartial + 99)) + "\".";
        EXPECT_EQ(message,
                  "Compiling failed because imports are nested more than 100 files deep, which is more than Pelorin "
                  "follows. The chain of imports: " +
                      chain);
        EXPECT_FALSE(fs::exists(output));
    }
    EXPECT_EQ(cli({"status"}, project_).exitCode, 0) << "the application is still there";
}

}  // namespace
}  // namespace pelorin
