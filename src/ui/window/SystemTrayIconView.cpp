/*
 * Wraps a QSystemTrayIcon: the setters forward to it, a state is turned into an icon by way of an
 * image name, and clicks come back through one replaceable handler.
 */
#include "ui/window/SystemTrayIconView.h"

#include <QSystemTrayIcon>

#include "ui/kit/DrawnControl.h"

namespace pelorin {

TrayIconView::~TrayIconView() = default;

SystemTrayIconView::SystemTrayIconView() : icon_(std::make_unique<QSystemTrayIcon>()) {
    // The icon is also the connection's context object, so the connection ends with the icon.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // The context click opens the menu on its own.
                         if (reason == QSystemTrayIcon::Context) return;
                         // Looked up at click time, so the handler may be set or replaced later;
                         // without one, clicks do nothing.
                         if (activated_) activated_();
                     });
}

SystemTrayIconView::~SystemTrayIconView() = default;

bool SystemTrayIconView::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

QString SystemTrayIconView::imageName(Image image) {
    switch (image) {
        case Image::paused: return "tray-paused";
        case Image::compiling: return "tray-compiling";
        case Image::error: return "tray-error";
        case Image::warning: return "tray-warning";
        // Leaves the switch for the shared return below, which also serves values outside the
        // enumerators.
        case Image::normal: break;
    }
    return "tray-normal";
}

void SystemTrayIconView::setImage(Image image) { icon_->setIcon(DrawnControl::icon(imageName(image))); }
void SystemTrayIconView::setToolTip(const QString& text) { icon_->setToolTip(text); }
void SystemTrayIconView::setMenu(QMenu* menu) { icon_->setContextMenu(menu); }
void SystemTrayIconView::setVisible(bool visible) { icon_->setVisible(visible); }
void SystemTrayIconView::setActivatedHandler(std::function<void()> handler) { activated_ = std::move(handler); }

}  // namespace pelorin
