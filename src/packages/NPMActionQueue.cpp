#include "packages/NPMActionQueue.h"

#include "platform/MainLoop.h"

namespace pelorin {

NPMActionQueue& NPMActionQueue::shared() {
    static NPMActionQueue* queue = new NPMActionQueue();
    return *queue;
}

bool NPMActionQueue::tryEnter(const std::string& key) {
    if (keys_.count(key)) return false;
    keys_.emplace(key, Waiting{});
    return true;
}

void NPMActionQueue::leave(const std::string& key) {
    auto it = keys_.find(key);
    if (it == keys_.end()) return;
    if (it->second.waiters.empty()) {
        keys_.erase(it);
        return;
    }
    // The next unit starts on a later turn of the loop, not inside the end
    // of this one.
    std::coroutine_handle<> next = it->second.waiters.front();
    it->second.waiters.pop_front();
    MainLoop::post([next] { next.resume(); });
}

}  // namespace pelorin
