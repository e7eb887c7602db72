/*
 * Turns the reply to a capabilities query into an authorization state: being answered is what
 * counts, so the capability list itself is ignored, and an empty callback is skipped.
 */
#include "log/NotificationAuthorization.h"

#include "platform/DesktopNotifications.h"

namespace pelorin {

void NotificationAuthorization::requestAuthorizationIfPossible(
    DesktopNotifications& notifications, std::function<void(NotificationAuthorizationState)> done) {
    notifications.fetchCapabilities([done = std::move(done)](bool answered, const std::vector<std::string>&) {
        if (done) {
            done(answered ? NotificationAuthorizationState::authorized
                          : NotificationAuthorizationState::notAuthorized);
        }
    });
}

}  // namespace pelorin
