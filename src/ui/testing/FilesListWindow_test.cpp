// The files list and the sidebar in the window over the real core, driven
// through pelorin-ui-harness: what the application writes itself shows as
// soon as what the user writes does, and each project's selection comes
// back on the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Process.h"
#include "platform/testing/TempFolder.h"
#include "ui/testing/HarnessRun.h"
#include "ui/testing/HarnessTesting.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testing::readFile;

// The rows of an item view as "folder/name" paths, in the list's order
// (the rows of closed folders too); with `selectedOnly`, only those
// selected.
std::vector<std::string> rowPaths(const json& tree, const std::string& view, bool selectedOnly = false) {
    std::vector<std::string> out;
    auto collect = [&](const json& rows, const std::string& prefix, const auto& self) -> void {
        for (const json& row : rows) {
            const std::string path = prefix + row.value("text", std::string());
            if (!selectedOnly || row.value("selected", false)) out.push_back(path);
            self(row.value("children", json::array()), path + "/", self);
        }
    };
    collect(testing::widgetNamed(tree, view).value("rows", json::array()), "", collect);
    return out;
}

// What the sidebar says below each project's title.
std::vector<std::string> projectDetails(const json& tree) {
    std::vector<std::string> out;
    for (const json& group : testing::widgetNamed(tree, "projectsOutlineView").value("rows", json::array()))
        for (const json& row : group.value("children", json::array()))
            out.push_back(row.value("text", std::string()) + ": " + row.value("detail", std::string()));
    return out;
}

class FilesListWindowTest : public ::testing::Test {
  protected:
    fs::path fixture() const { return folder_.path() / "sites"; }
    fs::path home() const { return folder_.path() / "home"; }
    fs::path output() const { return folder_.path() / "out"; }
    json read(const std::string& name) const { return testing::readJson(output() / name); }
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories((fixture() / relative).parent_path());
        std::ofstream(fixture() / relative, std::ios::binary) << text;
    }

    ProcessResult run(const json& projects, const json& steps) {
        fs::remove_all(output());
        const json script{{"projects", projects}, {"steps", steps}};
        return testing::runHarness(script, folder_.path() / "script.json", fixture(), home(), output(),
                                   std::chrono::minutes(8));
    }

    testing::TempFolder folder_{"files-list-window"};
};

// A whole-project build writes a stylesheet into a folder it makes; a
// stylesheet the user adds is built beside itself. Both outputs, and the
// folder with its file, are in the list and counted in the sidebar without
// a refresh: a refresh afterwards changes nothing.
TEST_F(FilesListWindowTest, WhatTheApplicationWritesIsListedWithoutARefresh) {
    put("site/index.html", "<p>site</p>\n");
    put("site/scss/style.scss", "a { b: c; }\n");
    // The stylesheet's output is chosen in a folder that is not there yet.
    put("site/config.pelorin3",
        json{{"settingsFileVersion", "3"},
             {"creatorBuild", "37000"},
             {"files", {{"/scss/style.scss", {{"ft", 4}, {"oA", 0}, {"oAP", "/css/style.css"}, {"oF", 3}}}}}}
            .dump(2));
    const ProcessResult r = run({"site"}, {
        {{"wait", "idle"}},
        {{"select", {{"project", "site"}}}},
        {{"build", "site"}},
        {{"wait", {{"project", "site"}, {"exists", "css/style.css"}}}},
        {{"wait", {{"control", "filesOutlineView"}, {"row", "style.css"}}}},
        {{"write", {{"file", "site/scss/more.scss"}, {"text", "b { c: d; }\n"}}}},
        {{"wait", {{"project", "site"}, {"exists", "scss/more.css"}}}},
        {{"wait", {{"control", "filesOutlineView"}, {"row", "more.css"}}}},
        {{"wait", "idle"}},
        {{"tree", "written.json"}},
        {{"click", "commandButtonRefresh"}},
        {{"wait", "idle"}},
        {{"tree", "refreshed.json"}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const std::vector<std::string> rows = rowPaths(read("written.json"), "filesOutlineView");
    for (const char* path : {"css", "css/style.css", "scss/more.css", "scss/more.scss"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), path), rows.end()) << path;
    EXPECT_EQ(rows, rowPaths(read("refreshed.json"), "filesOutlineView"));
    EXPECT_EQ(projectDetails(read("written.json")), projectDetails(read("refreshed.json")));
}

// A project and a file named with a line break read on their one line:
// the project's title and the window's, where the break shows as a blank.
TEST_F(FilesListWindowTest, NamesWithALineBreakReadOnOneLine) {
    put("two\nlines/new\nname.scss", "a { b: c; }\n");
    const ProcessResult r =
        run({"two\nlines"}, {
                                {{"wait", "idle"}},
                                {{"select", {{"project", "two\nlines"}}}},
                                {{"wait", {{"control", "filesOutlineView"}, {"row", "new\nname.scss"}}}},
                                {{"tree", "shown.json"}},
                            });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json tree = read("shown.json");
    EXPECT_EQ(testing::widgetNamed(tree, "projectTitleButton").value("text", ""), "two lines");
    EXPECT_EQ(testing::widgetNamed(tree, "mainWindow").value("title", ""), "two lines \u2014 Pelorin");
}

// Each project has its files selected again when it is shown again, also
// on the next start of the application.
TEST_F(FilesListWindowTest, EachProjectsSelectedFilesComeBackOnTheNextStart) {
    put("one/index.html", "<p>one</p>\n");
    put("one/sub/a.html", "<p>a</p>\n");
    put("two/index.html", "<p>two</p>\n");
    put("two/b.html", "<p>b</p>\n");
    const ProcessResult first = run({"one", "two"}, {
        {{"wait", "idle"}},
        {{"select", {{"project", "one"}}}},
        {{"select", {{"files", {"sub/a.html"}}}}},
        {{"select", {{"project", "two"}}}},
        {{"select", {{"files", {"b.html"}}}}},
        {{"select", {{"project", "one"}}}},
        {{"wait", {{"control", "filesOutlineView"}, {"row", "a.html"}}}},
        {{"tree", "one-again.json"}},
        {{"select", {{"project", "two"}}}},
        {{"wait", {{"control", "filesOutlineView"}, {"row", "b.html"}}}},
    });
    ASSERT_EQ(first.terminationStatus, 0) << first.standardError;
    EXPECT_EQ(rowPaths(read("one-again.json"), "filesOutlineView", true), std::vector<std::string>{"sub/a.html"});

    const ProcessResult again = run(json::array(), {
        {{"wait", "idle"}},
        {{"wait", {{"control", "projectTitleButton"}, {"text", "two"}}}},
        {{"wait", {{"control", "filesOutlineView"}, {"row", "b.html"}}}},
        {{"tree", "two.json"}},
        {{"select", {{"project", "one"}}}},
        {{"wait", {{"control", "filesOutlineView"}, {"row", "a.html"}}}},
        {{"tree", "one.json"}},
    });
    ASSERT_EQ(again.terminationStatus, 0) << again.standardError;
    EXPECT_EQ(rowPaths(read("two.json"), "filesOutlineView", true), std::vector<std::string>{"b.html"});
    EXPECT_EQ(rowPaths(read("one.json"), "filesOutlineView", true), std::vector<std::string>{"sub/a.html"});
}

// Open With in a file's menu lists the code editors installed first, above
// a separator, and then what else opens the file.
TEST_F(FilesListWindowTest, OpenWithOffersTheInstalledCodeEditorsFirst) {
    put("site/index.html", "<p>site</p>\n");
    put("site/css/site.scss", "a { b: c; }\n");
    fs::create_directories(home() / "data/applications");
    std::ofstream(home() / "data/applications/geany.desktop")
        << "[Desktop Entry]\nType=Application\nName=Geany\nExec=geany %F\nIcon=geany\n";
    const ProcessResult r = run({"site"}, {
        {{"wait", "idle"}},
        {{"select", {{"files", {"css/site.scss"}}}}},
        {{"later", {{"ms", 800},
                    {"steps", {{{"tree", "menu.json"}}, {{"keys", {{"control", "filesListContextMenu"},
                                                                  {"key", "Escape"}}}}}}}}},
        {{"rightClick", {{"control", "filesOutlineView"}, {"row", "site.scss"}}}},
    });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    const json items = testing::widgetNamed(read("menu.json"), "openWithMenu").value("items", json::array());
    ASSERT_GE(items.size(), 2u) << items.dump();
    EXPECT_EQ(items[0].value("text", ""), "Geany") << items.dump();
    EXPECT_EQ(items[1], "-") << items.dump();
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const json& item) { return item.is_object() && item.value("text", "") == "Geany"; }),
              1)
        << items.dump();
}

// A right click on a row outside the selection: the menu is that row's,
// it is ringed while the menu is up, and Quick Look shows it, as the
// menu's other items act on it.
TEST_F(FilesListWindowTest, TheContextMenuActsOnTheClickedRowAndMarksIt) {
    put("site/index.html", "<p>site</p>\n");
    put("site/css/site.scss", "a { b: c; }\n");
    const ProcessResult r =
        run({"site"}, {
                          {{"wait", "idle"}},
                          {{"select", {{"files", {"css/site.scss"}}}}},
                          {{"later",
                            {{"ms", 800},
                             {"steps",
                              {{{"tree", "menu.json"}},
                               {{"choose", {{"menu", "filesListContextMenu"}, {"item", "Quick Look"}}}}}}}}},
                          {{"rightClick", {{"control", "filesOutlineView"}, {"row", "index.html"}}}},
                          {{"wait", {{"visible", "filePreviewWindow"}}}},
                          {{"tree", "look.json"}},
                      });
    ASSERT_EQ(r.terminationStatus, 0) << r.standardError;
    std::vector<std::string> marked;
    auto collect = [&marked](const json& rows, const auto& self) -> void {
        for (const json& row : rows) {
            if (row.value("menuTarget", false)) marked.push_back(row.value("text", std::string()));
            self(row.value("children", json::array()), self);
        }
    };
    collect(testing::widgetNamed(read("menu.json"), "filesOutlineView").value("rows", json::array()),
            collect);
    EXPECT_EQ(marked, std::vector<std::string>{"index.html"});
    const json look = read("look.json");
    EXPECT_EQ(testing::widgetNamed(look, "previewTitle").value("text", ""), "index.html");
    const json source = testing::widgetNamed(look, "SourcePreviewPanel");
    EXPECT_TRUE(source.is_null() || !source.value("visible", false)) << source.dump().substr(0, 200);
    // The menu gone, no row is marked.
    marked.clear();
    collect(testing::widgetNamed(look, "filesOutlineView").value("rows", json::array()), collect);
    EXPECT_TRUE(marked.empty());
}

}  // namespace
}  // namespace pelorin
