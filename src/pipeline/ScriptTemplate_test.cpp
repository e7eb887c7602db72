/*
 * Checks how script templates load, fail and reach node. The loading tests look only at the
 * template and the alerts that AlertRecorder collected, without starting a process. The parameter
 * test runs node twice, once with the JSON as an argument and once on standard input, and compares
 * what comes back with what was sent.
 */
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

TEST(ScriptTemplateLoading, AMissingTemplateIsAFailureWithTheAlertsText) {
    AlertRecorder alerts;
    const std::string damaged =
        "Pelorin is damaged because critical parts of Rollup is missing. This will likely cause crashes. Please "
        "delete the app and download a fresh copy from the website.";
    // The list builds all three templates before the body first runs, so every alert has been
    // raised by then.
    for (const ScriptTemplate& t :
         {ScriptTemplate("noSuchTemplate", "js", "critical parts of Rollup"),
          ScriptTemplate::fromFile(templates + "/noSuchTemplate.js", "critical parts of Rollup"),
          ScriptTemplate::fromFile(templates + "/notUtf8.js", "critical parts of Rollup")}) {
        EXPECT_FALSE(t.isLoaded());
        try {
            (void)t.nodeArguments("{}");
            FAIL() << "a missing template must not run";
        } catch (const ScriptTemplate::Missing& missing) {
            EXPECT_EQ(std::string(missing.what()), damaged);
        }
    }
    // One alert per load: nodeArguments throws the stored text but shows nothing, so using the
    // three templates leaves the count at 3.
    EXPECT_EQ(alerts.missingComponents(), std::vector<std::string>(3, damaged));
}

TEST(ScriptTemplateLoading, ATemplateLoadsFromItsFileAsText) {
    AlertRecorder alerts;
    ScriptTemplate t = ScriptTemplate::fromFile(templates + "/echoParameters.js", "the echo");
    EXPECT_TRUE(t.isLoaded());
    const std::vector<std::string> arguments = t.nodeArguments("{}");
    // ASSERT ends the test here on a wrong size, before the indexing below could read past the
    // end.
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], "-e");
    EXPECT_NE(arguments[1].find("JSON.parse"), std::string::npos);  // the file's text is the script
    EXPECT_EQ(arguments[2], "--");
    EXPECT_EQ(arguments[3], "{}");
    EXPECT_TRUE(alerts.missingComponents().empty());
}

// Parameters reach the script as JSON data: a file name full of quotes,
// backslashes and template syntax arrives as the same text and runs nothing.
TEST(ScriptTemplateParameters, ReachNodeAsDataNeverAsCode) {
    ScriptTemplate t = ScriptTemplate::fromFile(templates + "/echoParameters.js", "the echo");
    ASSERT_TRUE(t.isLoaded());
    // Each value would do harm if pasted into source or read as an option: the quotes end a
    // string, "${" and the backtick work inside a template literal, and "--version" and "-e" are
    // node's own flags.
    const nlohmann::json parameters = {
        {"inputFullPath", "/p/it's \"x\".scss"},
        {"outputFullPath", "/p/${process.exit(3)}`);process.exit(4);//\\.css"},
        {"list", {"--version", "-e", "é\u2028"}},
    };

    ToolRunner::Request argument;
    argument.executablePath = BundledTools::nodeExecutablePath();
    argument.arguments = t.nodeArguments(parameters.dump());
    ToolRunner::Result r = ToolRunner::runBlocking(argument);
    // Status 3 or 4 would mean that one of the process.exit calls in outputFullPath had run as
    // code.
    EXPECT_EQ(r.terminationStatus, 0) << r.standardError;
    // Comparing parsed values keeps key order and spacing out of the result.
    EXPECT_EQ(nlohmann::json::parse(r.standardOutput), parameters);

    // The script alone, its parameters on standard input.
    ToolRunner::Request input;
    input.executablePath = BundledTools::nodeExecutablePath();
    // Only the script is taken from the list; the "{}" is dropped, so the parameters can come from
    // standard input alone.
    input.arguments = {"-e", t.nodeArguments("{}")[1]};
    input.standardInput = parameters.dump();
    r = ToolRunner::runBlocking(input);
    EXPECT_EQ(r.terminationStatus, 0) << r.standardError;
    EXPECT_EQ(nlohmann::json::parse(r.standardOutput), parameters);
}

}  // namespace
}  // namespace pelorin
