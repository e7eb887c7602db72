/*
 * Turns a fixed list of desktop file IDs into a menu in two steps that callers join.
 * installedEditors() looks each ID up in the data folders and returns the usable entries as plain
 * values; menu() makes one action for each value it is given and hands that value back when the
 * action is triggered. No state is kept between the calls except the constant list.
 */
#include "ui/kit/CodeEditorMenu.h"

#include <QFileInfo>
#include <QIcon>
#include <QMenu>

#include <filesystem>
#include <system_error>

#include "platform/DesktopEntry.h"
#include "platform/SystemDesktopServices.h"

namespace pelorin {

const std::vector<std::string>& CodeEditorMenu::editorIDs() {
    static const std::vector<std::string> ids = {
        "code.desktop",
        "com.visualstudio.code.desktop",
        "code-oss.desktop",
        "codium.desktop",
        "com.vscodium.codium.desktop",
        "dev.zed.Zed.desktop",
        "emacs.desktop",
        "org.gnu.emacs.desktop",
        "geany.desktop",
        "org.geany.Geany.desktop",
        "gvim.desktop",
        "org.vim.Vim.desktop",
        "org.kde.kate.desktop",
        "jetbrains-phpstorm.desktop",
        "com.jetbrains.PhpStorm.desktop",
        "jetbrains-webstorm.desktop",
        "com.jetbrains.WebStorm.desktop",
        "sublime_text.desktop",
        "com.sublimetext.three.desktop",
        "org.gnome.TextEditor.desktop",
        "org.gnome.gedit.desktop",
        "org.xfce.mousepad.desktop",
    };
    return ids;
}

// The outer loop runs over the IDs, so the result follows the list and not the folders; each ID
// adds at most one editor.
std::vector<DesktopApplication> CodeEditorMenu::installedEditors(const std::vector<std::string>& dataDirs) {
    std::vector<DesktopApplication> found;
    for (const std::string& id : editorIDs()) {
        for (const std::string& dir : dataDirs) {
            const std::filesystem::path file = std::filesystem::path(dir) / "applications" / id;
            std::error_code ec;
            // With the error code a missing or unreadable folder does not throw; it counts as not
            // found, and the next folder is tried.
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            // The first entry of an ID hides the others, even a hidden one.
            const std::optional<DesktopEntry> entry = DesktopEntry::read(file);
            if (entry && entry->type == "Application" && !entry->hidden && !entry->exec.empty())
                found.push_back(entry->application(id, file.string()));
            // Reached for an entry that was refused or could not be read as well, so a less
            // important folder never replaces it.
            break;
        }
    }
    return found;
}

std::vector<DesktopApplication> CodeEditorMenu::installedEditors() {
    return installedEditors(SystemDesktopServices::Folders::fromEnvironment().dataDirs);
}

QMenu* CodeEditorMenu::menu(const std::vector<DesktopApplication>& editors,
                            const std::function<void(const DesktopApplication&)>& chosen, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("codeEditorsMenu");
    for (const DesktopApplication& editor : editors) {
        QIcon icon;
        const QString name = QString::fromStdString(editor.icon);
        // An icon given as an absolute path is loaded from that file, another name is looked up in
        // the icon theme, and an empty one leaves the item without an icon.
        if (!name.isEmpty()) icon = QFileInfo(name).isAbsolute() ? QIcon(name) : QIcon::fromTheme(name);
        QAction* action = menu->addAction(icon, QString::fromStdString(editor.name));
        action->setData(QString::fromStdString(editor.id));
        // Both are captured by value, because the caller's vector and function may be gone by the
        // time an item is chosen.
        QObject::connect(action, &QAction::triggered, menu, [chosen, editor] {
            if (chosen) chosen(editor);
        });
    }
    return menu;
}

}  // namespace pelorin
