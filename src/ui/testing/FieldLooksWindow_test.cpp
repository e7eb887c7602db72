// Fields in the real window, driven through pelorin-ui-harness: an enabled
// text field of a settings page is drawn on the fields' own colour, not on
// the pane's grey that reads as disabled, in either look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/kit/Palette.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the harness once per look, each time opening the Babel settings page, filling in the module
// ID field and taking a shot. The shot's contrast samples are then searched for that field, and
// its measured ground is compared with a palette built in the test for the same look.
TEST(FieldLooksWindow, AnEnabledSettingsFieldShowsTheFieldsColourInBothLooks) {
    testing::TempFolder folder{"pelorin-field-looks"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site);
    std::ofstream(site / "index.html") << "<h1>Hi</h1>\n";
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Each look has its own home and output folder, so the second pass can't pick up settings
        // or a shot left by the first.
        const fs::path home = folder.path() / (dark ? "home-dark" : "home-light");
        const fs::path out = folder.path() / (dark ? "out-dark" : "out-light");
        fs::create_directories(home);
        const json script{{"defaults", {{"useDarkMode", dark}}},
                          {"steps",
                           {{{"wait", "idle"}},
                            {{"click", "commandModeButtonSettings"}},
                            {{"select", {{"control", "settingsOutlineView"}, {"items", {"Babel"}}}}},
                            {{"wait", "idle"}},
                            {{"set", {{"control", "moduleIDTextField"}, {"value", "app"}}}},
                            {{"wait", "idle"}},
                            {{"shot", "babel"}}}}};
        const ProcessResult r = testing::runHarness(script, folder.path() / "script.json", site, home, out);
        ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

        // The expected colours come from the same flag as the script's defaults, so no colour
        // value is written into the test.
        Palette::Inputs inputs;
        inputs.useDarkMode = dark;
        const Palette palette = Palette::build(inputs);
        // Stays null until a sample matches, so a shot without the field stops at the assertion
        // below.
        json field;
        for (const json& sample : testing::readJson(out / "babel.contrast.json"))
            if (sample.value("objectName", "") == "moduleIDTextField") field = sample;
        ASSERT_TRUE(field.is_object());
        EXPECT_EQ(field.value("ground", ""), palette.controlBackgroundColor.name().toStdString())
            << field.dump();
        // Fails too if the palette gives both roles one colour, which the check above would let
        // through.
        EXPECT_NE(field.value("ground", ""), palette.appTertiaryPaneBackgroundColor.name().toStdString());
    }
}

}  // namespace
}  // namespace pelorin
