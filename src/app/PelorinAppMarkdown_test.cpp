// Black-box tests of the Markdown step: the real application with a
// temporary HOME sends a watched project's Markdown files to its Markdown
// service (pelorin-markdown), which renders them with pandoc; the same
// pandoc run by hand with the matching options gives the same output.
#include <dirent.h>

#include <fstream>
#include <future>
#include <set>

#include "app/testing/PelorinAppFixture.h"
#include "app/testing/RunningProcesses.h"
#include "pipeline/ToolRunner.h"
#include "platform/ReadSandbox.h"

namespace pelorin {
namespace {

constexpr const char* kNotes =
    "Title: Field Notes\nAuthor: Ann Example\n\n# Birds\n\nA heron[^heron] by the \"lake\".\n\n"
    "| Bird | Count |\n|------|------:|\n| Heron | 2 |\n| Swan | 5 |\n\n[^heron]: Seen at dawn.\n";

class PelorinAppMarkdownTest : public PelorinAppProjectTest {
  protected:
    void setOptions(const std::string& relative, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"files", "set", path(relative), "--action", "compile",
                                           "htmlMinifierStyle=0", "shouldRunCacheBuster=0"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        CommandResult r = cli(arguments, project_);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    }
    // pandoc run by hand in the project folder; gives what it printed.
    std::string pandoc(std::vector<std::string> arguments) {
        ToolRunner::Request request;
        request.executablePath = "/usr/bin/pandoc";
        request.arguments = std::move(arguments);
        request.workingDirectory = project_.string();
        request.environment = {{"PATH", "/usr/bin:/bin"}, {"HOME", (root_ / "home").string()}};
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
        return result.standardOutput;
    }
    // The ids of the processes whose parent is `parent` and whose name is
    // `name`.
    static std::vector<int> children(int parent, const std::string& name) {
        std::vector<int> found;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = readFile(entry.path() / "stat");
            const auto open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
            std::istringstream rest(stat.substr(close + 2));
            std::string state;
            int ppid = 0;
            rest >> state >> ppid;
            if (ppid == parent && state != "Z" && stat.substr(open + 1, close - open - 1) == name)
                found.push_back(std::stoi(pid));
        }
        return found;
    }
};

TEST_F(PelorinAppMarkdownTest, MetadataFootnotesAndTablesRenderAsPandocRendersThemByHand) {
    put("notes.md", kNotes);
    startWithProject();
    const std::string output = outputOf("/notes.md");
    ASSERT_FALSE(output.empty());
    struct Case {
        std::vector<std::string> settings;
        std::vector<std::string> byHand;
    };
    const std::vector<Case> cases{
        {{"outputStyle=0", "enableFootnotes=1", "parseMetadata=1", "enableLabels=1"},
         {"--from=markdown_mmd", "--to=html5", "--standalone"}},
        {{"outputStyle=1", "enableFootnotes=1", "parseMetadata=1", "enableLabels=1", "enableSmartQuotes=1"},
         {"--from=markdown_mmd+smart", "--to=html5"}},
        // Nothing chosen: no footnotes, labels or metadata; the page is
        // titled after the file.
        {{"outputStyle=0"},
         {"--from=markdown_mmd-footnotes-auto_identifiers-mmd_header_identifiers-implicit_header_references"
          "-mmd_title_block",
          "--to=html5", "--standalone", "--metadata=pagetitle:notes"}},
        {{"useCompatibilityMode=1", "enableFootnotes=1"}, {"--from=markdown_strict", "--to=html5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.settings));
        fs::remove(output);
        std::vector<std::string> settings{"outputFormat=5",  "outputStyle=0",       "enableFootnotes=0",
                                          "parseMetadata=0", "enableLabels=0",      "enableSmartQuotes=0",
                                          "criticStyle=0",   "useCompatibilityMode=0"};
        settings.insert(settings.end(), c.settings.begin(), c.settings.end());
        setOptions("notes.md", settings);
        const json report = process("notes.md");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        EXPECT_EQ(report["warningCount"], 0) << report.dump();
        std::vector<std::string> byHand = c.byHand;
        byHand.push_back("notes.md");
        EXPECT_EQ(readFile(output), pandoc(byHand));
    }

    // With metadata and footnotes on, each of them shows.
    setOptions("notes.md", {"outputFormat=5", "outputStyle=0", "enableFootnotes=1", "parseMetadata=1",
                            "enableLabels=1", "useCompatibilityMode=0"});
    ASSERT_EQ(process("notes.md")["errorCount"], 0);
    const std::string html = readFile(output);
    EXPECT_NE(html.find("<title>Field Notes</title>"), std::string::npos) << html;
    EXPECT_NE(html.find("content=\"Ann Example\""), std::string::npos) << html;
    EXPECT_NE(html.find("<table>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>Heron</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("class=\"footnote-ref\""), std::string::npos) << html;
    EXPECT_NE(html.find("Seen at dawn."), std::string::npos) << html;
}

TEST_F(PelorinAppMarkdownTest, CriticMarkupIsAcceptedOrRejectedBeforeRendering) {
    put("edit.md", "The {++quick ++}fox {--slowly --}ran {~~home~>away~~}.{>>a comment<<}\n");
    startWithProject();
    const std::string output = outputOf("/edit.md");
    for (const auto& [style, text] : std::vector<std::pair<std::string, std::string>>{
             {"criticStyle=1", "<p>The quick fox ran away.</p>\n"},
             {"criticStyle=2", "<p>The fox slowly ran home.</p>\n"}}) {
        SCOPED_TRACE(style);
        setOptions("edit.md", {"outputFormat=5", "outputStyle=1", style});
        ASSERT_EQ(process("edit.md")["errorCount"], 0);
        EXPECT_EQ(readFile(output), text);
    }
}

TEST_F(PelorinAppMarkdownTest, EpubOpenDocumentAndTextPackOutputsAreZipFilesThatReadBack) {
    // Without the kernel's Landlock rules pandoc runs with its own sandbox,
    // in which Debian's pandoc cannot write books or documents.
    if (!ReadSandbox::available()) GTEST_SKIP() << "the kernel keeps no Landlock rules";
    put("notes.md", kNotes);
    startWithProject();
    struct Case {
        std::string format;
        std::string pandocReader;  // empty: not a pandoc format
    };
    for (const Case& c : std::vector<Case>{{"outputFormat=14", "epub"}, {"outputFormat=11", "odt"},
                                           {"outputFormat=13", ""}}) {
        SCOPED_TRACE(c.format);
        setOptions("notes.md", {c.format, "outputStyle=0", "enableFootnotes=1", "parseMetadata=1",
                                "enableLabels=1", "useCompatibilityMode=0"});
        const std::string output = outputOf("/notes.md");
        ASSERT_FALSE(output.empty());
        const json report = process("notes.md");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        const std::string bytes = readFile(output);
        ASSERT_GE(bytes.size(), 22u);
        EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
        EXPECT_NE(bytes.find(std::string("PK\x05\x06", 4)), std::string::npos);
        if (c.pandocReader.empty()) {
            EXPECT_NE(bytes.find("notes.textbundle/text.md"), std::string::npos);
            EXPECT_NE(bytes.find("notes.textbundle/info.json"), std::string::npos);
            EXPECT_NE(bytes.find(kNotes), std::string::npos);
            continue;
        }
        const std::string text = pandoc({"--from=" + c.pandocReader, "--to=plain", output});
        EXPECT_NE(text.find("Birds"), std::string::npos) << text;
        EXPECT_NE(text.find("Seen at dawn."), std::string::npos) << text;
        EXPECT_NE(text.find("Swan"), std::string::npos) << text;
    }
}

// The output's name follows the format set through the client, to the
// format's extension and back to HTML, and the build writes it there.
TEST_F(PelorinAppMarkdownTest, TheOutputsExtensionFollowsTheFormatSetThroughTheClient) {
    put("book.md", kNotes);
    startWithProject();
    struct Case {
        const char* format;
        const char* output;  // relative to the project
    } cases[] = {{"outputFormat=14", "book.epub"},
                 {"outputFormat=2", "book.tex"},
                 {"outputFormat=12", "book.textbundle"},
                 {"outputFormat=0", "book.html"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const CommandResult set =
            cli({"files", "set", path("book.md"), "--action", "compile", c.format}, project_);
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        EXPECT_EQ(set.reply()["result"]["file"]["outputPath"], path(c.output)) << set.out;
        EXPECT_EQ(outputOf("/book.md"), path(c.output));
        const json report = process("book.md");
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        EXPECT_TRUE(fs::exists(project_ / c.output));
        // The HTML case comes last: nothing wrote an HTML file before it.
        if (std::string(c.output) != "book.html") {
            EXPECT_FALSE(fs::exists(project_ / "book.html"));
        }
    }
    EXPECT_NE(readFile(project_ / "book.html").find("<html"), std::string::npos);

    // The language's format, applied to the project's existing files too.
    const CommandResult language =
        cli({"settings", "set", "--language", "markdown", "outputFormat=11"}, project_);
    ASSERT_EQ(language.exitCode, 0) << language.out << language.err;
    EXPECT_EQ(outputOf("/book.md"), path("book.odt"));
}

TEST_F(PelorinAppMarkdownTest, KillingTheServiceDuringABuildFailsThatFileAndTheNextFileBuilds) {
    // Long enough for pandoc to still be at work when the service is killed.
    std::string big;
    for (int i = 0; i < 12000; ++i)
        big += "Paragraph *" + std::to_string(i) + "* with **bold** and `code`.\n\n- item\n    - nested\n";
    put("big.md", big);
    put("small.md", "# Small\n\nDone.\n");
    startWithProject();
    setOptions("big.md", {"outputFormat=5", "outputStyle=1"});
    setOptions("small.md", {"outputFormat=5", "outputStyle=1"});
    const std::string smallOutput = outputOf("/small.md");

    auto processing = std::async(std::launch::async, [&] { return cli({"process", path("big.md")}, project_); });
    // The application starts its service for the file, which starts pandoc.
    std::vector<int> services;
    testing::eventually(
        [&] {
            services = children(app_->pid(), "pelorin-markdow");
            return services.size() == 1 && !children(services[0], "pandoc").empty();
        },
        testing::eventuallyDeadline, std::chrono::milliseconds(10));
    ASSERT_EQ(services.size(), 1u);
    ASSERT_FALSE(children(services[0], "pandoc").empty());
    ASSERT_EQ(::kill(services[0], SIGKILL), 0);

    const CommandResult processed = processing.get();
    const json report = processed.reply()["result"];
    EXPECT_GE(report["errorCount"].get<int>(), 1) << processed.out;
    ASSERT_GE(report["problems"].size(), 1u) << processed.out;
    EXPECT_EQ(report["problems"][0]["message"],
              "The Markdown compiler encountered a fatal error while processing this file. Make sure the file is "
              "not malformed.");

    // A new service renders the next file.
    const json next = process("small.md");
    EXPECT_EQ(next["errorCount"], 0) << next.dump();
    EXPECT_EQ(readFile(smallOutput), "<h1 id=\"small\">Small</h1>\n<p>Done.</p>\n");
    const std::vector<int> now = children(app_->pid(), "pelorin-markdow");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], services[0]);
}

// A cloned project's page may name any file on this computer: the built
// page takes in only files that lie inside the project.
TEST_F(PelorinAppMarkdownTest, TransclusionTakesInOnlyFilesInsideTheProject) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.md") << "OUTSIDE-SECRET";
    put("parts/inner.md", "INNER-TEXT");
    put("page.md", "A {{parts/inner.md}} B {{" + (outside / "secret.md").string() +
                       "}} C {{/proc/self/environ}} D {{../outside/secret.md}}\n");
    startWithProject();
    const std::string output = outputOf("/page.md");
    setOptions("page.md", {"outputFormat=5", "outputStyle=1"});
    const json report = process("page.md");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    const std::string html = readFile(output);
    EXPECT_NE(html.find("INNER-TEXT"), std::string::npos) << html;
    EXPECT_EQ(html.find("OUTSIDE-SECRET"), std::string::npos) << html;
    EXPECT_EQ(html.find("PATH="), std::string::npos) << html;
}

// A stranger's text built as a book shows its own pictures; one it names
// outside the project, by absolute path, by ".." or through a link, is not
// taken into the book.
TEST_F(PelorinAppMarkdownTest, ABookTakesInOnlyThePicturesOfTheProject) {
    // Without the kernel's Landlock rules pandoc runs with its own sandbox,
    // in which Debian's pandoc cannot write books or documents.
    if (!ReadSandbox::available()) GTEST_SKIP() << "the kernel keeps no Landlock rules";
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.png") << "OUTSIDE-PICTURE";
    put("pics/in.png", "INSIDE-PICTURE");
    fs::create_symlink(outside / "secret.png", project_ / "pics/link.png");
    put("book.md", "Title: Book\n\n# One\n\n![in](pics/in.png)\n\n![abs](" +
                       (outside / "secret.png").string() +
                       ")\n\n![up](../outside/secret.png)\n\n![link](pics/link.png)\n");
    startWithProject();
    setOptions("book.md", {"outputFormat=14", "outputStyle=0", "useCompatibilityMode=0"});
    const std::string output = outputOf("/book.md");
    ASSERT_FALSE(output.empty());
    const json report = process("book.md");
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    // The names of the pictures in the book (each in a local header and in
    // the central directory).
    const std::string bytes = readFile(output);
    std::set<std::string> pictures;
    const std::string prefix = "EPUB/media/";
    for (auto at = bytes.find(prefix); at != std::string::npos; at = bytes.find(prefix, at + 1)) {
        const auto end = bytes.find(".png", at);
        if (end != std::string::npos && end - at < 32) pictures.insert(bytes.substr(at, end - at));
    }
    EXPECT_EQ(pictures.size(), 1u) << report.dump();
}

// The Markdown service holds the socket it was handed and none of the
// application's (the preview's, the refresh server's, the agent socket or a
// connection), and pandoc, which the service starts, holds neither theirs.
TEST_F(PelorinAppMarkdownTest, TheServiceAndPandocHoldNoneOfTheApplicationsSockets) {
    // Long enough for pandoc to be seen at work.
    std::string big;
    for (int i = 0; i < 12000; ++i) big += "Paragraph *" + std::to_string(i) + "* with **bold**.\n\n";
    put("big.md", big);
    startWithProject();
    setOptions("big.md", {"outputFormat=5", "outputStyle=1"});
    const pid_t app = app_->pid();
    std::set<std::string> appSockets = testing::socketsOf(app);
    ASSERT_FALSE(appSockets.empty());

    auto processing = std::async(std::launch::async, [&] { return cli({"process", path("big.md")}, project_); });
    std::vector<pid_t> services, pandocs;
    std::set<std::string> pandocSockets;
    std::size_t pandocDescriptors = 0;
    // Looked for often: pandoc is at work for a short while only.
    testing::eventually(
        [&] {
            services = testing::childrenOf(app, "pelorin-markdown");
            pandocs = services.size() == 1 ? testing::childrenOf(services[0], "pandoc") : std::vector<pid_t>{};
            if (pandocs.size() == 1) pandocSockets = testing::socketsOf(pandocs[0], &pandocDescriptors);
            return pandocDescriptors != 0;
        },
        testing::eventuallyDeadline, std::chrono::milliseconds(1));
    ASSERT_GT(pandocDescriptors, 0u) << "pandoc was not seen at work";
    // The connection of the request under way among them.
    appSockets.merge(testing::socketsOf(app));
    const std::set<std::string> serviceSockets = testing::socketsOf(services[0]);
    for (const std::string& socket : pandocSockets) {
        EXPECT_EQ(appSockets.count(socket), 0u) << "pandoc holds the application's " << socket;
        EXPECT_EQ(serviceSockets.count(socket), 0u) << "pandoc holds the service's " << socket;
    }
    const CommandResult processed = processing.get();
    EXPECT_EQ(processed.reply()["result"]["errorCount"], 0) << processed.out;

    // Once the file is built, the idle service holds its own socket alone.
    ASSERT_EQ(testing::childrenOf(app, "pelorin-markdown"), services);
    std::size_t descriptors = 0;
    const std::set<std::string> idle = testing::socketsOf(services[0], &descriptors);
    EXPECT_EQ(idle.size(), 1u);
    for (const std::string& socket : idle)
        EXPECT_EQ(appSockets.count(socket), 0u) << "the service holds the application's " << socket;
    EXPECT_EQ(descriptors, 4u) << "the standard streams and the service's socket";
}

}  // namespace
}  // namespace pelorin
