/*
 * Keeps a list of observers and delivers each posted notification to those whose name and sender
 * filters match. The list, its mutex and the token counter live in a shared State, which
 * subscription handles refer to weakly. Adding, removing and matching hold the mutex; callbacks
 * run after it is released, from a snapshot taken under it.
 */
#include "platform/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace pelorin {

namespace {
struct Observer {
    NotificationCenter::Token token;
    std::string name;
    const void* sender;
    NotificationCenter::Callback callback;
    // Erasing an observer from the list does not take it out of a snapshot that a running post
    // already holds. Clearing this flag makes that post skip it.
    std::atomic<bool> live{true};
};
}  // namespace

struct NotificationCenter::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;  // in the order added
    Token nextToken = 1;

    void remove(Token token) {
        // Keeps the observer alive past the locked block, so that a callback destroyed here may
        // use the centre from its destructors without locking the mutex twice.
        std::shared_ptr<Observer> removed;
        {
            std::lock_guard lock(mutex);
            for (auto it = observers.begin(); it != observers.end(); ++it) {
                if ((*it)->token == token) {
                    removed = std::move(*it);
                    observers.erase(it);
                    break;
                }
            }
        }
        if (removed) removed->live = false;
        // `removed` may hold the last reference to a callback that is running
        // right now; a delivery keeps its own reference, so this is safe.
    }
};

NotificationCenter::NotificationCenter() : s_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* center = new NotificationCenter;  // never destroyed
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* sender,
                                                          Callback callback) {
    auto observer = std::make_shared<Observer>();
    observer->name = std::move(name);
    observer->sender = sender;
    observer->callback = std::move(callback);
    std::lock_guard lock(s_->mutex);
    observer->token = s_->nextToken++;
    s_->observers.push_back(observer);
    return observer->token;
}

void NotificationCenter::removeObserver(Token token) { s_->remove(token); }

Subscription NotificationCenter::observe(std::string name, const void* sender, Callback callback) {
    const Token token = addObserver(std::move(name), sender, std::move(callback));
    // A weak reference lets the state go with the centre; a handle that ends later fails to lock
    // it and does nothing.
    std::weak_ptr<State> weak = s_;
    return Subscription([weak, token] {
        if (auto state = weak.lock()) state->remove(token);
    });
}

void NotificationCenter::post(const std::string& name, const void* sender, UserInfo userInfo) {
    post(Notification{name, sender, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification) {
    // Callbacks may call addObserver or removeObserver, which lock the same non-recursive mutex,
    // so matches are copied out first. Observers added during delivery are not in this copy.
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(s_->mutex);
        for (const auto& o : s_->observers) {
            if (!o->name.empty() && o->name != notification.name) continue;
            if (o->sender && o->sender != notification.sender) continue;
            matching.push_back(o);
        }
    }
    for (const auto& o : matching)
        if (o->live && o->callback) o->callback(notification);
}

}  // namespace pelorin
