#pragma once
// The menu of code editors installed on this machine, for the "Open With"
// menus: one item per editor of a fixed list of desktop entries, in the
// list's order, each titled with the entry's name and showing its icon.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "platform/DesktopServices.h"

class QMenu;
class QWidget;

namespace pelorin {

class CodeEditorMenu {
public:
    // The desktop file IDs of the editors offered, in the menu's order.
    static const std::vector<std::string>& editorIDs();

    // The editors of the list whose desktop entry is found in the
    // "applications" folder of one of `dataDirs` (most important first; the
    // first entry of an ID wins) and is an application that is not hidden.
    static std::vector<DesktopApplication> installedEditors(const std::vector<std::string>& dataDirs);
    // The same in the desktop's data folders (XDG_DATA_HOME, XDG_DATA_DIRS).
    static std::vector<DesktopApplication> installedEditors();

    // A new menu with one item per editor; choosing one calls `chosen`
    // with it. Empty when there is none. The caller owns the menu.
    static QMenu* menu(const std::vector<DesktopApplication>& editors,
                       const std::function<void(const DesktopApplication&)>& chosen, QWidget* parent = nullptr);
};

}  // namespace pelorin
