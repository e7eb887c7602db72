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

// The client cannot give a file an output another file already writes, by
// its output folder or by starting to build it: the request is refused,
// naming the other file, and the file's settings stay as they were.
TEST_F(PelorinAppOutputsTest, AnOutputAnotherFileWritesIsRefusedNamingThatFile) {
    put("styles/a.scss", "body { color: red; }\n");
    put("other/b.less", "body { color: blue; }\n");
    put("other/c.less", "body { color: green; }\n");
    startWithProject();
    ASSERT_EQ(cli({"files", "set", (project_ / "styles/a.scss").string(), "--action", "compile"}, project_)
                  .exitCode,
              0);
    const fs::path taken = outputOf("/styles/a.scss");
    ASSERT_FALSE(taken.empty());
    // c.less is set aside at that place, writing nothing: allowed.
    const CommandResult aside =
        cli({"files", "set", (project_ / "other/c.less").string(), "--action", "ignore", "--output-folder",
             taken.parent_path().string(), "--output-name", taken.filename().string()},
            project_);
    ASSERT_EQ(aside.exitCode, 0) << aside.out << aside.err;

    struct Case {
        const char* file;
        std::vector<std::string> options;
    } cases[] = {
        {"other/b.less",
         {"--action", "compile", "--output-folder", taken.parent_path().string(), "--output-name",
          taken.filename().string()}},
        {"other/c.less", {"--action", "compile"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = outputOf(std::string("/") + c.file);
        const json listedBefore = cli({"files", "settings", (project_ / c.file).string()}, project_).reply();
        std::vector<std::string> arguments{"files", "set", (project_ / c.file).string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const CommandResult set = cli(arguments, project_);
        EXPECT_NE(set.exitCode, 0) << set.out << set.err;
        // The refusal, on whichever stream the client wrote it.
        json refusal = json::parse(set.out, nullptr, false);
        if (!refusal.is_object()) refusal = json::parse(set.err, nullptr, false);
        const std::string message = refusal.is_object() ? refusal["error"].value("message", "") : "";
        EXPECT_NE(message.find("is already the output of \"/styles/a.scss\""), std::string::npos)
            << set.out << set.err;
        EXPECT_EQ(outputOf(std::string("/") + c.file), before);
        EXPECT_EQ(cli({"files", "settings", (project_ / c.file).string()}, project_).reply(), listedBefore);
    }
}

}  // namespace
}  // namespace pelorin
