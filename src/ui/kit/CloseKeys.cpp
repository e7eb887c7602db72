/*
 * Gives a window one shortcut per closing key, each owned by the window and calling its close().
 */
#include "ui/kit/CloseKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace pelorin {

void CloseKeys::install(QWidget* window) {
    if (!window) return;
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    // Added only when the platform's list lacks it: two shortcuts on one key in the same window
    // are ambiguous, and Qt then does not emit activated.
    if (!keys.contains(QKeySequence(Qt::CTRL | Qt::Key_W))) keys.append(QKeySequence(Qt::CTRL | Qt::Key_W));
    keys.append(QKeySequence(Qt::Key_Escape));
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, window);
        shortcut->setObjectName("closeWindowShortcut");
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [window] { window->close(); });
    }
}

}  // namespace pelorin
