#pragma once
// The application's folder watcher: keeps the list of watched folders and
// delivers the changes below them, in batches, to its listener on the main
// thread. One inotify instance serves every folder; adding or removing a
// folder leaves the other folders' watches alone. Only changes below a
// folder that is watched when they are delivered, and has been watched
// without a break since they were seen, are delivered.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "indexing/FolderChange.h"

namespace pelorin {

class FolderWatcher {
public:
    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Not retained: the listener must outlive the watcher or be cleared first.
    void setListener(FolderWatcherListener* listener);

    // True while folders are being watched.
    bool isWatchingPaths() const;

    // Coalescing delay between the first change of a burst and its delivery.
    void setNotificationLatency(double seconds);

    // Every watched path, in the order added (a path given twice in one call
    // is listed twice).
    std::vector<std::string> watchedPaths() const;

    // Adds the paths not yet listed and watches them; carried out on the main
    // loop. Nothing happens for an empty list.
    void startWatchingPaths(const std::vector<std::string>& paths);
    // Removes the paths (false for an empty list) and keeps watching the rest.
    bool stopWatchingPaths(const std::vector<std::string>& paths);
    // Stops watching (on the main loop); with `clear` also empties the list.
    void stopWatchingAllPathsAndClearArray(bool clear);

    // Whether a start asked for has not yet put all its watches in place
    // (a folder gone by then needs none). Main thread.
    bool isSettingUpWatches() const;
    // Runs `then` on the main loop, on a later turn, once no start is
    // setting up watches. Main thread.
    void whenWatchesSetUp(std::function<void()> then);

    // Delivers every pending change before returning (on the main thread).
    bool flushEventStreamSync();

    // Folders currently watched through inotify, and rescanned instead.
    std::size_t watchedFolderCount() const;
    std::size_t rescannedFolderCount() const;

    struct Options {
        // How often folders that could not get a watch are rescanned.
        std::chrono::milliseconds rescanInterval{2000};
        // Treat the kernel as refusing watches beyond this many (0: no cap
        // of our own).
        std::size_t maxWatches = 0;
        // A batch ends once no change came for this long, before the
        // notification latency has passed (zero: only the latency ends it).
        // Long enough for an editor's save (a temporary file renamed over
        // the file, a truncate and several writes, a write and a change of
        // mode, a backup made first) to stay one batch: a write is seen only
        // once its file is closed, and a file created in the batch holds the
        // batch open until it is closed.
        std::chrono::milliseconds quiet{1};
    };
    explicit FolderWatcher(Options options);

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace pelorin
