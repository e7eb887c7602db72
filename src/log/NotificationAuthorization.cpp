#include "log/NotificationAuthorization.h"

#include <coroutine>
#include <optional>

#include "platform/DesktopNotifications.h"
#include "platform/MainLoop.h"

namespace pelorin {
namespace {

struct AuthorizationAwaiter {
    DesktopNotifications& notifications;
    std::optional<NotificationAuthorizationState> state;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) {
        NotificationAuthorization::requestAuthorizationIfPossible(
            notifications, [this, awaiting](NotificationAuthorizationState answer) {
                state = answer;
                // Resume on a later turn, outside the bus reply's delivery.
                MainLoop::post([awaiting] { awaiting.resume(); });
            });
    }
    NotificationAuthorizationState await_resume() const {
        return state.value_or(NotificationAuthorizationState::notAuthorized);
    }
};

}  // namespace

void NotificationAuthorization::requestAuthorizationIfPossible(
    std::function<void(NotificationAuthorizationState)> done) {
    requestAuthorizationIfPossible(DesktopNotifications::shared(), std::move(done));
}

void NotificationAuthorization::requestAuthorizationIfPossible(
    DesktopNotifications& notifications, std::function<void(NotificationAuthorizationState)> done) {
    notifications.fetchCapabilities([done = std::move(done)](bool answered, const std::vector<std::string>&) {
        if (done) {
            done(answered ? NotificationAuthorizationState::authorized
                          : NotificationAuthorizationState::notAuthorized);
        }
    });
}

Task<NotificationAuthorizationState> NotificationAuthorization::requestAuthorizationIfPossible() {
    co_return co_await AuthorizationAwaiter{DesktopNotifications::shared(), std::nullopt};
}

Task<NotificationAuthorizationState> NotificationAuthorization::requestAuthorizationIfPossible(
    DesktopNotifications& notifications) {
    co_return co_await AuthorizationAwaiter{notifications, std::nullopt};
}

}  // namespace pelorin
