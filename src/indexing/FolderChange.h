#pragma once
// One file-system change reported by the folder watcher, and the receiver of
// the watcher's batches.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

// The flag word of an event.
enum FolderChangeFlags : std::uint64_t {
    FolderChangeFlagNone = 0,
    FolderChangeFlagMustScanSubDirs = 0x1,  // changes below the path were lost: rescan it
    FolderChangeFlagUserDropped = 0x2,
    FolderChangeFlagKernelDropped = 0x4,  // the kernel's event queue overflowed
    FolderChangeFlagRootChanged = 0x20,   // a watched root, or a folder above it, moved or went away
    FolderChangeFlagMount = 0x40,
    FolderChangeFlagUnmount = 0x80,
    FolderChangeFlagItemCreated = 0x100,
    FolderChangeFlagItemRemoved = 0x200,
    FolderChangeFlagItemInodeMetaMod = 0x400,
    FolderChangeFlagItemRenamed = 0x800,
    FolderChangeFlagItemModified = 0x1000,
    FolderChangeFlagItemIsFile = 0x10000,
    FolderChangeFlagItemIsDir = 0x20000,
    FolderChangeFlagItemIsSymlink = 0x40000,
};

struct FolderChange {
    std::uint64_t eventId = 0;
    Date eventDate;         // when the watcher delivered the batch
    std::string eventPath;  // one trailing "/" removed
    std::uint64_t eventFlags = 0;

    static FolderChange eventWithEventId(std::uint64_t eventId, Date eventDate, std::string eventPath,
                                         std::uint64_t eventFlags) {
        return FolderChange{eventId, eventDate, std::move(eventPath), eventFlags};
    }
};

class FolderWatcher;

// Receives each batch of events once, on the main thread.
class FolderWatcherListener {
public:
    virtual ~FolderWatcherListener() = default;
    virtual void pathWatcherNoticedEvents(FolderWatcher& watcher,
                                          const std::vector<FolderChange>& events) = 0;
};

}  // namespace pelorin
