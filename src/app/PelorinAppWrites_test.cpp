// Black-box tests of how builds write their outputs: the real application
// with a temporary HOME on a project as it could arrive from elsewhere (its
// configuration file naming places, symbolic links among its files), driven
// with the real client; and what a killed application leaves behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/testing/PelorinAppFixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace pelorin {
namespace {

class PelorinAppWritesTest : public PelorinAppProjectTest {
  protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        outside_ = root_ / "outside";
        fs::create_directories(outside_ / "linked");
    }
    // Every file below the folder outside the project, with its contents.
    std::map<std::string, std::string> outsideFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(outside_))
            if (entry.is_regular_file()) files[entry.path().string()] = readFile(entry.path());
        return files;
    }
    struct SwapCase {
        const char* file;
        std::function<std::string(int)> text;
        std::vector<std::string> options = {};  // the file's options, set before the saves
    };
    // Saves each case's file `saves` times (every 150 ms, or, with
    // `waitForEachBuild`, each time once the last save is built) while its
    // output folder and a link leading out trade places; nothing may land
    // outside, and each file's output is inside at the end.
    void savesWhileTheOutputFolderIsSwappedForALink(const std::vector<SwapCase>& cases, int saves = 100,
                                                    bool waitForEachBuild = false);
    // The hidden staged files in the project's folders.
    std::vector<std::string> stagedFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(project_))
            if (entry.path().filename().string().find(".pelorin-tmp") != std::string::npos)
                found.push_back(entry.path().string());
        return found;
    }
    // The chain's output after a mended save: the new text, naming its own
    // map, which names the output and its sources, not a staged file; and
    // nothing left staged.
    void expectWholeOutputWithItsMap(const fs::path& output) const {
        EXPECT_THAT(readFile(output), HasSubstr("blue"));
        EXPECT_THAT(readFile(output), HasSubstr("sourceMappingURL=a.css.map"));
        const json map = json::parse(readFile(output.string() + ".map"), nullptr, false);
        EXPECT_EQ(map["file"], "a.css") << map.dump();
        EXPECT_THAT(map["sources"].dump(), Not(HasSubstr("pelorin-tmp"))) << map.dump();
        EXPECT_THAT(stagedFiles(), ::testing::IsEmpty());
    }
    fs::path outside_;
};

// A project's configuration file and links may name any place; a build
// writes only inside the project, and never through a link, whichever step
// writes the output.
TEST_F(PelorinAppWritesTest, NoStepWritesOutsideTheProjectThroughItsConfigurationOrItsLinks) {
    const fs::path bashrc = root_ / "home/.bashrc";
    std::ofstream(bashrc) << "the user's shell setup\n";
    for (const char* name : {"victim.js", "victim.css", "victim.txt", "victim-ts.js"})
        std::ofstream(outside_ / name) << "the user's " << name << "\n";

    struct Case {
        const char* file;
        const char* text;
        const char* link;    // a link the project holds, relative to it, or ""
        const char* target;  // where the link leads, below the outside folder
        const char* reason;  // what the report says, when the file is refused
    };
    const std::vector<Case> cases = {
        // Its configuration entry names "~/.bashrc" as its copy's place.
        {"notes.txt", "notes\n", "", "", ""},
        // Its configuration entry names "/out/c.css"; "out" leads outside.
        {"styles/c.styl", "body\n  color red\n", "out", "linked", "leads out of the project"},
        // Its configuration entry copies it to "/out/e.txt".
        {"assets/e.txt", "asset\n", "", "", "leads out of the project"},
        // A link at the output's own name.
        {"scripts/j.coffee", "square = (x) -> x * x\n", "scripts/j.js", "victim.js", "a symbolic link stands"},
        {"ts/k.ts", "export const k: number = 1;\n", "ts/k.js", "victim-ts.js", "a symbolic link stands"},
        {"styles/d.scss", "body { color: red; }\n", "styles/d.css", "victim.css", "a symbolic link stands"},
        {"pages/f.txt", "page\n", "pages/f-copy.txt", "victim.txt", "a symbolic link stands"},
    };
    for (const Case& c : cases) {
        put(c.file, c.text);
        if (*c.link) fs::create_symlink(outside_ / c.target, project_ / c.link);
    }
    const json config = {
        {"settingsFileVersion", "3"},
        {"creatorBuild", "34000"},
        {"files",
         {{"/notes.txt", {{"oA", 2}, {"oAP", "~/.bashrc"}, {"oF", 6}}},
          {"/styles/c.styl", {{"ft", 8}, {"oA", 0}, {"oAP", "/out/c.css"}, {"oF", 3}}},
          {"/assets/e.txt", {{"oA", 2}, {"oAP", "/out/e.txt"}, {"oF", 3}}},
          {"/pages/f.txt", {{"oA", 2}, {"oAP", "/pages/f-copy.txt"}, {"oF", 3}}}}}};
    std::ofstream(project_ / "config.pelorin3") << config.dump(2);
    const std::map<std::string, std::string> before = outsideFiles();
    startWithProject();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const json report = process(c.file);
        if (!*c.reason) continue;
        EXPECT_EQ(report["errorCount"], 1) << report.dump();
        EXPECT_THAT(report["problems"].dump(), HasSubstr(c.reason));
    }
    EXPECT_EQ(readFile(bashrc), "the user's shell setup\n");
    EXPECT_EQ(outsideFiles(), before);
    EXPECT_TRUE(fs::is_empty(outside_ / "linked"));
    for (const Case& c : cases) {
        if (*c.link) {
            EXPECT_TRUE(fs::is_symlink(project_ / c.link)) << c.link;
        }
    }
}

// A stylesheet is compiled and then post-processed: when the second step
// fails, the output keeps what the last whole run made rather than the
// compiler's half, and nothing staged stays behind.
TEST_F(PelorinAppWritesTest, AChainThatFailsHalfwayLeavesTheLastWholeOutput) {
    put("styles/a.scss", "body { display: flex; color: red; }\n");
    startWithProject();
    EXPECT_EQ(process("styles/a.scss")["errorCount"], 0);
    const fs::path output = outputOf("/styles/a.scss");
    const std::string good = readFile(output);
    ASSERT_THAT(good, HasSubstr("red"));

    put("postcss.config.js", "throw new Error('broken on purpose');\n");
    put("styles/a.scss", "body { display: flex; color: blue; }\n");
    // The save itself is built and fails; waited out, then asked for again.
    cli({"wait", "--timeout", "60"}, project_);
    CommandResult processed = cli({"process", "--run-project-code", path("styles/a.scss")}, project_);
    const json report = processed.reply()["result"];
    EXPECT_EQ(report["errorCount"], 1) << report.dump();
    EXPECT_THAT(report["problems"].dump(), HasSubstr("broken on purpose"));
    EXPECT_EQ(readFile(output), good);
    EXPECT_THAT(stagedFiles(), ::testing::IsEmpty());

    // Whole again, the chain's output names its own map and sources.
    fs::remove(project_ / "postcss.config.js");
    cli({"wait", "--timeout", "60"}, project_);
    EXPECT_EQ(process("styles/a.scss")["errorCount"], 0);
    expectWholeOutputWithItsMap(output);
}

// The compiler writes the chain's staged output itself; when it fails, the
// output and its map keep the last whole run's, and a save mended after it
// is built whole again (its map naming the output, not the staged file).
TEST_F(PelorinAppWritesTest, ACompilerErrorAtTheStartOfAChainLeavesTheLastWholeOutputAndItsMap) {
    put("styles/a.scss", "@use 'b';\nbody { display: flex; color: red; }\n");
    put("styles/_b.scss", "p { user-select: none; }\n");
    startWithProject();
    ASSERT_EQ(process("styles/a.scss")["errorCount"], 0);
    const fs::path output = outputOf("/styles/a.scss");
    const std::string good = readFile(output);
    const std::string goodMap = readFile(output.string() + ".map");
    ASSERT_THAT(good, HasSubstr("-webkit-user-select"));
    ASSERT_THAT(goodMap, HasSubstr("_b.scss"));

    put("styles/a.scss", "@use 'b';\nbody { display: flex; color: ; }\n");
    cli({"wait", "--timeout", "60"}, project_);
    const json report = process("styles/a.scss");
    EXPECT_EQ(report["errorCount"], 1) << report.dump();
    EXPECT_EQ(readFile(output), good);
    EXPECT_EQ(readFile(output.string() + ".map"), goodMap);
    EXPECT_THAT(stagedFiles(), ::testing::IsEmpty());

    put("styles/a.scss", "@use 'b';\nbody { display: flex; color: blue; }\n");
    cli({"wait", "--timeout", "60"}, project_);
    EXPECT_EQ(process("styles/a.scss")["errorCount"], 0);
    expectWholeOutputWithItsMap(output);
    EXPECT_THAT(readFile(output.string() + ".map"), HasSubstr("_b.scss"));
}

// The folder of a stylesheet's output renamed and a link leading out of the
// project put at its name, every millisecond, while the stylesheet is saved
// again and again and built (with its map, through its chain): the outputs
// land in the folder the build opened or nowhere, and nothing is written
// through the link.
TEST_F(PelorinAppWritesTest, AnOutputFolderSwappedForALinkDuringSavesGetsNothingWrittenThroughIt) {
    put("styles/r.scss", "body { display: flex; color: red; }\n");
    fs::create_directories(project_ / "out");
    startWithProject();
    CommandResult set =
        cli({"files", "set", path("styles/r.scss"), "--action", "compile", "--output-folder", path("out")},
            project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    ASSERT_EQ(process("styles/r.scss")["errorCount"], 0);
    ASSERT_TRUE(fs::exists(project_ / "out/r.css.map"));
    const fs::path out = project_ / "out";
    const fs::path moved = project_ / "out-real";
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) {
            std::error_code ignored;
            fs::rename(out, moved, ignored);
            fs::create_directory_symlink(outside_ / "linked", out, ignored);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            fs::remove(out, ignored);
            fs::rename(moved, out, ignored);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 120; ++i) {
        put("styles/r.scss", "body { display: flex; color: #" + std::to_string(100 + i) + "; }\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    done = true;
    swapper.join();
    cli({"wait", "--timeout", "60"}, project_);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(out)));
    EXPECT_THAT(outsideFiles(), ::testing::IsEmpty());
    EXPECT_TRUE(fs::is_empty(outside_ / "linked"));
}

void PelorinAppWritesTest::savesWhileTheOutputFolderIsSwappedForALink(const std::vector<SwapCase>& cases,
                                                                      int saves, bool waitForEachBuild) {
    for (const SwapCase& c : cases) put(c.file, c.text(0));
    fs::create_directories(project_ / "out");
    startWithProject();
    for (const SwapCase& c : cases) {
        if (!c.options.empty()) setOptions(c.file, c.options);
        CommandResult set = cli(
            {"files", "set", path(c.file), "--action", "compile", "--output-folder", path("out")}, project_);
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    }
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    // The folder and a link leading out trade places in one step, so that
    // one of them always stands at the folder's name.
    const fs::path out = project_ / "out";
    const fs::path link = project_ / "out-link";
    fs::create_directory_symlink(outside_ / "linked", link);
    std::atomic<bool> done{false};
    std::thread swapper([&] {
        while (!done) {
            ::syscall(SYS_renameat2, AT_FDCWD, out.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (fs::is_symlink(out))
            ::syscall(SYS_renameat2, AT_FDCWD, out.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    for (int i = 1; i <= saves; ++i) {
        for (const SwapCase& c : cases) put(c.file, c.text(i));
        if (waitForEachBuild)
            cli({"wait", "--timeout", "60"}, project_);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    done = true;
    swapper.join();
    cli({"wait", "--timeout", "60"}, project_);
    std::vector<std::string> landed;
    for (const auto& [file, text] : outsideFiles()) landed.push_back(fs::path(file).filename().string());
    EXPECT_THAT(landed, ::testing::IsEmpty());
    // The builds wrote into the folder.
    for (const SwapCase& c : cases) process(c.file);
    std::string built;
    for (const auto& entry : fs::directory_iterator(out)) built += " " + entry.path().filename().string();
    for (const SwapCase& c : cases)
        EXPECT_THAT(built, HasSubstr(" " + fs::path(c.file).stem().string() + "."));
}

// The same swapping under the outputs of the steps that write in their own
// way: a Kit page, a Markdown page (written by the Markdown service) and a
// stylesheet compiled by a warm Dart Sass. None lands behind the link.
TEST_F(PelorinAppWritesTest, KitMarkdownAndSassOutputsInAFolderSwappedForALinkStayInside) {
    savesWhileTheOutputFolderIsSwappedForALink({
        {"src/k.kit", [](int i) { return "<p>page " + std::to_string(i) + "</p>\n"; }},
        {"src/m.md", [](int i) { return "# Page " + std::to_string(i) + "\n"; }},
        {"src/s.scss", [](int i) { return ".s { width: " + std::to_string(i) + "px; }\n"; }},
    });
}

// The tools that write their outputs by the paths they are given (Less,
// Stylus, CoffeeScript, Haml, the node scripts of Pug, Babel and Rollup, and
// Dart Sass on the command line: no tool runs warm here) are kept to the folder
// opened for them while it and a link trade places. They start slower than
// a save comes, so each save is built before the next: every run comes to
// its writes.
TEST_F(PelorinAppWritesTest, OutputsOfToolsWritingByPathInAFolderSwappedForALinkStayInside) {
    env_["PELORIN_WARM_TOOLS"] = "0";
    const std::vector<std::string> babel = {"transpilerStyle=1", "minifierStyle=0", "sourceMapStyle=0",
                                            "bundleFormat=0", "syntaxCheckerStyle=0"};
    const std::vector<std::string> rollup = {"bundleFormat=6", "transpilerStyle=0", "minifierStyle=0",
                                             "sourceMapStyle=0", "syntaxCheckerStyle=0"};
    const auto number = [](int i) { return std::to_string(i); };
    savesWhileTheOutputFolderIsSwappedForALink(
        {
            {"src/l.less", [&](int i) { return "@w: " + number(i) + "px;\n.l { width: @w; }\n"; }},
            {"src/t.styl", [&](int i) { return ".t\n  width " + number(i) + "px\n"; }},
            {"src/c.coffee", [&](int i) { return "square = (x) -> x * " + number(i) + "\n"; }},
            {"src/p.pug", [&](int i) { return "p Page " + number(i) + "\n"; }},
            {"src/b.js", [&](int i) { return "const b = () => " + number(i) + ";\nb();\n"; }, babel},
            {"src/r.js", [&](int i) { return "export const r = () => " + number(i) + ";\n"; }, rollup},
            {"src/w.scss", [&](int i) { return ".w { width: " + number(i) + "px; }\n"; }},
            {"src/h.haml", [&](int i) { return "%p Page " + number(i) + "\n"; }},
        },
        20, true);
}

// What an application killed while writing left beside the outputs is
// removed when it starts again: only files of that shape whose writer is
// gone, and only in projects.
TEST_F(PelorinAppWritesTest, StagedFilesOfAKilledApplicationAreRemovedAtTheNextStart) {
    put("styles/a.scss", "body { color: red; }\n");
    startWithProject();
    const int killed = app_->pid();
    ASSERT_GT(killed, 0);
    stop(SIGKILL);

    const std::string pid = std::to_string(killed);
    struct Entry {
        std::string path;
        bool stays;
    };
    const std::vector<Entry> entries = {
        {"styles/.a.css." + pid + "-0.pelorin-tmp.css", false},
        {"styles/.a.css." + pid + "-0.pelorin-tmp.css.map", false},
        {"styles/.a.css." + pid + "-7.pelorin-tmp", false},
        {"deep/er/.page.html." + pid + "-3.pelorin-tmp.html", false},
        {"scripts/.app.min.js.tmp-k1ll3dwr1t", false},  // an atomic write's
        {"scripts/app.min.js.tmp-k1ll3dwr1t", true},
        {"styles/.a.css." + std::to_string(::getpid()) + "-0.pelorin-tmp", true},  // a running writer's
        {"styles/.a.css." + pid + "-0.css", true},                                // not our shape
        {"styles/a.css." + pid + "-0.pelorin-tmp", true},                         // not hidden
        {"styles/.a.css.pelorin-tmp", true},
        {"node_modules/x/.i.js." + pid + "-0.pelorin-tmp", true},  // not searched
    };
    for (const Entry& e : entries) put(e.path, "x");
    const fs::path beside = root_ / ("outside/.b.css." + pid + "-0.pelorin-tmp");
    std::ofstream(beside) << "not in a project";

    start();
    waitForReply({"log"}, [](const json& j) {
        return j["result"]["entries"].dump().find("Interrupted Writes Cleaned Up") != std::string::npos;
    });
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(project_ / e.path), e.stays) << e.path;
    EXPECT_TRUE(fs::exists(beside));
}

}  // namespace
}  // namespace pelorin
