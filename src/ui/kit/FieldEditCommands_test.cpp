/*
 * Tries the Edit menu's commands on real widgets that are never shown, handing each one over as if
 * it had the keyboard. One test compares canPerform() with a table of expected answers per kind of
 * widget; the other runs perform() on a single line edit and reads back its text. Both work
 * through the application's clipboard, so the order of steps matters: paste depends on what an
 * earlier step left there.
 */
#include "ui/kit/FieldEditCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeView>

#include <string>
#include <vector>

namespace pelorin {
namespace {

using Command = FieldEditCommands::Command;

// What each command may do now, in the order of the menu.
std::vector<bool> offered(QWidget* focus) {
    // One answer per entry of items(), so the expected lists below also fix the menu's order.
    std::vector<bool> out;
    for (const FieldEditCommands::Item& item : FieldEditCommands::items())
        out.push_back(FieldEditCommands::canPerform(item.command, focus));
    return out;
}

TEST(FieldEditCommandsTest, EachFieldIsOfferedWhatItCanDoNow) {
    // Filled before the table runs, because paste is offered only while the clipboard has text.
    QApplication::clipboard()->setText("pasted");
    QLineEdit empty;
    QLineEdit typed;
    typed.insert("abc");  // undoable, nothing selected
    QLineEdit selected;
    // Unlike insert(), setText() resets the undo history, so this field has a selection but
    // nothing to undo.
    selected.setText("abc");
    selected.selectAll();
    QLineEdit readOnly;
    readOnly.setText("abc");
    readOnly.selectAll();
    readOnly.setReadOnly(true);
    QLineEdit password;
    password.setText("secret");
    password.setEchoMode(QLineEdit::Password);
    // With the text selected, only the echo mode can be the reason that cut and copy are refused.
    password.selectAll();
    QPlainTextEdit view;
    view.setPlainText("text");
    view.selectAll();
    QSpinBox spin;
    spin.setValue(5);
    QComboBox fixedPopUp;
    fixedPopUp.addItem("one");
    QTreeView list;

    struct Case {
        const char* what;
        QWidget* focus;
        // undo, redo, cut, copy, paste, select all
        std::vector<bool> offered;
    };
    const std::vector<Case> cases = {
        {"nothing has the keyboard", nullptr, {false, false, false, false, false, false}},
        {"an empty field", &empty, {false, false, false, false, true, false}},
        {"typed text", &typed, {true, false, false, false, true, true}},
        {"selected text", &selected, {false, false, true, true, true, true}},
        {"a read-only field", &readOnly, {false, false, false, true, false, true}},
        {"a password stays in its field", &password, {false, false, false, false, true, true}},
        {"a text view", &view, {false, false, true, true, true, true}},
        {"a spin box's field", &spin, {false, false, false, false, true, true}},
        {"a pop-up without a field", &fixedPopUp, {false, false, false, false, false, false}},
        {"a list", &list, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(offered(c.focus), c.offered) << c.what;

    // The same field was offered paste in the table above, so the clipboard alone makes the
    // difference.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(FieldEditCommands::canPerform(Command::paste, &empty));
}

TEST(FieldEditCommandsTest, TheCommandsActOnTheField) {
    QLineEdit field;
    field.setText("hello");
    FieldEditCommands::perform(Command::selectAll, &field);
    EXPECT_EQ(field.selectedText(), "hello");
    FieldEditCommands::perform(Command::cut, &field);
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "hello");
    FieldEditCommands::perform(Command::paste, &field);
    // Each paste is an undo step of its own, so one undo takes "hellohello" back to "hello".
    FieldEditCommands::perform(Command::paste, &field);
    EXPECT_EQ(field.text(), "hellohello");
    FieldEditCommands::perform(Command::undo, &field);
    EXPECT_EQ(field.text(), "hello");
    FieldEditCommands::perform(Command::redo, &field);
    EXPECT_EQ(field.text(), "hellohello");
    // What a field cannot do is not done.
    field.setReadOnly(true);
    // The pastes are still in the history, so only the read-only state keeps the text as it is.
    FieldEditCommands::perform(Command::undo, &field);
    EXPECT_EQ(field.text(), "hellohello");
}

}  // namespace
}  // namespace pelorin
