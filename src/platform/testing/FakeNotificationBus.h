#pragma once
// For tests: a private D-Bus daemon with a desktop notification service on
// it that records what it is asked to show. Point a DesktopNotifications at
// address() (or a program at it through DBUS_SESSION_BUS_ADDRESS). Main
// thread; the recorded notifications arrive as the main loop turns.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pelorin::testing {

class FakeNotificationBus {
  public:
    struct Posted {
        std::string appName, title, body;
    };

    // Starts the daemon and registers the service; ok() says whether both
    // worked (no dbus-daemon on the machine, for example).
    FakeNotificationBus();
    ~FakeNotificationBus();
    FakeNotificationBus(const FakeNotificationBus&) = delete;
    FakeNotificationBus& operator=(const FakeNotificationBus&) = delete;

    bool ok() const;
    // "unix:path=...,guid=...".
    std::string address() const;
    const std::vector<Posted>& posted() const;
    // The user acts on notification `id` (1 for the first posted):
    // "default" is a click on it.
    void invokeAction(std::uint32_t id, const std::string& actionKey = "default");

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin::testing
