#pragma once
// Observable<T>: a value whose every assignment tells its subscribers the
// old and the new value, synchronously, on the assigning thread. A
// subscription lasts as long as its Subscription handle, which may outlive
// the observable. Subscribers may unsubscribe (themselves or others) and
// subscribe during a notification; a subscription added during one is first
// told of the next assignment. Not thread-safe: use one thread (normally the
// main thread).
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Subscription.h"

namespace pelorin {

template <class T>
class Observable {
public:
    using Callback = std::function<void(const T& oldValue, const T& newValue)>;

    Observable() : value_(), s_(std::make_shared<State>()) {}
    explicit Observable(T initial) : value_(std::move(initial)), s_(std::make_shared<State>()) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T newValue) {
        T old = std::exchange(value_, std::move(newValue));
        const T current = value_;  // a subscriber may assign again meanwhile
        notify(old, current);
    }
    Observable& operator=(T newValue) {
        set(std::move(newValue));
        return *this;
    }

    [[nodiscard]] Subscription subscribe(Callback callback) {
        auto entry = std::make_shared<Entry>(Entry{std::move(callback), true});
        s_->entries.push_back(entry);
        std::weak_ptr<State> weak = s_;
        return Subscription([weak, raw = entry.get()] {
            auto state = weak.lock();
            if (!state) return;
            for (auto it = state->entries.begin(); it != state->entries.end(); ++it) {
                if (it->get() == raw) {
                    (*it)->live = false;
                    state->entries.erase(it);
                    break;
                }
            }
        });
    }

    std::size_t subscriberCount() const { return s_->entries.size(); }

private:
    struct Entry {
        Callback callback;
        bool live;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> entries;
    };

    void notify(const T& oldValue, const T& newValue) {
        auto snapshot = s_->entries;  // callbacks may change the list
        for (auto& e : snapshot)
            if (e->live) e->callback(oldValue, newValue);
    }

    T value_;
    std::shared_ptr<State> s_;
};

}  // namespace pelorin
