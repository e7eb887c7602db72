// Black-box tests of files that arrive in a watched project: the real
// application with a temporary HOME, files made from outside, and the
// outputs they get.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppNewFilesTest : public PelorinAppProjectTest {
  protected:
    // The output path of each of the files once all are listed.
    std::vector<std::string> outputsOnceListed(const std::vector<std::string>& relatives) {
        std::vector<std::string> outputs(relatives.size());
        waitForReply({"files"}, [&](const json& reply) {
            for (std::size_t i = 0; i < relatives.size(); ++i) {
                outputs[i].clear();
                for (const json& f : reply["result"]["files"])
                    if (f["path"] == path(relatives[i]) && f["outputPath"].is_string())
                        outputs[i] = f["outputPath"].get<std::string>();
                if (outputs[i].empty()) return false;
            }
            return true;
        }, project_);
        return outputs;
    }
};

// "Process new files as soon as they are found" is on for a new project:
// a script and a stylesheet made from the shell are built as they arrive,
// with no build folder, as a save would build them.
TEST_F(PelorinAppNewFilesTest, FilesMadeFromOutsideAreBuiltOnArrival) {
    put("index.html", "<p>hi</p>\n");
    startWithProject();
    put("src/app.ts", "const greeting: string = 'hi';\nconsole.log(greeting);\n");
    put("scss/site.scss", "$c: #333;\nbody { color: $c; }\n");
    const std::vector<std::string> outputs = outputsOnceListed({"src/app.ts", "scss/site.scss"});
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(outputs[0]) && fs::exists(outputs[1]); }))
        << outputs[0] << " " << outputs[1] << "\n" << cli({"log"}, project_).out << "\n" << cli({"files"}, project_).out;
    if (fs::exists(outputs[0])) {
        EXPECT_NE(readFile(outputs[0]).find("console.log(greeting)"), std::string::npos);
    }
    if (fs::exists(outputs[1])) {
        EXPECT_NE(readFile(outputs[1]).find("#333"), std::string::npos);
    }
}

// With the setting off, a new file waits for its first save.
TEST_F(PelorinAppNewFilesTest, WithTheSettingOffANewFileWaitsForItsSave) {
    put("index.html", "<p>hi</p>\n");
    startWithProject();
    CommandResult set = cli({"settings", "set", "autoBuildNewItems=false"}, project_);
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    put("scss/site.scss", "body { color: red; }\n");
    const std::string output = outputsOnceListed({"scss/site.scss"}).front();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    EXPECT_FALSE(fs::exists(output));
    put("scss/site.scss", "body { color: blue; }\n");
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(output) && readFile(output).find("blue") != std::string::npos; }));
}

}  // namespace
}  // namespace pelorin
