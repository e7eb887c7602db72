#pragma once
// Named notifications between subsystems. A notification has a name (such
// as "LPModelControllerFinishedRefreshingNotification"), the object that
// posted it and a user-info map. Delivery is synchronous, on the posting
// thread, to the observers registered when the post began, in the order
// they were added. An observer may remove itself or others during delivery;
// a removed observer is not called again.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Subscription.h"

namespace pelorin {

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    const void* sender = nullptr;
    UserInfo userInfo;

    // The user-info entry under `key` when it holds a T; nullptr otherwise.
    template <class T>
    const T* get(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    bool has(const std::string& key) const { return userInfo.count(key) != 0; }
};

class NotificationCenter {
public:
    using Token = std::uint64_t;  // 0 is never a valid token
    using Callback = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The application-wide centre.
    static NotificationCenter& defaultCenter();

    // Calls `callback` for every notification named `name` (empty: every
    // name) posted by `sender` (nullptr: by anyone). Thread-safe.
    Token addObserver(std::string name, const void* sender, Callback callback);

    // Ends an observation. Unknown or already removed tokens are ignored.
    void removeObserver(Token token);

    // Like addObserver, but the observation ends with the returned handle
    // (which may outlive the centre).
    [[nodiscard]] Subscription observe(std::string name, const void* sender, Callback callback);

    void post(const std::string& name, const void* sender = nullptr, UserInfo userInfo = {});
    void post(const Notification& notification);

private:
    struct State;
    std::shared_ptr<State> s_;
};

}  // namespace pelorin
