// A rule named in the log, in the real window driven by pelorin-ui-harness:
// a script checked by ESLint while it is built shows its problem in the log
// with a link to the rule, and the link opens the project's ESLint settings
// with the rule in their search field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(LogRuleLink, OpensTheESLintSettingsWithTheRuleInTheirSearch) {
    testing::TempFolder folder("pelorin-rule-link");
    const fs::path site = folder.path() / "site";
    fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "ui/fileoptions/site", site, fs::copy_options::recursive);
    // The script uses a name it never defines; ESLint checks it as it is built.
    json config = json::parse(testing::readFile(site / "config.pelorin3"));
    config["files"]["/js/main.js"]["sC"] = 1;
    std::ofstream(site / "config.pelorin3") << config.dump(2);

    const json script = {{"steps",
                          {{{"wait", "idle"}},
                           {{"build", "site"}},
                           {{"wait", "idle"}},
                           {{"click", "commandModeButtonLogs"}},
                           {{"tree", "log.json"}},
                           {{"clickRuleLink", "Line 1"}},
                           {{"wait", {{"visible", "searchSectionView"}}}},
                           {{"tree", "settings.json"}}}}};
    fs::create_directories(folder.path() / "home");
    const ProcessResult run = testing::runHarness(script, folder.path() / "script.json", site, folder.path() / "home",
                                                  folder.path() / "out");
    ASSERT_EQ(run.terminationStatus, 0) << run.standardError;

    const json settings = json::parse(testing::readFile(folder.path() / "out/settings.json"), nullptr, false);
    EXPECT_TRUE(testing::widgetNamed(settings, "settingsList").value("visible", false));
    const json search = testing::widgetNamed(testing::widgetNamed(settings, "searchSectionView"), "searchField");
    EXPECT_EQ(search.value("text", ""), "no-undef") << search.dump();
    // Nothing was asked of the desktop.
    EXPECT_EQ(json::parse(testing::readFile(folder.path() / "out/desktop-calls.json")), json::array());
}

}  // namespace
}  // namespace pelorin
