#pragma once
// System notifications through the desktop's notification service
// (org.freedesktop.Notifications on the D-Bus session bus).
//
// Use from the main thread; every callback arrives on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelorin {

class DesktopNotifications {
public:
    static constexpr const char* kServiceName = "org.freedesktop.Notifications";
    static constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterfaceName = "org.freedesktop.Notifications";
    static constexpr const char* kDefaultActionKey = "default";

    // The application's instance, on the session bus.
    static DesktopNotifications& shared();

    // Talks to the bus at `busAddress` ("unix:path=..."), or to the session
    // bus when the address is empty.
    explicit DesktopNotifications(const std::string& busAddress = {},
                                  std::string applicationName = "Pelorin");
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Asks the notification service for its capabilities. `done` gets
    // answered = true and the capabilities when the service replied, and
    // answered = false when there is no bus, no service, an error reply, or
    // no answer within `timeoutMs`. Always called back later, never inside
    // this call.
    using CapabilitiesHandler = std::function<void(bool answered, const std::vector<std::string>& capabilities)>;
    void fetchCapabilities(CapabilitiesHandler done, int timeoutMs = 5000);

    // Shows a notification. `onActivated` runs when the user clicks it (its
    // default action); `done` gets the service's id for it, or 0 when it
    // could not be shown. The handler is forgotten when the notification is
    // closed.
    void post(const std::string& title, const std::string& body, std::function<void()> onActivated = {},
              std::function<void(std::uint32_t id)> done = {});

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
