#pragma once
// The stylesheets the preview server sent whole to pages, by their paths on
// disk: pages link them, or import them from one they link. Kept for as long
// as the servers' controller lives, across restarts of the servers (pages
// keep what they were sent). Stops growing at its maximum (what it holds
// then stays true). Safe on any thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace pelorin {

class ServedStylesheets {
public:
    static constexpr std::size_t maximumCount = 4096;

    void record(const std::string& path);
    bool contains(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return paths_.count(path) != 0;
    }

    // Calls `then` once every one of `paths` has been sent whole again
    // (on the thread that sent the last of them; at once when there are
    // none), unless the returned token was let go first: whoever stops
    // waiting lets it go, and the wait is forgotten at the next send.
    using Wait = std::shared_ptr<void>;
    [[nodiscard]] Wait whenSentAgain(const std::vector<std::string>& paths, std::function<void()> then);

private:
    struct Waiter {
        std::set<std::string> left;
        std::function<void()> then;
        std::weak_ptr<void> token;
    };

    mutable std::mutex mutex_;
    std::set<std::string> paths_;
    std::vector<Waiter> waiters_;
};

}  // namespace pelorin
