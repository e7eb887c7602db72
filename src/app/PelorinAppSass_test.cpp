// Black-box tests of the Sass step: the real application with a temporary
// HOME builds a watched project's SCSS with the engines' Dart Sass; the
// same tool run by hand with the same options gives the same CSS.
#include "app/PelorinAppFixture.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"

namespace pelorin {
namespace {

class PelorinAppSassTest : public PelorinAppTest {
  protected:
    void SetUp() override {
        PelorinAppTest::SetUp();
        project_ = root_ / "proj";
        fs::create_directories(project_ / "scss");
    }
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories((project_ / relative).parent_path());
        std::ofstream(project_ / relative, std::ios::binary | std::ios::trunc) << text;
    }
    std::string path(const std::string& relative) { return (project_ / relative).string(); }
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
    // Dart Sass run by hand on the project's file, with `options`: the CSS it
    // writes.
    std::string byHand(const std::string& relative, const std::vector<std::string>& options) {
        ToolRunner::Request request;
        request.executablePath = BundledTools::resourcePath("engines/dart-sass/x86/dart");
        request.arguments = {BundledTools::resourcePath("engines/dart-sass/x86/sass.snapshot")};
        request.arguments.insert(request.arguments.end(), options.begin(), options.end());
        request.arguments.push_back(path(relative));
        const fs::path written = root_ / "hand" / fs::path(relative).replace_extension(".css").filename();
        request.arguments.push_back(written.string());
        const ToolRunner::Result result = ToolRunner::runBlocking(request);
        EXPECT_EQ(result.terminationStatus, 0) << result.standardError;
        return readFile(written);
    }
    bool waitForFileText(const std::string& file, const std::string& text) {
        for (int i = 0; i < 600; ++i) {
            if (fs::exists(file) && readFile(file) == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    fs::path project_;
};

TEST_F(PelorinAppSassTest, SavingAnSCSSFileWritesTheCSSTheToolWritesByHand) {
    put("scss/_colors.scss", "$main: #333;\n");
    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; a { b: c } }\n");
    startWithProject();
    CommandResult set = cli({"files", "set", path("scss/site.scss"), "--action", "compile", "outputStyle=0",
                             "sourceMapStyle=0", "shouldRunAutoprefixer=0", "cssoStyle=0"},
                            project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    const std::string output = outputOf("/scss/site.scss");
    ASSERT_FALSE(output.empty());

    put("scss/site.scss", "@use \"colors\";\nbody { color: colors.$main; .x { margin: 0 } }\n");
    const std::string expected = byHand("scss/site.scss", {"--style=expanded", "--no-source-map"});
    EXPECT_TRUE(waitForFileText(output, expected)) << readFile(output) << "\n---\n" << expected;

    // Built on request as well, without errors.
    CommandResult processed = cli({"process", path("scss/site.scss")}, project_);
    const json report = processed.reply()["result"];
    EXPECT_EQ(report["errorCount"], 0) << processed.out;
    EXPECT_EQ(readFile(output), expected);
}

}  // namespace
}  // namespace pelorin
