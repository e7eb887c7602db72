#pragma once
// The Edit menu's text commands (Undo, Redo, Cut, Copy, Paste, Select All)
// on the field that has the keyboard: a line edit (also inside a spin box
// or an editable pop-up) or a text view. What a field cannot do now (undo
// with nothing to undo, cut in a read-only field or with nothing selected,
// paste without text on the clipboard) is not offered. Main thread.
#include <QString>

#include <array>

class QWidget;

namespace pelorin {

class FieldEditCommands {
  public:
    FieldEditCommands() = delete;

    enum class Command { undo, redo, cut, copy, paste, selectAll };
    struct Item {
        Command command;
        const char* objectName;  // "undoMenuAction" ...
        const char* title;
        const char* keys;        // shown beside the title: the field's own keys
    };
    static const std::array<Item, 6>& items();

    // Whether `focus` (the widget with the keyboard, or null) is a field
    // that can do `command` now.
    static bool canPerform(Command command, QWidget* focus);
    // Does it; nothing when it cannot.
    static void perform(Command command, QWidget* focus);
};

}  // namespace pelorin
