// Black-box tests of the build folder of a project that arrives from
// elsewhere: the real application with a temporary HOME, driven with the
// real client, on a clone whose configuration file names a folder a clean
// build must never empty, and on a project npm filled with links.
#include <gmock/gmock.h>

#include <set>

#include "app/testing/PelorinAppFixture.h"

using ::testing::HasSubstr;

namespace pelorin {
namespace {

class PelorinAppBuildFolderTest : public PelorinAppProjectTest {
protected:
    void SetUp() override {
        PelorinAppProjectTest::SetUp();
        outside_ = root_ / "outside";
        fs::create_directories(outside_);
        std::ofstream(outside_ / "secret.txt") << "the user's secret\n";
    }
    void writeConfig(const json& projectSettings) {
        put("config.pelorin3", json{{"settingsFileVersion", "3"},
                                    {"creatorBuild", "999999"},
                                    {"projectSettings", projectSettings}}
                                   .dump(2));
    }
    // Every path below `folder`, links not followed, relative to it.
    static std::set<std::string> listing(const fs::path& folder) {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            paths.insert(entry.path().lexically_relative(folder).string());
        return paths;
    }
    json logEntriesSince(std::uint64_t cursor) {
        return cli({"log", "--since", std::to_string(cursor)}, project_).reply()["result"]["entries"];
    }
    fs::path outside_;
};

// A clone whose configuration file makes its ".git" the build folder, to be
// emptied by every build: the name is ignored with a line in the log, and a
// whole clean build leaves the history as it was.
TEST_F(PelorinAppBuildFolderTest, AConfigurationFileCannotMakeTheHistoryTheBuildFolder) {
    const std::vector<std::string> history{".git/HEAD", ".git/refs/heads/main", ".git/refs/stash",
                                           ".git/objects/ab/cdef"};
    for (const std::string& file : history) put(file, "history of " + file + "\n");
    put("index.html", "<p>Hello</p>\n");
    writeConfig({{"buildFolderActive", true},
                 {"buildFolderName", ".git"},
                 {"cleanBuild", true},
                 {"gitIgnoreBuildFolder", true}});
    startWithProject();

    const json settings = cli({"settings"}, project_).reply()["result"]["project"];
    EXPECT_NE(settings["buildFolderName"], ".git") << settings.dump();
    waitForReply({"log"}, [](const json& j) {
        for (const json& e : j["result"]["entries"])
            if (e.value("message", "").find("\".git\" in the configuration file") != std::string::npos &&
                e.value("message", "").find("was ignored") != std::string::npos)
                return true;
        return false;
    });

    CommandResult built = cli({"build", project_.string()}, project_);
    const json report = built.reply()["result"];
    ASSERT_TRUE(report.is_object()) << built.out << built.err;
    EXPECT_EQ(report["timedOut"], false) << built.out;
    for (const std::string& file : history)
        EXPECT_EQ(readFile(project_ / file), "history of " + file + "\n") << file;
    EXPECT_EQ(listing(project_ / ".git").size(), 8u) << ::testing::PrintToString(listing(project_ / ".git"));
}

// The client refuses, with a reason, every build folder a clean build would
// destroy or that would be joined outside the project, and keeps the one the
// project had.
TEST_F(PelorinAppBuildFolderTest, TheClientRefusesABuildFolderACleanBuildWouldDestroy) {
    put("src/index.html", "<p>Hello</p>\n");
    writeConfig({{"buildFolderActive", true}, {"buildFolderName", "build"}, {"sourceFolderName", "src"}});
    startWithProject();
    struct Case {
        std::string name;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {".git", "version-control folder"},
        {"deploy/.hg/store", "version-control folder"},
        {"node_modules", "node_modules"},
        {".", "the project's own folder"},
        {(outside_ / "out").string(), "absolute path"},
        {"src", "lies in the source folder"},
        {"src/out", "lies in the source folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandResult set = cli({"settings", "set", "buildFolderName=" + c.name}, project_);
        EXPECT_NE(set.exitCode, 0) << set.out;
        EXPECT_THAT(set.out + set.err, HasSubstr(c.reason));
        EXPECT_EQ(cli({"settings"}, project_).reply()["result"]["project"]["buildFolderName"], "build");
    }
    // A source folder that would hold the build folder is refused too.
    CommandResult source = cli({"settings", "set", "sourceFolderName=."}, project_);
    EXPECT_EQ(source.exitCode, 0) << source.out << source.err;
    CommandResult holding = cli({"settings", "set", "sourceFolderName=build/src"}, project_);
    EXPECT_NE(holding.exitCode, 0) << holding.out;
    EXPECT_THAT(holding.out + holding.err, HasSubstr("would hold the build folder"));
    // A good name is still taken.
    EXPECT_EQ(cli({"settings", "set", "buildFolderName=public"}, project_).exitCode, 0);
    EXPECT_TRUE(fs::exists(outside_ / "secret.txt"));
    EXPECT_FALSE(fs::exists(outside_ / "out"));
}

// A build folder named like a file of the project (a page, the manifest,
// the configuration file itself): a clean build keeps the file, whether the
// name is refused where it is set or the cleaner leaves the file alone.
TEST_F(PelorinAppBuildFolderTest, ACleanBuildNeverRemovesAFileWhereTheBuildFolderWouldBe) {
    put("src/index.html", "<p>Hello</p>\n");
    put("index.html", "<p>the landing page</p>\n");
    put("package.json", "{\"name\": \"site\", \"version\": \"1.0.0\"}\n");
    writeConfig({{"buildFolderActive", true},
                 {"buildFolderName", "build"},
                 {"sourceFolderName", "src"},
                 {"cleanBuild", true}});
    startWithProject();
    // The configuration file last: once it is gone the project's settings
    // are too.
    for (const char* name : {"index.html", "package.json", "config.pelorin3"}) {
        SCOPED_TRACE(name);
        const std::string before = readFile(project_ / name);
        cli({"settings", "set", std::string("buildFolderName=") + name}, project_);
        CommandResult built = cli({"build", project_.string(), "--clean"}, project_);
        EXPECT_EQ(built.reply()["result"]["timedOut"], false) << built.out << built.err;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(project_ / name)));
        if (std::string(name) != "config.pelorin3") {
            EXPECT_EQ(readFile(project_ / name), before);
        }
    }
    EXPECT_FALSE(json::parse(readFile(project_ / "config.pelorin3"), nullptr, false).is_discarded());
}

// A clean build removes what earlier builds wrote and puts in the trash only
// what no build of the project made.
TEST_F(PelorinAppBuildFolderTest, ACleanBuildTrashesOnlyWhatNoBuildMade) {
    put("index.html", "<p>Hello</p>\n");
    put("css/site.css", "body { color: red; }\n");
    writeConfig({{"buildFolderActive", true}, {"buildFolderName", "build"}, {"cleanBuild", true}});
    startWithProject();
    ASSERT_EQ(cli({"files", "set", path("index.html"), "--action", "copy"}, project_).exitCode, 0);
    ASSERT_EQ(cli({"files", "set", path("css/site.css"), "--action", "compile"}, project_).exitCode, 0);
    CommandResult first = cli({"build", project_.string()}, project_);
    EXPECT_EQ(first.reply()["result"]["timedOut"], false) << first.out << first.err;
    const fs::path page = outputOf("/index.html");
    const fs::path style = outputOf("/css/site.css");
    ASSERT_TRUE(fs::exists(page)) << page;
    ASSERT_TRUE(fs::exists(style)) << style << cli({"files"}, project_).out;
    put("build/notes/todo.txt", "by hand\n");

    for (int round = 0; round < 2; ++round) {
        CommandResult built = cli({"build", project_.string()}, project_);
        EXPECT_EQ(built.reply()["result"]["timedOut"], false) << built.out << built.err;
    }
    EXPECT_TRUE(fs::exists(page));
    EXPECT_TRUE(fs::exists(style));
    EXPECT_FALSE(fs::exists(project_ / "build/notes"));
    std::set<std::string> trashed;
    const fs::path trash = root_ / "data/Trash/files";
    if (fs::exists(trash))
        for (const auto& item : fs::directory_iterator(trash))
            for (const std::string& path : listing(item.path())) trashed.insert(path);
    EXPECT_EQ(trashed, (std::set<std::string>{"notes", "notes/todo.txt"}));
}

// A pulled configuration file brought a build step whose script now awaits
// approval, so the build fails at that step: the build folder is checked
// first and keeps what the last build left in it.
TEST_F(PelorinAppBuildFolderTest, ACleanBuildLeavesTheBuildFolderAloneWhileAStepAwaitsApproval) {
    put("index.html", "<p>Hello</p>\n");
    put("build/index.html", "<p>the last build</p>\n");
    put("build/deploy.txt", "made by the step\n");
    json steps = json::array();
    steps.push_back({{"stepType", 2},
                     {"name", "Deploy"},
                     {"uuidString", "7C0B1C1E-0000-4000-8000-0000000000D1"},
                     {"scriptType", 2},
                     {"scriptUUIDString", "5E2F0000-0000-4000-8000-0000000000D1"},
                     {"scriptSourceString", "echo changed upstream > build/deploy.txt"}});
    steps.push_back({{"stepType", 1},
                     {"name", "Process All Remaining Files and Folders"},
                     {"uuidString", "7C0B1C1E-0000-4000-8000-0000000000D2"}});
    put("config.pelorin3", json{{"settingsFileVersion", "3"},
                                {"creatorBuild", "999999"},
                                {"buildSteps", steps},
                                {"projectSettings",
                                 {{"buildFolderActive", true},
                                  {"buildFolderName", "build"},
                                  {"cleanBuild", true},
                                  {"abortBuildOnError", true}}}}
                               .dump(2));
    startWithProject();
    const std::uint64_t cursor =
        cli({"log"}, project_).reply()["result"]["newestCursor"].get<std::uint64_t>();
    CommandResult built = cli({"build", project_.string()}, project_);
    EXPECT_EQ(built.reply()["result"]["timedOut"], false) << built.out << built.err;
    EXPECT_EQ(readFile(project_ / "build/index.html"), "<p>the last build</p>\n");
    EXPECT_EQ(readFile(project_ / "build/deploy.txt"), "made by the step\n");
    bool told = false;
    testing::eventually([&] {
        for (const json& e : logEntriesSince(cursor))
            told = told ||
                   (e["title"] == "Cleaning Failed" &&
                    e.value("message", "").find("\u201cDeploy\u201d is switched off") != std::string::npos);
        return told;
    });
    EXPECT_TRUE(told) << logEntriesSince(cursor).dump();
}

// A project as npm leaves it: node_modules/.bin holds links into the
// packages, and a package may hold links leading out of the project. A
// whole build into the build folder finishes, copies the links that stay
// inside as links, leaves out the others, and writes nothing outside.
TEST_F(PelorinAppBuildFolderTest, AWholeBuildCopiesNpmLinksAsLinksAndNothingLeavesTheProject) {
    put("index.html", "<p>Hello</p>\n");
    put("package.json", "{\"name\": \"site\", \"version\": \"1.0.0\"}\n");
    put("node_modules/jiti/package.json", "{\"name\": \"jiti\", \"bin\": \"lib/jiti-cli.mjs\"}\n");
    put("node_modules/jiti/lib/jiti-cli.mjs", "console.log('jiti');\n");
    put("node_modules/lodash/lodash.js", "module.exports = {};\n");
    fs::create_directories(project_ / "node_modules/.bin");
    fs::create_symlink("../jiti/lib/jiti-cli.mjs", project_ / "node_modules/.bin/jiti");
    fs::create_directory_symlink("../lodash", project_ / "node_modules/jiti/lodash");
    // Leading out: by "..", absolutely, and a folder.
    fs::create_symlink("../../../outside/secret.txt", project_ / "node_modules/.bin/leak");
    fs::create_symlink((outside_ / "secret.txt").string(), project_ / "node_modules/jiti/abs");
    fs::create_directory_symlink("../../../outside", project_ / "node_modules/jiti/out");
    writeConfig({{"buildFolderActive", true}, {"buildFolderName", "build"}, {"cleanBuild", true}});
    const std::set<std::string> outsideBefore = listing(outside_);
    std::set<std::string> besideBefore;
    for (const auto& entry : fs::directory_iterator(root_))
        besideBefore.insert(entry.path().filename().string());
    startWithProject();
    CommandResult copied = cli({"files", "set", path("index.html"), "--action", "copy"}, project_);
    ASSERT_EQ(copied.exitCode, 0) << copied.out << copied.err;
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);

    CommandResult built = cli({"build", project_.string()}, project_);
    const json report = built.reply()["result"];
    ASSERT_TRUE(report.is_object()) << built.out << built.err;
    EXPECT_EQ(report["timedOut"], false) << built.out;
    EXPECT_EQ(report["errorCount"], 0) << built.out;
    const json entries = logEntriesSince(report["cursorBefore"].get<std::uint64_t>());
    bool leftOutSaid = false;
    for (const json& e : entries) {
        EXPECT_NE(e.value("title", ""), "Build Aborted") << e.dump();
        if (e.value("message", "").find("Left out 3 symbolic links") != std::string::npos) leftOutSaid = true;
    }
    EXPECT_TRUE(leftOutSaid) << entries.dump();

    EXPECT_THAT(readFile(project_ / "build/index.html"), HasSubstr("Hello"))
        << entries.dump() << ::testing::PrintToString(listing(project_ / "build"));
    EXPECT_TRUE(fs::exists(project_ / "build/package.json"));
    const fs::path bin = project_ / "build/node_modules/.bin/jiti";
    ASSERT_TRUE(fs::is_symlink(bin));
    EXPECT_EQ(fs::read_symlink(bin), "../jiti/lib/jiti-cli.mjs");
    EXPECT_EQ(readFile(bin), "console.log('jiti');\n");
    EXPECT_TRUE(fs::is_symlink(project_ / "build/node_modules/jiti/lodash"));
    EXPECT_TRUE(fs::exists(project_ / "build/node_modules/lodash/lodash.js"));
    for (const char* leading :
         {"build/node_modules/.bin/leak", "build/node_modules/jiti/abs", "build/node_modules/jiti/out"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(project_ / leading))) << leading;

    EXPECT_EQ(listing(outside_), outsideBefore);
    EXPECT_EQ(readFile(outside_ / "secret.txt"), "the user's secret\n");
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(root_)) beside.insert(entry.path().filename().string());
    for (const std::string& name : beside) EXPECT_TRUE(besideBefore.count(name) || name == "tmp") << name;
}

// The folder switched on as the build folder already held an npm install
// (node_modules with its .bin links) while it was a folder like any other:
// what it held is no source, and the build copies the project's packages
// into it, not the build folder into itself.
TEST_F(PelorinAppBuildFolderTest, WhatTheFolderHeldBeforeItBecameTheBuildFolderIsNotBuiltIntoItself) {
    put("node_modules/pkg/package.json", "{\"name\": \"pkg\", \"version\": \"1.0.0\"}\n");
    put("node_modules/pkg/index.js", "module.exports = 1;\n");
    put("src/site.css", "a { color: red; }\n");
    fs::create_directories(project_ / "build/node_modules/.bin");
    fs::create_symlink("../../../node_modules/pkg/index.js", project_ / "build/node_modules/.bin/pkg");
    writeConfig({{"buildFolderActive", false}, {"buildFolderName", "build"}, {"cleanBuild", true}});
    startWithProject();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    CommandResult on = cli({"settings", "set", "buildFolderActive=true"}, project_);
    ASSERT_EQ(on.exitCode, 0) << on.out << on.err;
    // Once the switch is made, not only after the project is next read again.
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    const json files = cli({"files", "--folders"}, project_).reply()["result"]["files"];
    ASSERT_TRUE(files.is_array());
    for (const json& item : files)
        EXPECT_FALSE(item.value("relativePath", "").starts_with("/build/")) << item.dump();

    CommandResult built = cli({"build", project_.string(), "--clean"}, project_);
    EXPECT_EQ(built.reply()["result"]["errorCount"], 0) << built.out << built.err;
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    EXPECT_EQ(readFile(project_ / "build/node_modules/pkg/index.js"), "module.exports = 1;\n");
    EXPECT_FALSE(fs::exists(project_ / "build/build"))
        << ::testing::PrintToString(listing(project_ / "build"));
}

// A clone whose configuration file names a folder of its own handwritten
// files as the build folder, or the same name typed by hand: a clean build
// empties it, and what it takes out waits in the user's trash, with the
// info the desktop restores it by.
TEST_F(PelorinAppBuildFolderTest, ACleanBuildPutsWhatItTakesOutInTheTrash) {
    put("index.html", "<p>Hello</p>\n");
    put("js/app.js", "console.log('handwritten');\n");
    put("css/site.css", "body { color: red; }\n");
    writeConfig({{"buildFolderActive", true}, {"buildFolderName", "js"}, {"cleanBuild", true}});
    startWithProject();
    ASSERT_EQ(cli({"settings"}, project_).reply()["result"]["project"]["buildFolderName"], "js");
    cli({"build", project_.string()}, project_);
    cli({"wait", "--timeout", "60"}, project_);
    const fs::path trash = root_ / "data/Trash";
    EXPECT_EQ(readFile(trash / "files/js/app.js"), "console.log('handwritten');\n");
    const std::string info = readFile(trash / "info/js.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\nPath=" + (project_ / "js").string() + "\nDeletionDate="),
              std::string::npos)
        << info;

    // The same, with the folder's name typed by hand; a second item of the
    // same name takes the next free one.
    ASSERT_EQ(cli({"settings", "set", "buildFolderName=css"}, project_).exitCode, 0);
    cli({"build", project_.string(), "--clean"}, project_);
    cli({"wait", "--timeout", "60"}, project_);
    EXPECT_EQ(readFile(trash / "files/css/site.css"), "body { color: red; }\n");
    put("css/stale.css", "p { margin: 0; }\n");
    cli({"build", project_.string(), "--clean"}, project_);
    cli({"wait", "--timeout", "60"}, project_);
    EXPECT_EQ(readFile(trash / "files/css.2/stale.css"), "p { margin: 0; }\n");
    EXPECT_TRUE(fs::exists(trash / "info/css.2.trashinfo"));
}

}  // namespace
}  // namespace pelorin
