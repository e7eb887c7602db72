#include "pipeline/ScriptTemplate.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BuildPaths.h"
#include "pipeline/AlertRecorder.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"

namespace pelorin {
namespace {

const std::string templates = std::string(PELORIN_TESTDATA_DIR) + "/pipeline/templates";

using testing::AlertRecorder;

TEST(ScriptTemplateRendered, ReplacesEveryPlaceholderOfEachKeyLiterally) {
    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, std::string> values;
        std::string expected;
    };
    const Case cases[] = {
        {"twice", "a(${x}); b(${x});", {{"x", "1"}}, "a(1); b(1);"},
        {"case counts", "${Key} ${key}", {{"key", "v"}}, "${Key} v"},
        {"unknown placeholder stays", "${a} ${b}", {{"a", "1"}}, "1 ${b}"},
        {"no pattern syntax", "${a.b} ${a*}", {{"a.b", "$1"}, {"a*", "\\0"}}, "$1 \\0"},
        {"several keys", "${inputFullPath}|${sourcemapsBool}",
         {{"inputFullPath", "'/p/a.css'"}, {"sourcemapsBool", "true"}}, "'/p/a.css'|true"},
        {"empty value", "x${gone}y", {{"gone", ""}}, "xy"},
        {"nothing to fill", "plain", {}, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptTemplate::fromText(c.text).rendered(c.values), c.expected);
    }
}

TEST(ScriptTemplateLoading, AMissingTemplateIsAFailureWithTheAlertsText) {
    AlertRecorder alerts;
    const std::string damaged =
        "Pelorin is damaged because critical parts of Rollup is missing. This will likely cause crashes. Please "
        "delete the app and download a fresh copy from the website.";
    for (const ScriptTemplate& t :
         {ScriptTemplate("noSuchTemplate", "critical parts of Rollup"),
          ScriptTemplate::fromFile(templates + "/noSuchTemplate.js", "critical parts of Rollup"),
          ScriptTemplate::fromFile(templates + "/notUtf8.js", "critical parts of Rollup")}) {
        EXPECT_FALSE(t.isLoaded());
        EXPECT_EQ(t.missingComponentMessage(), damaged);
        EXPECT_EQ(t.text(), "");
        try {
            (void)t.rendered({{"inputFullPath", "x"}});
            FAIL() << "a missing template must not render";
        } catch (const ScriptTemplate::Missing& missing) {
            EXPECT_EQ(std::string(missing.what()), damaged);
        }
        EXPECT_THROW((void)t.nodeArguments("{}"), ScriptTemplate::Missing);
    }
    EXPECT_EQ(alerts.missingComponents(), std::vector<std::string>(3, damaged));
}

TEST(ScriptTemplateLoading, ATemplateLoadsFromItsFileAsText) {
    AlertRecorder alerts;
    ScriptTemplate t = ScriptTemplate::fromFile(templates + "/echoParameters.js", "the echo");
    EXPECT_TRUE(t.isLoaded());
    EXPECT_NE(t.text().find("JSON.parse"), std::string::npos);
    EXPECT_TRUE(alerts.missingComponents().empty());
}

// Parameters reach the script as JSON data: a file name full of quotes,
// backslashes and template syntax arrives as the same text and runs nothing.
TEST(ScriptTemplateParameters, ReachNodeAsDataNeverAsCode) {
    ScriptTemplate t = ScriptTemplate::fromFile(templates + "/echoParameters.js", "the echo");
    ASSERT_TRUE(t.isLoaded());
    const nlohmann::json parameters = {
        {"inputFullPath", "/p/it's \"x\".scss"},
        {"outputFullPath", "/p/${process.exit(3)}`);process.exit(4);//\\.css"},
        {"list", {"--version", "-e", "é\u2028"}},
    };

    ToolRunner::Request argument;
    argument.executablePath = BundledTools::nodeExecutablePath();
    argument.arguments = t.nodeArguments(parameters.dump());
    ToolRunner::Result r = ToolRunner::runBlocking(argument);
    EXPECT_EQ(r.terminationStatus, 0) << r.standardError;
    EXPECT_EQ(nlohmann::json::parse(r.standardOutput), parameters);

    ToolRunner::Request input;
    input.executablePath = BundledTools::nodeExecutablePath();
    input.arguments = {"-e", t.text()};
    input.standardInput = parameters.dump();
    r = ToolRunner::runBlocking(input);
    EXPECT_EQ(r.terminationStatus, 0) << r.standardError;
    EXPECT_EQ(nlohmann::json::parse(r.standardOutput), parameters);
}

}  // namespace
}  // namespace pelorin
