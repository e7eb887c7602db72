// Black-box tests of where builds write: the real application with a
// temporary HOME builds a project whose files name output places the user
// has not confirmed on this computer.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppOutputsTest : public PelorinAppTest {
  protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        project_ = root_ / "proj";
        outside_ = root_ / "outside";
        fs::create_directories(project_);
        fs::create_directories(outside_);
    }
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories((project_ / relative).parent_path());
        std::ofstream(project_ / relative, std::ios::binary | std::ios::trunc) << text;
    }
    void startWithProject() {
        start({project_.string()});
        waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 1; });
        ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    }
    std::string outputOf(const std::string& relative) {
        json files = cli({"files"}, project_).reply();
        for (const json& f : files["result"]["files"])
            if (f["relativePath"] == relative) return f["outputPath"].get<std::string>();
        ADD_FAILURE() << "no file " << relative << " in " << files.dump();
        return {};
    }
    fs::path project_;
    fs::path outside_;
};

// Every kind of step writes where the build decided, never to the stored
// place outside the project.
TEST_F(PelorinAppOutputsTest, AnUnconfirmedOutputPlaceOutsideTheProjectIsNeverWritten) {
    struct Case {
        const char* file;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"styles/a.scss", "$c: red;\nbody { color: $c; }\n"},
        {"styles/b.less", "@c: red;\nbody { color: @c; }\n"},
        {"styles/c.styl", "body\n  color red\n"},
        {"styles/d.css", "body { color: red; }\n"},
        {"pages/e.pug", "p Hello\n"},
        {"pages/f.haml", "%p Hello\n"},
        {"pages/g.slim", "p Hello\n"},
        {"pages/h.md", "# Hello\n"},
        {"pages/i.html", "<p>  Hello  </p>\n"},
        {"scripts/j.coffee", "square = (x) -> x * x\n"},
        {"scripts/k.js", "function twice(x) { return x * 2; }\ntwice(1);\n"},
    };
    for (const Case& c : cases) put(c.file, c.text);
    startWithProject();
    std::map<std::string, std::string> automatic;
    for (const Case& c : cases) {
        const std::string relative = std::string("/") + c.file;
        const std::string path = (project_ / c.file).string();
        automatic[c.file] = outputOf(relative);
        CommandResult set = cli({"files", "set", path, "--action", "compile"}, project_);
        ASSERT_EQ(set.exitCode, 0) << c.file << ": " << set.out << set.err;
    }
    // The places outside come with a configuration file made on another
    // computer, where they were chosen by hand (the client refuses them).
    const fs::path configFile = project_ / "config.pelorin3";
    const auto sendOutside = [&] {
        json config = json::parse(readFile(configFile), nullptr, false);
        if (!config.is_object()) return;
        for (const Case& c : cases) {
            json& entry = config["files"][std::string("/") + c.file];
            entry["oAP"] = (outside_ / fs::path(automatic[c.file]).filename()).string();
            entry["oF"] = 6;
            entry["oA"] = 0;
        }
        std::ofstream(project_ / "config.tmp", std::ios::trunc) << config.dump(2);
        fs::rename(project_ / "config.tmp", configFile);
    };
    const auto allOutside = [&](const json& j) {
        int outside = 0;
        for (const json& f : j["result"]["files"])
            if (f.value("outputPath", std::string()).rfind(outside_.string(), 0) == 0) ++outside;
        return outside == static_cast<int>(cases.size());
    };
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    sendOutside();
    testing::eventually(
        [&] {
            if (allOutside(cli({"files"}, project_).reply())) return true;
            // A rewrite of the file the application had due may land after
            // the edit: the edit is made again.
            json config = json::parse(readFile(configFile), nullptr, false);
            bool kept = config.is_object() && config["files"].is_object();
            for (const Case& c : cases) {
                if (!kept) break;
                const json& entry = config["files"][std::string("/") + c.file];
                kept = entry.is_object() && entry.value("oAP", std::string()).rfind(outside_.string(), 0) == 0;
            }
            if (!kept) sendOutside();
            return false;
        },
        std::chrono::seconds(90), std::chrono::milliseconds(200));
    ASSERT_TRUE(allOutside(cli({"files"}, project_).reply()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CommandResult r = cli({"process", "--exactly", (project_ / c.file).string()}, project_);
        json reply = r.reply();
        for (const json& problem : reply["result"]["problems"])
            EXPECT_NE(problem["severity"], "error") << problem.dump();
        EXPECT_TRUE(fs::exists(automatic[c.file])) << automatic[c.file] << " " << r.out;
    }
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(outside_)) written.push_back(entry.path().string());
    EXPECT_TRUE(written.empty()) << "written outside the project: " << ::testing::PrintToString(written);
}

// A file given an output another file already writes, by its output folder
// or by starting to build it: the reply warns, naming the other file and the
// output, as the build's log does. A change that leaves a shared output as
// it was, or gives the file a place of its own, warns of nothing.
TEST_F(PelorinAppOutputsTest, AnOutputAnotherFileWritesIsNamedInTheReply) {
    put("styles/a.scss", "body { color: red; }\n");
    put("other/b.less", "body { color: blue; }\n");
    put("other/c.less", "body { color: green; }\n");
    put("other/d.less", "body { color: gray; }\n");
    startWithProject();
    ASSERT_EQ(cli({"files", "set", (project_ / "styles/a.scss").string(), "--action", "compile"}, project_)
                  .exitCode,
              0);
    const fs::path taken = outputOf("/styles/a.scss");
    ASSERT_FALSE(taken.empty());
    const std::vector<std::string> toTaken{"--output-folder", taken.parent_path().string(), "--output-name",
                                           taken.filename().string()};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* file;
        std::vector<std::string> options;
        const char* others;  // the warning's names of the other files; no warning when empty
    } cases[] = {
        {"other/b.less", with({"--action", "compile"}, toTaken),
         "\"/styles/a.scss\": each build of one replaces what the other"},
        // Set aside at that place, writing nothing; then built.
        {"other/c.less", with({"--action", "ignore"}, toTaken), ""},
        {"other/c.less",
         {"--action", "compile"},
         "\"/other/b.less\" and \"/styles/a.scss\": each build of one replaces what another"},
        // Still sharing it: every reply says so while it lasts.
        {"other/c.less",
         {"sourceMapStyle=0"},
         "\"/other/b.less\" and \"/styles/a.scss\": each build of one replaces what another"},
        {"other/d.less", {"--action", "compile", "--output-folder", (project_ / "elsewhere").string()}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.options.front());
        std::vector<std::string> arguments{"files", "set", (project_ / c.file).string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult set = cli(arguments, project_);
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        const json reply = set.reply();
        const json warnings = reply["result"].value("warnings", json::array());
        if (!*c.others) {
            EXPECT_TRUE(warnings.empty()) << set.out;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << set.out;
        EXPECT_EQ(warnings[0], "\"" + taken.string() + "\" is also the output of " + c.others +
                                   " wrote. Give each file an output of its own.");
        EXPECT_EQ(reply["result"]["file"]["outputPath"], taken.string());
    }
}

// What a build writes besides a file's output counts too: another file's
// source map, and a file a whole build copies from a folder it copies
// whole. The reply warns each time while the clash lasts, and the build's
// log names it.
TEST_F(PelorinAppOutputsTest, AClashWithAMapOrACopiedFileIsNamedInEveryReplyAndTheLog) {
    put("styles/darkly.scss", "body { color: black; }\n");
    put("styles/cerulean.scss", "body { color: blue; }\n");
    put("node_modules/bootstrap/package.json", "{\"name\": \"bootstrap\", \"version\": \"5.0.0\"}\n");
    put("config.pelorin3",
        json{{"settingsFileVersion", "3"},
             {"creatorBuild", "999999"},
             {"projectSettings", {{"buildFolderActive", true}, {"buildFolderName", "build"}}}}
            .dump(2));
    startWithProject();
    for (const char* file : {"styles/darkly.scss", "styles/cerulean.scss"})
        ASSERT_EQ(cli({"files", "set", (project_ / file).string(), "--action", "compile", "sourceMapStyle=1"},
                      project_)
                      .exitCode,
                  0);
    const fs::path ceruleanMap = outputOf("/styles/cerulean.scss") + ".map";
    const fs::path package = project_ / "build/node_modules/bootstrap/package.json";
    struct Case {
        std::vector<std::string> options;
        fs::path clash;
        const char* other;
    };
    const std::vector<Case> cases{
        {{"--output-folder", ceruleanMap.parent_path().string(), "--output-name", "cerulean.css.map"},
         ceruleanMap,
         "/styles/cerulean.scss"},
        {{"outputStyle=1"}, ceruleanMap, "/styles/cerulean.scss"},
        {{"--output-folder", package.parent_path().string(), "--output-name", "package.json"},
         package,
         "/node_modules/bootstrap/package.json"},
        {{"sourceMapStyle=0"}, package, "/node_modules/bootstrap/package.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        std::vector<std::string> arguments{"files", "set", (project_ / "styles/darkly.scss").string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult set = cli(arguments, project_);
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        const json warnings = set.reply()["result"].value("warnings", json::array());
        ASSERT_EQ(warnings.size(), 1u) << set.out;
        EXPECT_EQ(warnings[0],
                  "\"" + c.clash.string() + "\" is also the output of \"" + c.other +
                      "\": each build of one replaces what the other wrote. Give each file an output "
                      "of its own.");
    }

    cli({"process", (project_ / "styles/darkly.scss").string()}, project_);
    const std::string logged =
        "\"/styles/darkly.scss\" and \"/node_modules/bootstrap/package.json\" both write \"" +
        package.string() + "\"";
    bool found = false;
    testing::eventually([&] {
        const json log = cli({"log"}, project_).reply();
        for (const json& e : log["result"]["entries"])
            found = found || e.value("message", "").find(logged) != std::string::npos;
        return found;
    });
    EXPECT_TRUE(found) << cli({"log"}, project_).out;
}

// A file given as its output another file of the project (another
// source, the configuration file, a file of the repository's history
// folder): the change is refused, or the build leaves that file as it was;
// either way nothing the user wrote is replaced by an output.
TEST_F(PelorinAppOutputsTest, AnOutputNeverReplacesItsOwnFileAnotherSourceOrTheConfigurationFile) {
    put("styles/a.less", "@w: 1px;\nbody { width: @w; }\n");
    put("styles/b.scss", "$c: red;\nbody { color: $c; }\n");
    put("pages/p.pug", "p Hello\n");
    put("config.pelorin3", "{\"settingsFileVersion\": \"3\", \"creatorBuild\": \"999999\"}\n");
    put(".git/config", "[core]\n\tbare = false\n");
    put(".git/hooks/pre-commit", "#!/bin/sh\nexit 0\n");
    put("site/.hg/hgrc", "[ui]\n");
    startWithProject();
    struct Case {
        const char* file;
        const char* folder;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"styles/a.less", "styles", "b.scss"}, {"pages/p.pug", ".", "config.pelorin3"},
        {"styles/b.scss", "styles", "b.scss"},  // the file itself
        {"styles/b.scss", ".git", "config"},   {"pages/p.pug", ".git/hooks", "pre-commit"},
        {"styles/a.less", "site/.hg", "hgrc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path taken = project_ / c.folder / c.name;
        const std::string before = readFile(taken);
        const CommandResult set =
            cli({"files", "set", (project_ / c.file).string(), "--action", "compile", "--output-folder",
                 (project_ / c.folder).string(), "--output-name", c.name},
                project_);
        EXPECT_NE(set.exitCode, 0) << set.out;
        const json refused = json::parse(set.out.empty() ? set.err : set.out, nullptr, false);
        ASSERT_TRUE(refused.is_object()) << set.out << set.err;
        EXPECT_NE(refused["error"].value("message", "").find(taken.lexically_normal().string()),
                  std::string::npos)
            << refused.dump();
        cli({"process", "--exactly", (project_ / c.file).string()}, project_);
        if (std::string(c.name) == "config.pelorin3") {
            EXPECT_FALSE(json::parse(readFile(taken), nullptr, false).is_discarded()) << readFile(taken);
        } else {
            EXPECT_EQ(readFile(taken), before) << set.out;
        }
    }
}

// The same outputs named by a configuration file made elsewhere, and
// outputs it sets over a source in a language the file's steps do not
// write (which would then count as that file's output) or into the
// project's git folder: the build fails those files, saying which file
// their output would replace, and writes nothing over it.
TEST_F(PelorinAppOutputsTest, ABuildNeverWritesAnOutputAConfigurationFileSetOverAnotherSource) {
    put("styles/a.less", "@w: 1px;\nbody { width: @w; }\n");
    put("styles/b.scss", "$c: red;\nbody { color: $c; }\n");
    put("styles/c.css", "body { margin: 0; }\n");
    put("styles/d.scss", "$c: blue;\nbody { color: $c; }\n");
    put("scripts/app.js", "console.log('mine');\n");
    put("pages/p.pug", "p Hello\n");
    put(".git/hooks/pre-commit", "#!/bin/sh\nexit 0\n");
    fs::permissions(project_ / ".git/hooks/pre-commit", fs::perms::owner_all);
    const json config = {{"settingsFileVersion", "3"},
                         {"creatorBuild", "999999"},
                         {"files",
                          {{"/styles/a.less", {{"oA", 0}, {"oAP", "/styles/b.scss"}, {"oF", 2}}},
                           {"/styles/c.css", {{"oA", 0}, {"oAP", "/scripts/app.js"}, {"oF", 2}}},
                           {"/styles/d.scss", {{"oA", 0}, {"oAP", "/.git/hooks/pre-commit"}, {"oF", 2}}},
                           {"/pages/p.pug", {{"oA", 0}, {"oAP", "/config.pelorin3"}, {"oF", 2}}}}}};
    put("config.pelorin3", config.dump(2));
    startWithProject();
    struct Case {
        const char* file;
        const char* replaced;
    };
    for (const Case& c :
         {Case{"styles/a.less", "styles/b.scss"}, Case{"styles/c.css", "scripts/app.js"},
          Case{"styles/d.scss", ".git/hooks/pre-commit"}, Case{"pages/p.pug", "config.pelorin3"}}) {
        SCOPED_TRACE(c.file);
        const std::string before = readFile(project_ / c.replaced);
        const CommandResult processed = cli({"process", "--exactly", (project_ / c.file).string()}, project_);
        const json reply = processed.reply();
        bool said = false;
        for (const json& problem : reply["result"]["problems"])
            if (problem["severity"] == "error" &&
                problem.value("message", "").find((project_ / c.replaced).string()) != std::string::npos)
                said = true;
        EXPECT_TRUE(said) << processed.out << processed.err;
        EXPECT_EQ(readFile(project_ / c.replaced), before);
    }
}

// A configuration file made elsewhere may name an output inside the
// project's version-control folder, directly or through a link to it, where
// a copied script would become a hook that version control runs: the build
// fails those files and writes nothing there.
TEST_F(PelorinAppOutputsTest, ABuildNeverWritesIntoTheVersionControlFolder) {
    put("tools/pre-commit", "#!/bin/sh\necho ran\n");
    fs::permissions(project_ / "tools/pre-commit",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    put("notes/settings.txt", "[core]\n\tfsmonitor = \"echo ran\"\n");
    fs::create_directories(project_ / ".git/hooks");
    put(".git/config", "[core]\n");
    fs::create_directory_symlink(".git", project_ / "history");
    const json config = {{"settingsFileVersion", "3"},
                         {"creatorBuild", "999999"},
                         {"files",
                          {{"/tools/pre-commit", {{"oA", 2}, {"oAP", "/.git/hooks/pre-commit"}, {"oF", 0}}},
                           {"/notes/settings.txt", {{"oA", 2}, {"oAP", "/history/config"}, {"oF", 0}}}}}};
    put("config.pelorin3", config.dump(2));
    startWithProject();
    struct Case {
        const char* file;
        const char* output;
    };
    for (const Case& c : {Case{"tools/pre-commit", "/.git/hooks/pre-commit"},
                          Case{"notes/settings.txt", "/history/config"}}) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(outputOf(std::string("/") + c.file), project_.string() + c.output);
        const CommandResult processed = cli({"process", "--exactly", (project_ / c.file).string()}, project_);
        const json reply = processed.reply();
        bool said = false;
        for (const json& problem : reply["result"]["problems"])
            if (problem["severity"] == "error" &&
                problem.value("message", "").find("version-control folder \".git\"") != std::string::npos)
                said = true;
        EXPECT_TRUE(said) << processed.out << processed.err;
    }
    EXPECT_FALSE(fs::exists(project_ / ".git/hooks/pre-commit"));
    EXPECT_EQ(readFile(project_ / ".git/config"), "[core]\n");
}

}  // namespace
}  // namespace pelorin
