#pragma once
// The tray icon: shown while the interface mode asks for it (not 0) and the
// desktop has a tray, with the tray menu. Its image tells, first that
// applies: file watching paused, work running (task groups or the model
// busy), the latest result an error, a warning, else the normal image.
// Opening its menu acknowledges an error or a warning (the normal image
// until the next change) unless watching is paused. What it watches is
// observed only while it is shown. Main thread only.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "log/LPCompilerResultType.h"
#include "platform/Subscription.h"
#include "ui/window/TrayIconView.h"

class QMenu;

namespace pelorin {

class WindowAppOperations;

class TrayIcon {
public:
    // The defaults key of the interface mode: 0 the window only, 1 the tray
    // icon first (the window still shows), 2 both. Absent: 2.
    static constexpr const char* interfaceModeKey = "interfaceMode";
    static constexpr std::int64_t defaultInterfaceMode = 2;

    struct Status {
        bool paused = false;
        bool compiling = false;
        LPCompilerResultType latestResult = LPCompilerResultType::none;
    };
    static TrayIconView::Image imageFor(const Status& status);
    static QString toolTipFor(TrayIconView::Image image);

    // Registers an observation that calls `changed` on the main thread;
    // it lasts as long as the subscription.
    using Observe = std::function<Subscription(std::function<void()> changed)>;

    // `menu` is not owned.
    TrayIcon(std::unique_ptr<TrayIconView> view, QMenu* menu, std::function<Status()> status,
             std::vector<Observe> observations);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The status of the application controller and what changes it.
    static std::function<Status()> appStatus(WindowAppOperations& app);
    static std::vector<Observe> appObservations(WindowAppOperations& app);

    // Shows or hides the icon for the interface mode.
    void configure(std::int64_t interfaceMode);
    bool isShown() const { return shown_; }
    // The image for the status now.
    void update();
    // The tray menu is about to open.
    void menuWillOpen();
    // A click on the icon.
    void setActivatedHandler(std::function<void()> handler);

private:
    std::unique_ptr<TrayIconView> view_;
    QMenu* menu_;
    std::function<Status()> status_;
    std::vector<Observe> observations_;
    std::vector<Subscription> subscriptions_;
    bool shown_ = false;
};

}  // namespace pelorin
