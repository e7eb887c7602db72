/*
 * Stateless helpers for drawn controls: a window-state test, an icon lookup and a font.
 */
#include "ui/kit/DrawnControl.h"

#include <QApplication>
#include <QFile>
#include <QVariant>
#include <QWidget>

#include "platform/Paths.h"

namespace pelorin {

bool DrawnControl::isInMainWindow(const QWidget* control) {
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        // The walk starts at the control itself, so the nearest widget with the property decides;
        // an explicit false counts as set.
        const QVariant forced = w->property(mainWindowProperty);
        if (forced.isValid()) return forced.toBool();
    }
    return control && control->window()->isActiveWindow();
}

QIcon DrawnControl::icon(const QString& name) {
    const QString path = QString::fromStdString((resourcesDirectory() / "icons").string()) + "/" + name + ".svg";
    // A QIcon made from a missing file's path is not null, hence the test.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QFont DrawnControl::systemFont(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace pelorin
