// Black-box tests of building: the real application with a temporary HOME,
// a project made for each test, and the real client. Only steps that need
// no outside tool are used (JSON, copying, scripts set to be copied as they
// are), with files whose imports the indexer scans.
#include <gmock/gmock.h>
#include "app/testing/PelorinAppFixture.h"
#include "platform/Hash.h"

#include <chrono>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/testing/FakeNotificationBus.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

class PelorinAppBuildTest : public PelorinAppProjectTest {
protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        fs::create_directories(project_ / "data");
        fs::create_directories(project_ / "js");
        fs::create_directories(project_ / "css");
    }

    std::string in(const std::string& relative) { return readFile(project_ / relative); }

    CommandResult run(const std::vector<std::string>& arguments) {
        CommandResult r = cli(arguments, project_);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r;
    }
    json entriesAfter(std::uint64_t cursor) {
        return cli({"log", "--since", std::to_string(cursor)}, project_).reply()["result"]["entries"];
    }
    std::uint64_t newestCursor() {
        return cli({"log"}, project_).reply()["result"]["newestCursor"].get<std::uint64_t>();
    }
    // Waits until the log after `cursor` holds an entry for which `match`
    // holds; gives that entry.
    json waitForEntry(std::uint64_t cursor, const std::function<bool(const json&)>& match) {
        json found;
        if (testing::eventually(
                [&] {
                    for (const json& e : entriesAfter(cursor))
                        if (match(e)) {
                            found = e;
                            return true;
                        }
                    return false;
                },
                testing::eventuallyDeadline, std::chrono::milliseconds(100)))
            return found;
        ADD_FAILURE() << "no matching entry after " << cursor << ": " << entriesAfter(cursor).dump();
        return {};
    }
    static std::function<bool(const json&)> resultFor(const std::string& inputPath) {
        return [inputPath](const json& e) {
            return e["kind"] == "fileProcessed" && e["inputPath"] == inputPath;
        };
    }

};

TEST_F(PelorinAppBuildTest, ProcessWritesTheMinifiedJSONAndCopiesAFileSetToCopy) {
    put("data/items.json", "{\n  \"b\": 1,\n  \"a\": [1, 2, \"x/y\"]\n}\n");
    put("notes.txt", "keep me\n");
    startWithProject();
    run({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"});
    run({"files", "set", path("notes.txt"), "--action", "copy", "--output-folder", path("out")});

    CommandResult processed = run({"process", path("data/items.json"), path("notes.txt")});
    const json report = processed.reply()["result"];
    EXPECT_EQ(report["timedOut"], false);
    EXPECT_EQ(report["errorCount"], 0) << report.dump();
    EXPECT_EQ(report["compiledFileCount"], 2) << report.dump();
    EXPECT_EQ(readFile(outputOf("/data/items.json")), R"({"b":1,"a":[1,2,"x\/y"]})");
    EXPECT_EQ(readFile(project_ / "out/notes.txt"), "keep me\n");
    EXPECT_EQ(in("data/items.json"), "{\n  \"b\": 1,\n  \"a\": [1, 2, \"x/y\"]\n}\n")
        << "the source is not touched";
}

// Numbers reach the output with the digits they were written with, also
// where no machine number holds them.
TEST_F(PelorinAppBuildTest, JSONNumbersKeepTheirDigitsInBothStyles) {
    put("data/numbers.json",
        "{\"id\": 12345678901234567890123, \"ratio\": 0.1000000000000000055511151231257827, \"n\": -1.50}");
    startWithProject();
    struct Case {
        const char* style;
        std::string output;
    };
    const std::vector<Case> cases{
        {"outputStyle=1", R"({"id":12345678901234567890123,"ratio":0.1000000000000000055511151231257827,"n":-1.50})"},
        {"outputStyle=0",
         "{\n  \"id\" : 12345678901234567890123,\n  \"ratio\" : 0.1000000000000000055511151231257827,\n  \"n\" : "
         "-1.50\n}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        run({"files", "set", path("data/numbers.json"), "--action", "compile", c.style});
        const json report = run({"process", path("data/numbers.json")}).reply()["result"];
        EXPECT_EQ(report["errorCount"], 0) << report.dump();
        EXPECT_EQ(readFile(outputOf("/data/numbers.json")), c.output);
    }
}

// npm reads a package's manifests by their names: saved, they are copied
// under those names beside themselves or into the build folder, never
// under the JSON step's minified name.
TEST_F(PelorinAppBuildTest, APackageManifestKeepsItsNameWhereverItIsCopied) {
    const std::vector<std::string> manifests{"package.json", "package-lock.json"};
    put("package.json", "{\n  \"name\": \"site\"\n}\n");
    put("package-lock.json", "{\n  \"name\": \"site\",\n  \"lockfileVersion\": 3\n}\n");
    startWithProject();
    for (const bool buildFolder : {false, true}) {
        SCOPED_TRACE(buildFolder ? "into the build folder" : "beside itself");
        if (buildFolder) {
            run({"settings", "set", "--values", json{{"buildFolderActive", true}, {"buildFolderName", "build"}}.dump()});
            ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        }
        const std::string folder = buildFolder ? "build/" : "";
        for (const std::string& manifest : manifests) {
            SCOPED_TRACE(manifest);
            EXPECT_TRUE(testing::eventually([&] { return outputOf("/" + manifest) == path(folder + manifest); }))
                << outputOf("/" + manifest);
            const std::string edited = "{\n  \"name\": \"site\",\n  \"version\": \"1.0." +
                                       std::to_string(buildFolder) + "\"\n}\n";
            put(manifest, edited);
            const json report = run({"process", path(manifest)}).reply()["result"];
            EXPECT_EQ(report["errorCount"], 0) << report.dump();
            EXPECT_EQ(in(folder + manifest), edited);
        }
        for (const char* stray : {"package.min.json", "package-lock.min.json", "build/package.min.json",
                                  "build/package-lock.min.json"})
            EXPECT_FALSE(fs::exists(project_ / stray)) << stray;
    }
}

TEST_F(PelorinAppBuildTest, InvalidJSONIsAnErrorAndKeepsTheLastGoodOutput) {
    put("data/items.json", "[1]");
    startWithProject();
    run({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"});
    run({"process", path("data/items.json")});
    const std::string output = outputOf("/data/items.json");
    ASSERT_EQ(readFile(output), "[1]");

    // The watcher builds the saved file as well: every result is the same.
    put("data/items.json", "[1,");
    CommandResult processed = cli({"process", path("data/items.json")}, project_);
    const json report = processed.reply()["result"];
    EXPECT_GE(report["errorCount"].get<int>(), 1) << processed.out;
    ASSERT_GE(report["problems"].size(), 1u) << processed.out;
    for (const json& problem : report["problems"])
        EXPECT_EQ(problem["message"].get<std::string>().rfind(
                      "Compiling failed because the file contains invalid JSON.", 0),
                  0u);
    EXPECT_EQ(readFile(output), "[1]");
}

TEST_F(PelorinAppBuildTest, SavingAWatchedFileRebuildsItAndTheFilesThatImportIt) {
    put("data/items.json", "{\"v\": 1}");
    put("js/lib.js", "export const x = 1;\n");
    put("js/app.js", "import \"./lib.js\";\nconsole.log(1);\n");
    startWithProject();
    run({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"});
    run({"files", "set", path("js/app.js"), "--action", "compile", "minifierStyle=0",
         "syntaxCheckerStyle=0"});
    const std::string jsonOutput = outputOf("/data/items.json");
    const std::string appOutput = outputOf("/js/app.js");

    // Saved: built with no request.
    std::uint64_t cursor = newestCursor();
    put("data/items.json", "{\"v\": 2}");
    EXPECT_TRUE(waitForFileText(jsonOutput, R"({"v":2})"));
    waitForEntry(cursor, resultFor(path("data/items.json")));

    // Saved again at once, while the first build may still run: the second
    // content wins.
    put("data/items.json", "{\"v\": 3}");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    put("data/items.json", "{\"v\": 4}");
    EXPECT_TRUE(waitForFileText(jsonOutput, R"({"v":4})")) << readFile(jsonOutput);

    // A file that nothing builds but that app.js imports: app.js is built.
    cursor = newestCursor();
    put("js/lib.js", "export const x = 2;\n");
    json entry = waitForEntry(cursor, resultFor(path("js/app.js")));
    EXPECT_EQ(entry["severity"], "success") << entry.dump();
    EXPECT_TRUE(waitForFileText(appOutput, in("js/app.js")));
    for (const json& e : entriesAfter(cursor))
        EXPECT_NE(e["inputPath"], path("js/lib.js")) << "lib.js is not built";
}

// Editors save in several steps; each way is one save, built once, also when
// the editor pauses between its steps (a slow disk, a loaded machine) and the
// watcher's batch ends in between. A save right after a build is built
// again.
TEST_F(PelorinAppBuildTest, EachEditorsWayOfSavingIsBuiltOnceAndASaveRightAfterIsBuiltAgain) {
    put("data/items.json", "{\"v\": 0}");
    put("data/mark.json", "{\"m\": 0}");
    startWithProject();
    run({"files", "set", path("data/items.json"), "--action", "compile"});
    run({"files", "set", path("data/mark.json"), "--action", "compile"});
    const std::string output = outputOf("/data/items.json");
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    const fs::path file = project_ / "data/items.json";
    auto write = [](const fs::path& at, const std::string& text, std::ios::openmode mode = std::ios::trunc) {
        std::ofstream(at, std::ios::binary | mode) << text;
    };
    // Between two steps of a save: nothing, or longer than the watcher's
    // quiet period.
    std::chrono::milliseconds pause{0};
    auto between = [&] { std::this_thread::sleep_for(pause); };
    struct Case {
        const char* way;
        std::function<void(const std::string& text)> save;
        bool oneBuildWithPauses = true;  // several writes with pauses between are several saves
    } cases[] = {
        {"a temporary file renamed over it",
         [&](const std::string& text) {
             write(project_ / "data/.items.json.swx", text);
             between();
             fs::rename(project_ / "data/.items.json.swx", file);
         }},
        {"truncated, then several writes in a row",
         [&](const std::string& text) {
             write(file, "");
             const std::size_t half = text.size() / 2;
             write(file, text.substr(0, half), std::ios::app);
             write(file, text.substr(half), std::ios::app);
         },
         false},
        {"written, then its mode set",
         [&](const std::string& text) {
             write(file, text);
             between();
             fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         }},
        {"a backup made first",
         [&](const std::string& text) {
             fs::rename(file, project_ / "data/items.json~");
             between();
             write(file, text);
             between();
             fs::remove(project_ / "data/items.json~");
         }},
        // The file's settings stay with it, not with the backup.
        {"a backup made first and kept",
         [&](const std::string& text) {
             fs::rename(file, project_ / "data/items.json~");
             between();
             write(file, text);
         }},
    };
    int value = 0;
    std::vector<std::pair<const Case*, std::chrono::milliseconds>> runs;
    for (const std::chrono::milliseconds eachPause : {0ms, 40ms})
        for (const Case& c : cases)
            if (eachPause == 0ms || c.oneBuildWithPauses) runs.emplace_back(&c, eachPause);
    for (const auto& [each, eachPause] : runs) {
        const Case& c = *each;
        pause = eachPause;
        SCOPED_TRACE(std::string(c.way) + (pause > 0ms ? ", with pauses" : ""));
        const std::uint64_t cursor = newestCursor();
        ++value;
        c.save("{\"v\": " + std::to_string(value) + "}");
        EXPECT_TRUE(waitForFileText(output, "{\"v\":" + std::to_string(value) + "}")) << readFile(output);
        // Saved after it: once this is built, every change of the save
        // before it has been acted on.
        put("data/mark.json", "{\"m\": " + std::to_string(value) + "}");
        waitForEntry(cursor, resultFor(path("data/mark.json")));
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
        int builds = 0;
        for (const json& e : entriesAfter(cursor)) builds += resultFor(path("data/items.json"))(e);
        EXPECT_EQ(builds, 1) << entriesAfter(cursor).dump();
    }

    // Saved once, and again as soon as that build is logged: both are built.
    const std::uint64_t cursor = newestCursor();
    put("data/items.json", "{\"v\": 100}");
    waitForEntry(cursor, resultFor(path("data/items.json")));
    put("data/items.json", "{\"v\": 101}");
    EXPECT_TRUE(waitForFileText(output, R"({"v":101})")) << readFile(output);
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    int builds = 0;
    for (const json& e : entriesAfter(cursor)) builds += resultFor(path("data/items.json"))(e);
    EXPECT_EQ(builds, 2) << entriesAfter(cursor).dump();
}

TEST_F(PelorinAppBuildTest, AFileSavedWhileTheProjectIsRefreshedIsBuiltOnceItEnds) {
    // Enough files that reading the folder again takes a while.
    for (int i = 0; i < 3000; ++i) put("many/f" + std::to_string(i) + ".txt", "x\n");
    put("js/lib.js", "export const x = 1;\n");
    put("js/app.js", "import \"./lib.js\";\nconsole.log(1);\n");
    startWithProject();
    run({"files", "set", path("js/app.js"), "--action", "compile", "minifierStyle=0", "syntaxCheckerStyle=0"});
    const std::string appOutput = outputOf("/js/app.js");
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    const std::uint64_t cursor = newestCursor();
    run({"refresh", "--no-wait"});
    put("js/lib.js", "export const x = 2;\n");
    ASSERT_TRUE(cli({"status"}, project_).reply()["result"]["isIndexing"].get<bool>())
        << "the save landed after the refresh; the project needs more files";
    json entry = waitForEntry(cursor, resultFor(path("js/app.js")));
    EXPECT_EQ(entry["severity"], "success") << entry.dump();
    EXPECT_TRUE(waitForFileText(appOutput, in("js/app.js")));
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    int builds = 0;
    for (const json& e : entriesAfter(cursor)) builds += resultFor(path("js/app.js"))(e);
    EXPECT_EQ(builds, 1) << entriesAfter(cursor).dump();
}

TEST_F(PelorinAppBuildTest, AnImportLoopIsReportedOnceInTheLog) {
    put("css/a.css", "@import \"b.css\";\n");
    put("css/b.css", "@import \"a.css\";\n");
    startWithProject();
    const std::uint64_t cursor = newestCursor();
    put("css/a.css", "@import \"b.css\";\np { color: red }\n");
    auto isLoop = [](const json& e) {
        return e["kind"] == "appMessage" &&
               e["message"].get<std::string>().find("infinite import loop") != std::string::npos;
    };
    json entry = waitForEntry(cursor, isLoop);
    EXPECT_EQ(entry["severity"], "error");
    EXPECT_EQ(entry["title"], "/css/a.css");
    // Whatever else the watcher reports of that save comes and goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    int loops = 0;
    for (const json& e : entriesAfter(cursor)) loops += isLoop(e) ? 1 : 0;
    EXPECT_EQ(loops, 1) << entriesAfter(cursor).dump();
}

TEST_F(PelorinAppBuildTest, SavesWhilePausedAreIgnoredAndResumingDoesNotReplayThem) {
    put("data/items.json", "[1]");
    startWithProject();
    run({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"});
    run({"process", path("data/items.json")});
    const std::string output = outputOf("/data/items.json");
    ASSERT_EQ(readFile(output), "[1]");

    run({"watch", "pause"});
    EXPECT_EQ(cli({"status"}, project_).reply()["result"]["isFileWatchingPaused"], true);
    put("data/items.json", "[2]");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(readFile(output), "[1]") << "built while paused";

    run({"watch", "resume"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(readFile(output), "[1]") << "the save while paused was replayed";

    // Watching goes on: the next save is built.
    put("data/items.json", "[3]");
    EXPECT_TRUE(waitForFileText(output, "[3]")) << readFile(output);
}

// The build of a project whose steps are: script "one", the remaining
// files, script "two" (which fails), script "three". Scripts are approved
// on this computer once the project is here (approveScripts), as the user
// would switch them on.
class PelorinAppWholeBuildTest : public PelorinAppBuildTest {
protected:
    void writeProject(bool abortOnError, const std::string& secondScript = "echo two >> order.txt; exit 3") {
        put("data/items.json", "{\"z\": 0, \"a\": 1}");
        const std::vector<std::pair<std::string, std::string>> scripts = {
            {"6A0B1C1E-0000-4000-8000-000000000001", "echo one >> order.txt"},
            {"6A0B1C1E-0000-4000-8000-000000000002", secondScript},
            {"6A0B1C1E-0000-4000-8000-000000000003", "echo three >> order.txt"},
        };
        json steps = json::array();
        auto script = [&](std::size_t i, const char* name) {
            steps.push_back({{"stepType", 2},
                             {"name", name},
                             {"uuidString", "7B0B1C1E-0000-4000-8000-00000000000" + std::to_string(i + 1)},
                             {"scriptType", 1},
                             {"scriptUUIDString", scripts[i].first},
                             {"scriptSourceString", scripts[i].second}});
        };
        script(0, "One");
        steps.push_back({{"stepType", 1},
                         {"name", "Process All Remaining Files and Folders"},
                         {"uuidString", "7B0B1C1E-0000-4000-8000-000000000009"}});
        script(1, "Two");
        script(2, "Three");
        json config = {{"settingsFileVersion", "3"},
                       {"creatorBuild", "999999"},
                       {"buildSteps", steps},
                       {"projectSettings",
                        {{"buildFolderActive", true},
                         {"abortBuildOnError", abortOnError},
                         {"cleanBuild", false},
                         {"gitIgnoreBuildFolder", false}}}};
        std::ofstream(project_ / "config.pelorin3") << config.dump(2);
    }
    void approveScripts() {
        for (int i = 1; i <= 3; ++i) {
            CommandResult on = cli({"collections", "set", "--kind", "buildSteps", "--id",
                                    "7B0B1C1E-0000-4000-8000-00000000000" + std::to_string(i), "enabled=1"},
                                   project_);
            ASSERT_EQ(on.exitCode, 0) << on.out << on.err;
        }
    }
};

TEST_F(PelorinAppWholeBuildTest, RunsStepsInOrderAndStopsAtTheFirstErrorWhenTheProjectSaysSo) {
    struct Case {
        bool abortOnError;
        std::string order;
        const char* end;
    };
    // The build's end also reaches the desktop, where there is a bus to
    // post it on.
    testing::FakeNotificationBus bus;
    if (bus.ok()) env_["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    for (const Case& c :
         {Case{true, "one\ntwo\n", "Build Aborted"}, Case{false, "one\ntwo\nthree\n", "Build Complete"}}) {
        SCOPED_TRACE(c.abortOnError ? "stops at the first error" : "goes on after an error");
        if (app_) {
            // A fresh store and project for the second case.
            stop(SIGTERM);
            fs::remove_all(project_);
            fs::remove_all(root_ / "data");
            fs::create_directories(root_ / "data");
            fs::create_directories(project_ / "data");
        }
        writeProject(c.abortOnError);
        startWithProject();
        approveScripts();
        run({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"});

        CommandResult built = cli({"build", project_.string()}, project_);
        const json report = built.reply()["result"];
        EXPECT_EQ(report["timedOut"], false) << built.out;
        EXPECT_EQ(in("order.txt"), c.order);
        EXPECT_GE(report["errorCount"].get<int>(), 1) << built.out;

        // The remaining files were built between the first and the second
        // script, and the build's end is in the log.
        std::vector<std::string> titles;
        for (const json& e : entriesAfter(report["cursorBefore"].get<std::uint64_t>()))
            titles.push_back(e["kind"] == "fileProcessed" ? "file " + e["title"].get<std::string>()
                                                          : e["title"].get<std::string>());
        auto at = [&](const std::string& title) {
            return std::find(titles.begin(), titles.end(), title) - titles.begin();
        };
        ::testing::Message all;
        for (const auto& t : titles) all << t << " | ";
        EXPECT_LT(at("Build Step \u201cOne\u201d"), at("file /data/items.json")) << all;
        EXPECT_LT(at("file /data/items.json"), at("Build Step \u201cTwo\u201d")) << all;
        EXPECT_LT(at("Build Step \u201cTwo\u201d"), at(c.end)) << all;
        EXPECT_EQ(at("Build Step \u201cThree\u201d") < static_cast<long>(titles.size()), !c.abortOnError)
            << all;
        EXPECT_TRUE(fs::exists(outputOf("/data/items.json")));

        if (!bus.ok()) continue;
        auto posted = [&]() -> std::optional<testing::FakeNotificationBus::Posted> {
            for (const auto& n : bus.posted())
                if (n.title == c.end) return n;
            return std::nullopt;
        };
        ASSERT_TRUE(testing::runLoopUntil([&] { return posted().has_value(); }, std::chrono::seconds(30)));
        const std::string projectName = "\"" + project_.filename().string() + "\"";
        if (c.abortOnError) {
            EXPECT_EQ(posted()->body, "For " + projectName);
        } else {
            EXPECT_THAT(posted()->body, ::testing::MatchesRegex("Processed [0-9]+ items? for \"proj\""));
        }
    }
}

// Switching a step's script on from the client approves it on this
// computer, so that the configuration file, when it is read again (a
// refresh, an edit by hand, the watcher noticing the file late on a busy
// machine), leaves it on.
TEST_F(PelorinAppWholeBuildTest, AStepSwitchedOnByTheClientStaysOnWhenTheConfigurationFileIsReadAgain) {
    writeProject(false);
    startWithProject();
    approveScripts();
    ASSERT_EQ(cli({"refresh", "--timeout", "30"}, project_).exitCode, 0);
    CommandResult built = cli({"build", project_.string()}, project_);
    EXPECT_EQ(in("order.txt"), "one\ntwo\nthree\n") << built.out;
}

// The project folder is not watched while a build writes into it: what
// the user edits meanwhile, after the build has built it or before, is built
// once the build is over; what the build wrote itself, and what nobody
// touched, is not built again.
TEST_F(PelorinAppWholeBuildTest, FilesEditedDuringABuildAreBuiltOnceItEnds) {
    // Script "Two" runs after the files are built and holds the build until
    // the test has edited them.
    writeProject(false,
                 "n=0; while [ ! -e go ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; "
                 "echo two >> order.txt");
    put("data/other.json", "{\"b\": 2}");
    put("js/lib.js", "export const x = 1;\n");
    put("js/app.js", "import \"./lib.js\";\nconsole.log(1);\n");
    startWithProject();
    approveScripts();
    for (const char* file : {"data/items.json", "data/other.json"})
        run({"files", "set", path(file), "--action", "compile", "outputStyle=1"});
    run({"files", "set", path("js/app.js"), "--action", "compile", "minifierStyle=0",
         "syntaxCheckerStyle=0"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    const std::uint64_t cursor = newestCursor();
    run({"build", "--no-wait", project_.string()});
    ASSERT_TRUE(testing::eventually([&] { return in("order.txt") == "one\n"; }, std::chrono::seconds(60)));
    for (const char* file : {"data/items.json", "data/other.json", "js/app.js"})
        waitForEntry(cursor, resultFor(path(file)));
    const std::string otherBuilt = in("data/other.json");
    put("data/items.json", "{\"edited\": true}");
    put("js/lib.js", "export const x = 2;\n");
    put("go", "");
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    EXPECT_EQ(in("order.txt"), "one\ntwo\nthree\n");
    EXPECT_EQ(readFile(outputOf("/data/items.json")), "{\"edited\":true}");
    EXPECT_EQ(readFile(outputOf("/js/app.js")), in("js/app.js"));
    std::map<std::string, int> builds;
    for (const json& e : entriesAfter(cursor))
        if (e["kind"] == "fileProcessed") ++builds[e["inputPath"].get<std::string>()];
    EXPECT_EQ(builds[path("data/items.json")], 2);
    EXPECT_EQ(builds[path("js/app.js")], 2);
    EXPECT_EQ(builds[path("data/other.json")], 1) << "built again though nobody edited it";
    EXPECT_EQ(in("data/other.json"), otherBuilt);
}

// A project removed in the middle of its build: the build lets go of it and
// ends as aborted, running none of its later steps (its objects are gone
// with the removal's save); added again, the project starts afresh, and what
// was edited during the old build is not built as if it had just been saved.
TEST_F(PelorinAppWholeBuildTest, AProjectRemovedDuringItsBuildEndsItAndStartsAfreshWhenAddedAgain) {
    writeProject(false,
                 "n=0; while [ ! -e go ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; "
                 "echo two >> order.txt");
    startWithProject();
    approveScripts();
    run({"files", "set", path("data/items.json"), "--action", "compile", "outputStyle=1"});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    const std::uint64_t cursor = newestCursor();
    run({"build", "--no-wait", project_.string()});
    ASSERT_TRUE(testing::eventually([&] { return in("order.txt") == "one\n"; }, std::chrono::seconds(60)));
    waitForEntry(cursor, resultFor(path("data/items.json")));
    put("data/items.json", "{\"edited\": true}");
    run({"remove", project_.string()});
    put("go", "");
    std::optional<json> aborted;
    ASSERT_TRUE(testing::eventually([&] {
        for (const json& e : entriesAfter(cursor))
            if (e["title"] == "Build Aborted") aborted = e;
        return aborted.has_value();
    }));
    EXPECT_EQ((*aborted)["projectName"], "proj");
    EXPECT_EQ(in("order.txt"), "one\ntwo\n");

    const std::uint64_t added = newestCursor();
    run({"add", project_.string()});
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    CommandResult settings = cli({"files", "settings", path("data/items.json")}, project_);
    ASSERT_NE(settings.out.find("\"outputAction\":\"compile\""), std::string::npos)
        << settings.out << settings.err;
    for (const json& e : entriesAfter(added))
        EXPECT_NE(e.value("inputPath", std::string()), path("data/items.json")) << e.dump();
    EXPECT_EQ(in("order.txt"), "one\ntwo\n");
}

TEST_F(PelorinAppBuildTest, VerbsCheckTheirRequestsAndRefuseWhatTheyCannotDoYet) {
    put("data/items.json", "[1]");
    startWithProject();
    const std::string json = path("data/items.json");
    struct Case {
        const char* name;
        std::string endpoint;
        nlohmann::json body;
        int status;
        std::string code;
        std::string message;  // the start of it
    };
    const std::vector<Case> cases = {
        {"optimize without files",
         "/v1/optimize",
         {{"paths", nlohmann::json::array()}},
         422,
         "nothingNamed",
         "No files were named, so there was nothing to do."},
        {"optimize of a JSON file",
         "/v1/optimize",
         {{"paths", {json}}},
         422,
         "wrongKindOfFile",
         "This command wants an image. These are not: " + json + "."},
        {"check of a JSON file",
         "/v1/check",
         {{"paths", {json}}},
         422,
         "wrongKindOfFile",
         "This command wants a Javascript file; for other languages"},
        {"optimize of an unknown path",
         "/v1/optimize",
         {{"paths", {path("missing.png"), json}}},
         404,
         "noFileAtPath",
         ""},
        {"uninstall naming only blanks",
         "/v1/packages",
         {{"path", project_.string()}, {"action", "uninstall"}, {"packages", {"  "}}},
         422,
         "packagesRequired",
         "Uninstalling needs the packages named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 0;
        nlohmann::json reply = curl("POST", c.endpoint, c.body.dump(), &status);
        EXPECT_EQ(status, c.status) << reply.dump();
        EXPECT_EQ(reply["error"]["code"], c.code) << reply.dump();
        EXPECT_EQ(reply["error"]["message"].get<std::string>().rfind(c.message, 0), 0u) << reply.dump();
    }
    // An image that is none: optimised with a report of the error, and left
    // as it was.
    put("img.png", "not really a png");
    ASSERT_EQ(cli({"refresh", "--timeout", "30"}, project_).exitCode, 0);
    int status = 0;
    nlohmann::json reply =
        curl("POST", "/v1/optimize", nlohmann::json{{"paths", {path("img.png")}}}.dump(), &status);
    EXPECT_EQ(status, 200) << reply.dump();
    EXPECT_EQ(reply["result"]["errorCount"], 1) << reply.dump();
    EXPECT_EQ(in("img.png"), "not really a png");
}

TEST_F(PelorinAppBuildTest, AFinishedGroupIsSummedUpInADesktopNotification) {
    testing::FakeNotificationBus bus;
    if (!bus.ok()) GTEST_SKIP() << "no D-Bus daemon on this machine";
    env_["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    put("data/items.json", "[1, 2]");
    startWithProject();
    run({"files", "set", path("data/items.json"), "--action", "compile"});
    const std::uint64_t cursor = newestCursor();
    put("data/items.json", "[1, 2, 3]");
    waitForEntry(cursor, resultFor(path("data/items.json")));

    ASSERT_TRUE(testing::runLoopUntil([&] { return !bus.posted().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(bus.posted()[0].title, "Success");
    EXPECT_THAT(bus.posted()[0].body, ::testing::HasSubstr("items.json"));
    EXPECT_THAT(bus.posted()[0].body, ::testing::StartsWith("Compiled "));
}

}  // namespace
}  // namespace pelorin
