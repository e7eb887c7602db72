#pragma once
// What the tray icon controller needs of an icon in the desktop's tray: an
// image, a tooltip, a menu, shown or not, and a click. The real one wraps
// QSystemTrayIcon (SystemTrayIconView); tests record what is asked.
#include <QString>

#include <functional>

class QMenu;

namespace pelorin {

class TrayIconView {
public:
    // The images the icon shows, one per state of the application.
    enum class Image { normal, paused, compiling, error, warning };

    virtual ~TrayIconView();
    // Whether the desktop has a tray to put the icon in.
    virtual bool isAvailable() const = 0;
    virtual void setImage(Image image) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Not owned.
    virtual void setMenu(QMenu* menu) = 0;
    virtual void setVisible(bool visible) = 0;
    // A click on the icon (not the one that opens its menu).
    virtual void setActivatedHandler(std::function<void()> handler) = 0;
};

}  // namespace pelorin
