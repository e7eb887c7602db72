#pragma once
// The stylesheets the preview server sent whole to pages, by their paths on
// disk: pages link them, or import them from one they link. Kept for as long
// as the servers' controller lives, across restarts of the servers (pages
// keep what they were sent). Stops growing at its maximum (what it holds
// then stays true). Safe on any thread.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace pelorin {

class ServedStylesheets {
  public:
    static constexpr std::size_t maximumCount = 4096;

    void record(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (paths_.size() < maximumCount) paths_.insert(path);
    }
    bool contains(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return paths_.count(path) != 0;
    }

  private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
};

}  // namespace pelorin
