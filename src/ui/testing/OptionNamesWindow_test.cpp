// One name per option, in the real window driven through pelorin-ui-harness:
// a file's inspector and its language's settings page call each check box
// the same, letter for letter, and each choice of a pop-up the same (each
// in its own letter case).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Lower-cases a copy byte by byte, so pop-up items that differ only in letter case compare equal:
// "Optimize It" becomes "optimize it". The lambda takes unsigned char because tolower is undefined
// for the negative values a plain char can hold.
std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// What one captured tree shows, filled by collect. The names are the keys that match an inspector
// with a settings page. A box name met twice keeps the last title, while pop-ups sharing a name
// merge their items into one set, without order or duplicates.
struct Shown {
    std::map<std::string, std::string> boxes;              // check box name: its title, as shown
    std::map<std::string, std::set<std::string>> choices;  // pop-up name: its items
    std::set<std::string> labels;
};

// Walks the tree depth first and adds to out. An invisible node ends its branch, so widgets inside
// a hidden pane are left out even if they are marked visible themselves. A node without a visible
// entry counts as hidden.
void collect(const json& node, Shown& out) {
    if (node.is_array()) {
        for (const json& w : node) collect(w, out);
        return;
    }
    if (!node.value("visible", false)) return;
    const std::string name = node.value("objectName", "");
    const std::string kind = node.value("class", "");
    // Part of the class name is enough here, so subclasses named after a check box count too,
    // while a pop-up must be exactly QComboBox. The title is kept unfolded because boxes must
    // agree in letter case.
    if (kind.find("CheckBox") != std::string::npos && !name.empty()) out.boxes[name] = node.value("text", "");
    if (kind == "QComboBox" && !name.empty())
        for (const json& item : node.value("items", json::array()))
            if (!item.get<std::string>().empty()) out.choices[name].insert(folded(item.get<std::string>()));
    if (kind == "QLabel") out.labels.insert(node.value("text", ""));
    for (const json& child : node.value("children", json::array())) collect(child, out);
}

TEST(OptionNamesWindow, TheInspectorAndTheLanguagePagesNameEachOptionAlike) {
    testing::TempFolder folder{"pelorin-option-names"};
    const fs::path site = folder.path() / "site";
    fs::create_directories(site / "pages");
    fs::create_directories(site / "img");
    fs::create_directories(site / "css");
    std::ofstream(site / "pages/about.md") << "# About\n\nHello.\n";
    std::ofstream(site / "css/style.scss") << "a { b: c; }\n";
    std::ofstream(site / "index.pug") << "p Hello\n";
    QImage picture(8, 8, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved.
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString((site / "img/photo.png").string()), "PNG"));
    fs::create_directories(folder.path() / "home");

    // Each file's inspector, then its language's page.
    const std::vector<std::pair<std::string, std::string>> pairs = {{"pages/about.md", "Markdown"},
                                                                    {"index.pug", "Pug"},
                                                                    {"img/photo.png", "PNG"},
                                                                    {"css/style.scss", "Sass"}};
    json steps = json::array({{{"wait", "idle"}}});
    // The index ties the captures together: photo.png is at 2, so its trees are inspector2.json
    // and page2.json, and the comparing loop reads them back by the same number.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        steps.push_back({{"select", {{"files", {pairs[i].first}}}}});
        steps.push_back({{"wait", "idle"}});
        // An image shows its options once it is optimised.
        if (pairs[i].second == "PNG") {
            steps.push_back({{"set", {{"control", "osvPopUpButton"}, {"value", "Optimize It"}}}});
            steps.push_back({{"wait", "idle"}});
        }
        steps.push_back({{"tree", "inspector" + std::to_string(i) + ".json"}});
    }
    steps.push_back({{"click", "commandModeButtonSettings"}});
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // The second entry of a pair is the item picked in the settings list, and also what
        // selects the PNG and Markdown checks.
        steps.push_back({{"select", {{"control", "settingsOutlineView"}, {"items", {pairs[i].second}}}}});
        steps.push_back({{"wait", "idle"}});
        steps.push_back({{"tree", "page" + std::to_string(i) + ".json"}});
    }
    const ProcessResult r = testing::runHarness(json{{"steps", steps}}, folder.path() / "script.json", site,
                                                folder.path() / "home", folder.path() / "out");
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;

    for (std::size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(pairs[i].second);
        Shown inspector, page;
        collect(testing::readJson(folder.path() / "out" / ("inspector" + std::to_string(i) + ".json")),
                inspector);
        collect(testing::readJson(folder.path() / "out" / ("page" + std::to_string(i) + ".json")), page);
        // A name found on one side alone is passed over, so this count keeps two captures with
        // nothing in common from passing as agreement.
        int compared = 0;
        for (const auto& [name, title] : inspector.boxes) {
            auto other = page.boxes.find(name);
            if (other == page.boxes.end()) continue;
            ++compared;
            EXPECT_EQ(title, other->second) << name;
        }
        for (const auto& [name, items] : inspector.choices) {
            auto other = page.choices.find(name);
            if (other == page.choices.end()) continue;
            ++compared;
            // Whole sets are compared, so an item offered on one side only fails.
            EXPECT_EQ(items, other->second) << name;
        }
        // The WebP version's pop-up has a name of its own on each side; both
        // offer to make none alike.
        if (pairs[i].second == "PNG") {
            ++compared;
            // The wanted text is in lower case because collect folds items. If the pop-up was not
            // captured, operator[] adds an empty set and count gives 0, which fails the check.
            EXPECT_TRUE(inspector.choices["webpPresetPopUpButton"].count("do not create a webp image"));
            EXPECT_TRUE(page.choices["webpActivePresetPopUpButton"].count("do not create a webp image"));
        }
        EXPECT_GT(compared, 0);
        if (pairs[i].second == "Markdown") {
            EXPECT_TRUE(inspector.labels.count("CriticMarkup:"));
            EXPECT_TRUE(page.labels.count("CriticMarkup:"));
        }
    }
}

}  // namespace
}  // namespace pelorin
