#pragma once
// A handle that keeps an observation alive. Destroying it (or calling
// cancel()) ends the observation; moving it hands the observation over.
// Used by Observable, NotificationCenter and UserDefaults.
#include <functional>
#include <utility>

namespace pelorin {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> canceller) : cancel_(std::move(canceller)) {}
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    // Ends the observation now. Safe to call more than once, and from inside
    // the observer's own callback.
    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }

    // Lets the observation live for as long as its source does; this handle
    // no longer ends it.
    void release() { cancel_ = nullptr; }

    bool active() const { return static_cast<bool>(cancel_); }
    explicit operator bool() const { return active(); }

private:
    std::function<void()> cancel_;
};

}  // namespace pelorin
