// The language settings pages in the real window, driven through
// pelorin-ui-harness: the PNG page explains its two optimisers and links to
// its help page, the image pages title their WebP slider by what it sets,
// and the Other page leads to the Hooks settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "BuildPaths.h"
#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The shown widget of that name: pages shown before keep theirs, hidden.
json shownWidgetNamed(const json& node, const std::string& name) {
    if (node.is_array()) {
        for (const json& w : node)
            if (json found = shownWidgetNamed(w, name); !found.is_null()) return found;
        return nullptr;
    }
    if (!node.value("visible", false)) return nullptr;
    if (node.value("objectName", "") == name) return node;
    for (const json& child : node.value("children", json::array()))
        if (json found = shownWidgetNamed(child, name); !found.is_null()) return found;
    return nullptr;
}

class LanguagePanesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(PELORIN_TESTDATA_DIR) / "ui/fileoptions/site", site(), fs::copy_options::recursive);
        // The project knows one language of its own.
        json config = json::parse(testing::readFile(site() / "config.pelorin3"));
        config["projectSettings"]["languageDefaultsUserDefined"] = json::array({{{"fileExtension", "php"}}});
        std::ofstream(site() / "config.pelorin3") << config.dump(2);
        fs::create_directories(folder_.path() / "home");
    }

    fs::path site() const { return folder_.path() / "site"; }
    fs::path output() const { return folder_.path() / "out"; }
    json outputJson(const std::string& name) const {
        return json::parse(testing::readFile(output() / name), nullptr, false);
    }

    // The steps after opening the project's settings at `category`.
    ProcessResult run(const std::string& category, json steps) {
        json all = json::array({{{"wait", "idle"}},
                                {{"click", "commandModeButtonSettings"}},
                                {{"wait", "idle"}},
                                {{"select", {{"control", "settingsOutlineView"}, {"items", {category}}}}},
                                {{"wait", "idle"}}});
        for (json& step : steps) all.push_back(std::move(step));
        return testing::runHarness(json{{"steps", all}}, folder_.path() / "script.json", site(),
                                   folder_.path() / "home", output());
    }

    testing::TempFolder folder_{"pelorin-language-panes"};
};

TEST_F(LanguagePanesWindow, ThePNGPageExplainsItsOptimizersAndItsDocumentationOpensItsHelpPage) {
    // The link is clicked on a second showing of the page: its heading is
    // made again each time.
    const ProcessResult r = run("PNG", {{{"wait", {{"visible", "optimizerTypeHelpButton"}}}},
                                        {{"answer", "OK"}},
                                        {{"click", "optimizerTypeHelpButton"}},
                                        {{"select", {{"control", "settingsOutlineView"}, {"items", {"GIF"}}}}},
                                        {{"wait", "idle"}},
                                        {{"select", {{"control", "settingsOutlineView"}, {"items", {"PNG"}}}}},
                                        {{"wait", "idle"}},
                                        {{"click", "documentationLinkButton"}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    const json alerts = outputJson("alerts.json");
    ASSERT_TRUE(alerts.is_array() && alerts.size() == 1u) << alerts.dump();
    EXPECT_EQ(alerts[0].value("messageText", ""), "Which Optimizer Should I Use?");
    EXPECT_EQ(alerts[0]["buttons"], json({"OK"}));
    const std::string text = alerts[0].value("informativeText", "");
    for (const char* paragraph :
         {"PNGQuant massively reduces the file size of an image (typically 70% or more) by limiting the number of "
          "colors it contains. To the human eye, there is virtually no perceptible difference in quality.\n\n",
          "\n\nOptiPNG is 100% lossless, but typically reduces file size by only 1-5%.\n\n",
          "\n\nUse PNGQuant for most images, but switch to OptiPNG for images that contain subtle gradients such as "
          "fog or clouds. PNGQuant's color-reduction can produce \"banding\" in these gradients."})
        EXPECT_NE(text.find(paragraph), std::string::npos) << paragraph << "\nin: " << text;

    // The help page is the PNG page's, handed to the desktop.
    EXPECT_EQ(outputJson("desktop-calls.json"),
              json::array({{{"action", "openURL"}, {"arguments", {"https://mirrowdale.com/help/png/"}}}}));
}

// The slider of the WebP version's quality says "RGB Quality:" on every
// image page, and "Compression:" while the lossless preset is chosen.
TEST_F(LanguagePanesWindow, TheWebPVersionsSliderIsTitledByWhatItSets) {
    const ProcessResult r = run(
        "GIF", {{{"tree", "gif.json"}},
                {{"select", {{"control", "settingsOutlineView"}, {"items", {"JPEG"}}}}},
                {{"wait", "idle"}},
                {{"tree", "jpeg.json"}},
                {{"select", {{"control", "settingsOutlineView"}, {"items", {"PNG"}}}}},
                {{"wait", "idle"}},
                {{"tree", "png.json"}},
                {{"answer", "Skip"}},
                {{"set", {{"control", "webpActivePresetPopUpButton"}, {"value", "Lossless"}}}},
                {{"wait", "idle"}},
                {{"tree", "lossless.json"}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    for (const auto& [file, title] : {std::pair{"gif.json", "RGB Quality:"}, std::pair{"jpeg.json", "RGB Quality:"},
                                      std::pair{"png.json", "RGB Quality:"}, std::pair{"lossless.json", "Compression:"}}) {
        const json label = shownWidgetNamed(outputJson(file), "webpRGBQualityTitle");
        ASSERT_TRUE(label.is_object()) << file;
        EXPECT_EQ(label.value("text", ""), title) << file;
    }
}

TEST_F(LanguagePanesWindow, TheOtherLanguagesPageLeadsToTheHooks) {
    const ProcessResult r = run("Other", {{{"select", {{"control", "tableView"}, {"items", {"*.php"}}}}},
                                          {{"wait", {{"visible", "addHookLinkButton"}}}},
                                          {{"click", "addHookLinkButton"}},
                                          {{"wait", {{"visible", "addHookSectionView"}}}},
                                          {{"tree", "hooks.json"}}});
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    const json tree = outputJson("hooks.json");
    // The list shows Hooks chosen, the Other page is gone.
    const json outline = shownWidgetNamed(tree, "settingsOutlineView");
    std::vector<std::string> selected;
    auto collect = [&](auto&& self, const json& rows) -> void {
        for (const json& row : rows) {
            if (row.value("selected", false)) selected.push_back(row.value("text", ""));
            self(self, row.value("children", json::array()));
        }
    };
    collect(collect, outline.value("rows", json::array()));
    EXPECT_EQ(selected, std::vector<std::string>{"Hooks"}) << outline.dump();
    EXPECT_TRUE(shownWidgetNamed(tree, "processingOptionsView").is_null());
    EXPECT_EQ(outputJson("desktop-calls.json"), json::array());
}

}  // namespace
}  // namespace pelorin
