/*
 * Remembers which stylesheets were sent and ends the waits for them. Each send strikes its path
 * from the sets of the live waiters, and a waiter whose set runs empty is called once and removed.
 */
#include "preview/ServedStylesheets.h"

#include <algorithm>

namespace pelorin {

void ServedStylesheets::record(const std::string& path) {
    // Collected under the lock but run after it is released, so a callback may use this object
    // again without locking the mutex twice.
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        if (paths_.size() < maximumCount) paths_.insert(path);
        for (Waiter& waiter : waiters_) {
            if (waiter.token.expired()) continue;
            waiter.left.erase(path);
            if (waiter.left.empty()) ready.push_back(std::move(waiter.then));
        }
        std::erase_if(waiters_,
                      [](const Waiter& waiter) { return waiter.token.expired() || waiter.left.empty(); });
    }
    for (auto& then : ready)
        if (then) then();
}

ServedStylesheets::Wait ServedStylesheets::whenSentAgain(const std::vector<std::string>& paths,
                                                         std::function<void()> then) {
    // The number means nothing: the waiter keeps a weak pointer to it, so the caller's ownership
    // alone keeps the wait alive.
    Wait token = std::make_shared<int>(0);
    if (paths.empty()) {
        if (then) then();
        return token;
    }
    std::lock_guard lock(mutex_);
    std::erase_if(waiters_, [](const Waiter& waiter) { return waiter.token.expired(); });
    waiters_.push_back(Waiter{{paths.begin(), paths.end()}, std::move(then), token});
    return token;
}

}  // namespace pelorin
