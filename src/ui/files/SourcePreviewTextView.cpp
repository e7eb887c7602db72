/*
 * Sets up the wrapping, read-only text area and offers each key press to the installed handler.
 * Without a handler, or when it returns false, the press goes on to QPlainTextEdit.
 */
#include "ui/files/SourcePreviewTextView.h"

#include <QKeyEvent>

namespace pelorin {

SourcePreviewTextView::SourcePreviewTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // Comes after setReadOnly(), which chooses interaction flags of its own.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setCursorWidth(0);
    document()->setDocumentMargin(0);
    // Nothing here is undone: colouring a long text records no steps.
    document()->setUndoRedoEnabled(false);
    setViewportMargins(8, 10, 8, 10);
}

void SourcePreviewTextView::keyPressEvent(QKeyEvent* event) {
    if (keyHandler_ && keyHandler_(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace pelorin
