/*
 * Lets one set of edit commands act on whichever field has the focus. canPerform answers whether a
 * command applies now, and perform asks it again before acting, so a stale menu state does no
 * harm. Both sort the widget the same way: first a line edit, found by lineEditOf, then the two
 * kinds of text view. A new kind of field has to be added to both.
 */
#include "ui/kit/FieldEditCommands.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace pelorin {

namespace {

using Command = FieldEditCommands::Command;

// The line edit a widget edits through: itself, or a spin box's or an
// editable pop-up's own.
QLineEdit* lineEditOf(QWidget* focus) {
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) return edit;
    // A pop-up that is not editable gives null and, being no text view either, supports no
    // command.
    if (auto* box = qobject_cast<QComboBox*>(focus)) return box->isEditable() ? box->lineEdit() : nullptr;
    // The spin box's own lineEdit() is protected, so the edit is found as its child.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus)) return spin->findChild<QLineEdit*>();
    return nullptr;
}

bool clipboardHasText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // Text that is present but empty counts as none, so Paste stays off.
    return data && data->hasText() && !data->text().isEmpty();
}

// A text view's commands, for QTextEdit and QPlainTextEdit alike.
template <class View>
bool canPerformIn(Command command, View* view) {
    // Read-only views keep Copy and Select All; the commands that change text need an editable
    // one. The template is needed because the two view classes share these method names but no
    // base class that declares them.
    const bool editable = !view->isReadOnly();
    const bool selected = view->textCursor().hasSelection();
    switch (command) {
        case Command::undo: return editable && view->document()->isUndoAvailable();
        case Command::redo: return editable && view->document()->isRedoAvailable();
        case Command::cut: return editable && selected;
        case Command::copy: return selected;
        case Command::paste: return editable && view->canPaste();
        case Command::selectAll: return !view->document()->isEmpty();
    }
    // Reached only by a value outside the enumerators; without a default case, the compiler can
    // warn when a new command is not handled.
    return false;
}

template <class View>
void performIn(Command command, View* view) {
    switch (command) {
        case Command::undo: view->undo(); break;
        case Command::redo: view->redo(); break;
        case Command::cut: view->cut(); break;
        case Command::copy: view->copy(); break;
        case Command::paste: view->paste(); break;
        case Command::selectAll: view->selectAll(); break;
    }
}

}  // namespace

// The table is built once and returned by reference, so references to its items stay valid while
// the program runs.
const std::array<FieldEditCommands::Item, 6>& FieldEditCommands::items() {
    static const std::array<Item, 6> all{{
        {Command::undo, "undoMenuAction", "Undo", "Ctrl+Z"},
        {Command::redo, "redoMenuAction", "Redo", "Ctrl+Shift+Z"},
        {Command::cut, "cutMenuAction", "Cut", "Ctrl+X"},
        {Command::copy, "copyMenuAction", "Copy", "Ctrl+C"},
        {Command::paste, "pasteMenuAction", "Paste", "Ctrl+V"},
        {Command::selectAll, "selectAllMenuAction", "Select All", "Ctrl+A"},
    }};
    return all;
}

bool FieldEditCommands::canPerform(Command command, QWidget* focus) {
    // Also covers having no focus widget, so callers may pass null.
    if (!focus || !focus->isEnabled()) return false;
    if (QLineEdit* edit = lineEditOf(focus)) {
        const bool editable = !edit->isReadOnly();
        // A password field's text stays where it is.
        const bool copiable = edit->echoMode() == QLineEdit::Normal && edit->hasSelectedText();
        switch (command) {
            case Command::undo: return editable && edit->isUndoAvailable();
            case Command::redo: return editable && edit->isRedoAvailable();
            case Command::cut: return editable && copiable;
            case Command::copy: return copiable;
            case Command::paste: return editable && clipboardHasText();
            case Command::selectAll: return !edit->text().isEmpty();
        }
        return false;
    }
    if (auto* view = qobject_cast<QPlainTextEdit*>(focus)) return canPerformIn(command, view);
    if (auto* view = qobject_cast<QTextEdit*>(focus)) return canPerformIn(command, view);
    return false;
}

void FieldEditCommands::perform(Command command, QWidget* focus) {
    // This guard carries the null, disabled, read-only and password rules; the calls below rely on
    // it and check nothing themselves.
    if (!canPerform(command, focus)) return;
    if (QLineEdit* edit = lineEditOf(focus)) {
        switch (command) {
            case Command::undo: edit->undo(); break;
            case Command::redo: edit->redo(); break;
            case Command::cut: edit->cut(); break;
            case Command::copy: edit->copy(); break;
            case Command::paste: edit->paste(); break;
            case Command::selectAll: edit->selectAll(); break;
        }
        return;
    }
    // Neither view class derives from the other, so the order of these two tests does not matter.
    if (auto* view = qobject_cast<QPlainTextEdit*>(focus)) return performIn(command, view);
    if (auto* view = qobject_cast<QTextEdit*>(focus)) return performIn(command, view);
}

}  // namespace pelorin
