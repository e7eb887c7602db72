#pragma once
// Which application is in front, on an X11 display: the class of the
// active window (the window manager's _NET_ACTIVE_WINDOW), looked at once a
// second while watching, reported when it changes. On other displays
// (Wayland) the active window of another application cannot be known and
// nothing is reported. Main thread only.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace pelorin {

class ActiveWindowWatcher : public QObject {
    Q_OBJECT

public:
    explicit ActiveWindowWatcher(std::function<void(const std::string& windowClass)> activated,
                                 QObject* parent = nullptr);
    ~ActiveWindowWatcher() override;

    // Whether this display tells which window is active (X11).
    static bool isSupported();
    // The class of the active window now; empty when unknown.
    static std::string activeWindowClass();

    void setWatching(bool watching);

private:
    void look();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
