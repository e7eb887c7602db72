#pragma once
// The tray icon of the desktop (QSystemTrayIcon), with our own drawings
// resources/icons/tray-<state>.svg. Main thread only.
#include <memory>

#include "ui/window/TrayIconView.h"

class QSystemTrayIcon;

namespace pelorin {

class SystemTrayIconView : public TrayIconView {
public:
    SystemTrayIconView();
    ~SystemTrayIconView() override;

    bool isAvailable() const override;
    void setImage(Image image) override;
    void setToolTip(const QString& text) override;
    void setMenu(QMenu* menu) override;
    void setVisible(bool visible) override;
    void setActivatedHandler(std::function<void()> handler) override;

    // The drawing's name for an image ("tray-paused").
    static QString imageName(Image image);

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::function<void()> activated_;
};

}  // namespace pelorin
