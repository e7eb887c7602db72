#pragma once
// May the application post system notifications, and if not, can it still
// ask? The desktop's notification service has no permission model: notifying
// is authorized when the service answers on the session bus, and not
// authorized when there is no bus or no service (asked anew on every call,
// so a service that starts later is found).
#include <functional>

namespace pelorin {

class DesktopNotifications;

enum class NotificationAuthorizationState {
    authorized,              // notifications may be posted
    notAuthorized,           // declined, or asking failed
    requiresSystemSettings,  // only the system's settings can turn them on again
};

class NotificationAuthorization {
public:
    NotificationAuthorization() = delete;

    // Calls `done` on the main thread with the state; never fails. Call from
    // the main thread.
    static void requestAuthorizationIfPossible(DesktopNotifications& notifications,
                                               std::function<void(NotificationAuthorizationState)> done);
};

}  // namespace pelorin
