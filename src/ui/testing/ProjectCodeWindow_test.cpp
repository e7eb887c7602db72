// The window's question about a project's own code (a PostCSS configuration
// that runs code), driven through pelorin-ui-harness: asked once when a save
// would run it, "Don't Run" keeps it from running, "Run" lets the next saves
// run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessSiteTest.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::readFile;

class ProjectCodeWindowTest : public testing::HarnessSiteTest {
protected:
    ProjectCodeWindowTest() : HarnessSiteTest("project-code-window") {}
    // The tools may write only where the build's outputs go.
    fs::path sentinel() const { return project() / "styles/pwned"; }
};

TEST_F(ProjectCodeWindowTest, TheWindowAsksOnceAndRunsTheCodeOnlyWhenTold) {
    for (const bool run : {false, true}) {
        SCOPED_TRACE(run ? "Run" : "Don't Run");
        fs::remove_all(fixture());
        fs::remove_all(home());
        fs::remove_all(output());
        fs::remove(sentinel());
        put("index.html", "<!doctype html><p>home</p>\n");
        put("postcss.config.js", "require('fs').writeFileSync(" + json(sentinel().string()).dump() +
                                     ", 'ran');\n"
                                     "module.exports = { plugins: [{ postcssPlugin: 'marker', Once(root) { "
                                     "root.append({ text: 'configured' }); } }] };\n");
        const ProcessResult r = this->run({
            {{"wait", "idle"}},
            {{"answer", run ? "Run" : "Don't Run"}},
            {{"write", {{"file", "site/styles/a.scss"}, {"text", "a { color: red; }\n"}}}},
            {{"wait", "idle"}},
            // The save of another file is not asked about again; once told
            // to run, it runs the code.
            {{"write", {{"file", "site/styles/b.scss"}, {"text", "b { color: red; }\n"}}}},
            {{"wait", "idle"}},
        });
        ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
        const json alerts = testing::readJson(output() / "alerts.json");
        ASSERT_TRUE(alerts.is_array() && alerts.size() == 1) << alerts.dump();
        EXPECT_EQ(alerts[0].value("messageText", ""), "Project Code Security Warning");
        EXPECT_NE(alerts[0].value("informativeText", "").find("\npostcss.config.js"), std::string::npos)
            << alerts.dump();
        EXPECT_EQ(alerts[0]["buttons"], (json{"Don't Run", "Run"}));
        EXPECT_EQ(fs::exists(sentinel()), run);
        if (run) {
            const std::string css = readFile(project() / "styles/b.css");
            EXPECT_NE(css.find("/* configured */"), std::string::npos) << css;
        }
    }
}

}  // namespace
}  // namespace pelorin
