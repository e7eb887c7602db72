#include "ui/updates/UpdateAppIcon.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QSvgRenderer>

#include "platform/Paths.h"

namespace pelorin {

QPixmap updateAppIcon(int size) {
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    const QString file = QString::fromStdString((resourcesDirectory() / "icons").string()) +
                         (dark ? "/appIconWhite128x128.svg" : "/appIconBlack128x128.svg");
    QSvgRenderer renderer(file);
    if (!renderer.isValid()) return {};
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

}  // namespace pelorin
