/*
 * Runs the editor lookup on desktop entries written into a temporary folder, so the result does
 * not depend on what the machine has installed. The tests write entries with entry(), pass dirs()
 * to installedEditors() and compare names or IDs. The menu test goes one step further and triggers
 * an action without showing the menu.
 */
#include "ui/kit/CodeEditorMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Provides two data folders, "home" and "system"; dirs() names "home" first, which makes it the
// more important one. A folder exists only once entry() has written to it.
class CodeEditorMenuTest : public ::testing::Test {
protected:
    // An entry in the applications folder of data folder `dir`.
    void entry(const std::string& dir, const std::string& id, const std::string& body) {
        const fs::path folder = folder_.path() / dir / "applications";
        fs::create_directories(folder);
        // The stream is a temporary, closed at the end of this statement, so the entry is complete
        // on disk before a lookup reads it.
        std::ofstream(folder / id) << "[Desktop Entry]\n" << body;
    }
    std::vector<std::string> dirs() const {
        return {(folder_.path() / "home").string(), (folder_.path() / "system").string()};
    }
    testing::TempFolder folder_{"code-editors"};
};

TEST_F(CodeEditorMenuTest, InstalledEditorsComeInTheListsOrderAndTheFirstFolderWins) {
    // Written before the entries for Code, yet expected after them: the order comes from the
    // editor list, not from the order of writing.
    entry("system", "sublime_text.desktop", "Type=Application\nName=Sublime\nExec=subl %F\n");
    entry("system", "code.desktop", "Type=Application\nName=Code (system)\nExec=code %F\n");
    // The same ID exists in both folders, and the name "Code" without "(system)" shows which one
    // was taken.
    entry("home", "code.desktop", "Type=Application\nName=Code\nExec=code --new-window %F\nIcon=code\n");
    // Hidden in the user's folder: the system's entry of that ID is hidden too.
    entry("home", "org.kde.kate.desktop", "Type=Application\nName=Kate\nExec=kate\nHidden=true\n");
    entry("system", "org.kde.kate.desktop", "Type=Application\nName=Kate\nExec=kate\n");
    // Not an editor of the list, not an application, no program.
    entry("system", "org.example.Viewer.desktop", "Type=Application\nName=Viewer\nExec=viewer\n");
    entry("system", "geany.desktop", "Type=Link\nName=Geany\nURL=https://example.org\n");
    entry("system", "emacs.desktop", "Type=Application\nName=Emacs\n");

    std::vector<std::string> names;
    for (const DesktopApplication& editor : CodeEditorMenu::installedEditors(dirs())) names.push_back(editor.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Code", "Sublime"}));
    // A data folder that does not exist gives an empty result, not an error.
    EXPECT_TRUE(CodeEditorMenu::installedEditors({(folder_.path() / "none").string()}).empty());
}

TEST_F(CodeEditorMenuTest, ChoosingAnItemOpensWithThatEditor) {
    entry("home", "code.desktop", "Type=Application\nName=Code\nExec=code %F\n");
    entry("home", "dev.zed.Zed.desktop", "Type=Application\nName=Zed\nExec=zed %U\n");
    std::vector<std::string> chosen;
    // The menu has no parent, so the test must own it. The callback refers to chosen, which is
    // declared earlier and therefore outlives the menu.
    std::unique_ptr<QMenu> menu(CodeEditorMenu::menu(CodeEditorMenu::installedEditors(dirs()),
                                                     [&](const DesktopApplication& a) { chosen.push_back(a.id); }));
    // Stops the test here on a wrong count, since the next lines index the second action.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Zed");
    menu->actions()[1]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"dev.zed.Zed.desktop"}));
}

}  // namespace
}  // namespace pelorin
