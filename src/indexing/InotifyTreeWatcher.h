#pragma once
// Watches folder trees with one inotify instance and a reading thread.
// Every folder below a root gets a watch (found without following symbolic
// links, skipping version-control and cache folders); new folders are watched
// as they appear and what they already hold is reported; folders moved within
// or between the trees are re-mapped, and the new place of every move both
// ends of which are watched is noted for bookmarks (Bookmark::noteLocation).
// An item moved out of every tree is reported as removed. A root that moves
// (itself or with a folder above it) is reported as changed, its new place
// read from a descriptor held on it and noted; a root deleted or missing
// when it is added is reported as changed too. Changes are gathered into
// batches: a batch is handed over once no change came for `quiet`, and
// `latency` after its first change at the latest.
// When the kernel refuses more watches, the rest of a tree is rescanned
// periodically.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelorin {

struct WatchedChange {
    std::uint64_t eventId = 0;
    std::string path;
    std::uint64_t flags = 0;  // FolderChangeFlags
};

class InotifyTreeWatcher {
public:
    // Called on the reading thread with each batch, in order.
    using BatchHandler = std::function<void(std::vector<WatchedChange>)>;
    // Called on the reading thread once a removeRoot() was carried out, with
    // the path it was given: no change below that root that is not below
    // another root comes in a later batch (until the root is added again).
    using RemovalHandler = std::function<void(const std::string&)>;

    struct Options {
        std::chrono::milliseconds latency{100};
        // How long without a change ends a batch before `latency` has
        // passed; zero: only `latency` does. Long enough for an editor's
        // save (a truncate and writes, or a temporary file renamed over the
        // file, or a backup moved away first) to stay one batch.
        std::chrono::milliseconds quiet{0};
        // How often folders without a watch, and roots that went away, are
        // looked at again.
        std::chrono::milliseconds rescanInterval{2000};
        // Behave as if the kernel refused a watch once this many folders are
        // watched (0: only the kernel's own limit).
        std::size_t maxWatches = 0;
        // Told of each removal carried out.
        RemovalHandler rootRemoved;
        // Called on the reading thread each time the additions asked for so
        // far have all been carried out (a root that is gone by then counts
        // as carried out: it is reported as changed).
        std::function<void()> additionsDone;
    };

    InotifyTreeWatcher(BatchHandler handler, Options options);
    ~InotifyTreeWatcher();
    InotifyTreeWatcher(const InotifyTreeWatcher&) = delete;
    InotifyTreeWatcher& operator=(const InotifyTreeWatcher&) = delete;

    // Queue work for the reading thread; they return at once. A removed
    // root's changes that are still waiting to be handed over are dropped
    // (the root stops being watched as a whole, not after its last batch).
    void addRoot(const std::string& path);
    void removeRoot(const std::string& path);
    void setLatency(std::chrono::milliseconds latency);

    // Reads what the kernel has queued and hands the pending batch over;
    // returns once that happened (and every earlier request was carried out).
    void flush();

    // Whether an addRoot() has not been carried out yet (its folders not
    // yet watched). Any thread.
    bool hasPendingAdditions() const;

    std::size_t watchedFolderCount() const;
    std::size_t polledFolderCount() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
