// The documentation the settings pages lead to, in the real window driven
// through pelorin-ui-harness: each tool's and library's section shows its
// icon and a Documentation link; an ESLint rule's documentation opens in the
// documentation popover; the Target Browsers query help goes to the
// desktop like every other address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Heading {
    bool icon = false;
    bool link = false;
};

// The shown section headings of a tree, by their titles.
void collectHeadings(const json& node, std::map<std::string, Heading>& out) {
    // The dump's top level may be an array of windows; each is walked into the same map.
    if (node.is_array()) {
        for (const json& w : node) collectHeadings(w, out);
        return;
    }
    // A node that is not visible ends the walk there, so headings below a hidden page are left
    // out. A node without the key counts as hidden.
    if (!node.value("visible", false)) return;
    if (node.value("objectName", "") == "sectionHeader") {
        // The children may come in any order, so the title and both flags are gathered first and
        // stored after the loop. The icon counts once its node carries an image, the link only
        // while it is visible.
        Heading heading;
        std::string title;
        for (const json& child : node.value("children", json::array())) {
            const std::string name = child.value("objectName", "");
            if (name == "sectionTitle") title = child.value("text", "");
            if (name == "sectionIcon") heading.icon = child.contains("image");
            if (name == "documentationLinkButton") heading.link = child.value("visible", false);
        }
        // A later heading with the same title replaces the earlier one.
        out[title] = heading;
    }
    for (const json& child : node.value("children", json::array())) collectHeadings(child, out);
}

// Each test gets its own temporary folder, with a small site to open, an empty home and a path for
// the harness's output.
class SettingsDocumentationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(site() / "js");
        std::ofstream(site() / "index.html") << "<h1>Hi</h1>\n";
        std::ofstream(site() / "js/app.js") << "let a = 1;\n";
        fs::create_directories(folder_.path() / "home");
    }
    fs::path site() const { return folder_.path() / "site"; }
    fs::path output() const { return folder_.path() / "out"; }
    json outputJson(const std::string& name) const {
        // With exceptions off, text that is not JSON gives a discarded value instead of a parse
        // error thrown here.
        return json::parse(testing::readFile(output() / name), nullptr, false);
    }

    testing::TempFolder folder_{"pelorin-settings-documentation"};
};

TEST_F(SettingsDocumentationWindow, ToolAndLibrarySectionsShowTheirIconsAndDocumentationLinks) {
    // The row to select in the settings list, then the section titles its page must show. The two
    // can differ: the row "Terser" leads to the section "TerserJS", and "Bourbon & Bitters" to two
    // sections.
    const std::vector<std::pair<std::string, std::vector<std::string>>> pages = {
        {"Zurb Foundation", {"Zurb Foundation"}},
        {"Bourbon & Bitters", {"Bourbon", "Bitters"}},
        {"Susy", {"Susy"}},
        {"Nib", {"Nib"}},
        {"Jeet", {"Jeet"}},
        {"Terser", {"TerserJS"}},
        {"ESLint", {"ESLint"}},
        {"PurgeCSS", {"PurgeCSS"}},
        {"Babel", {"Babel"}},
        {"Rollup", {"Rollup"}},
    };
    json steps = json::array({{{"wait", "idle"}}, {{"click", "commandModeButtonSettings"}}});
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // One harness run visits all the pages. Each is left to settle before its tree is written,
        // and the files are numbered by place, so "Zurb Foundation" is in page0.json; the check
        // below relies on the same numbering.
        steps.push_back({{"select", {{"control", "settingsOutlineView"}, {"items", {pages[i].first}}}}});
        steps.push_back({{"wait", "idle"}});
        steps.push_back({{"tree", "page" + std::to_string(i) + ".json"}});
    }
    const ProcessResult r = testing::runHarness(json{{"steps", steps}}, folder_.path() / "script.json",
                                                site(), folder_.path() / "home", output());
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].first);
        std::map<std::string, Heading> headings;
        collectHeadings(outputJson("page" + std::to_string(i) + ".json"), headings);
        for (const std::string& title : pages[i].second) {
            SCOPED_TRACE(title);
            // Asserted first because operator[] below would add an empty Heading for a missing
            // title.
            ASSERT_TRUE(headings.count(title));
            EXPECT_TRUE(headings[title].icon);
            EXPECT_TRUE(headings[title].link);
        }
    }
}

TEST_F(SettingsDocumentationWindow, ARulesDocumentationOpensInThePopoverAndTheQueryHelpInTheBrowser) {
    // The tree is written while the popover is up. After Escape the script waits until the popover
    // is hidden before it selects the next page.
    const json steps = {
        {{"wait", "idle"}},
        {{"click", "commandModeButtonSettings"}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"ESLint"}}}}},
        {{"wait", "idle"}},
        {{"set", {{"control", "searchField"}, {"value", "no-undef"}}}},
        {{"wait", "idle"}},
        {{"click", "ruleDocumentationButton"}},
        {{"wait", {{"visible", "ruleDocumentationPopover"}}}},
        {{"tree", "docs.json"}},
        {{"keys", {{"control", "ruleDocumentationPopover"}, {"key", "Escape"}}}},
        {{"wait", {{"hidden", "ruleDocumentationPopover"}}}},
        {{"select", {{"control", "settingsOutlineView"}, {"items", {"Target Browsers"}}}}},
        {{"wait", "idle"}},
        {{"click", "syntaxHelpButton"}},
    };
    const ProcessResult r = testing::runHarness(json{{"steps", steps}}, folder_.path() / "script.json",
                                                site(), folder_.path() / "home", output());
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    // The search is narrowed to the popover, so a widget of the same name elsewhere in the window
    // cannot answer for it.
    const json popover = testing::widgetNamed(outputJson("docs.json"), "ruleDocumentationPopover");
    EXPECT_EQ(testing::widgetNamed(popover, "titleTextField").value("text", ""), "ESLint Documentation");
    EXPECT_EQ(testing::widgetNamed(popover, "loadingPlaceholderTextField").value("text", ""),
              "Downloading Documentation");
    // The rule's page was not handed to the browser; the query help was.
    EXPECT_EQ(
        outputJson("desktop-calls.json"),
        json::array({{{"action", "openURL"},
                      {"arguments", {"https://github.com/browserslist/browserslist#best-practices"}}}}));
}

}  // namespace
}  // namespace pelorin
