/*
 * Loads the SVG named after the application identifier, sets it as the window icon, and renders
 * pixmaps from the icon in force.
 */
#include "ui/kit/ApplicationIcon.h"

#include <QApplication>
#include <QString>

#include <string>

#include "platform/Paths.h"

namespace pelorin {

QIcon ApplicationIcon::fromResources() {
    const std::string file =
        (resourcesDirectory() / "icons" / (std::string(kApplicationIdentifier) + ".svg")).string();
    return QIcon(QString::fromStdString(file));
}

void ApplicationIcon::install() { QApplication::setWindowIcon(fromResources()); }

QPixmap ApplicationIcon::pixmap(int size) {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = fromResources();
    // At a ratio of 2, size 64 asks for 128 device pixels.
    return icon.pixmap(QSize(size, size), qApp ? qApp->devicePixelRatio() : 1.0);
}

}  // namespace pelorin
