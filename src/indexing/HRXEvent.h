#pragma once
// One file-system change reported by the folder watcher, and the receiver of
// the watcher's batches.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

// The flag word of an event.
enum HRXEventFlags : std::uint64_t {
    HRXEventFlagNone = 0,
    HRXEventFlagMustScanSubDirs = 0x1,  // changes below the path were lost: rescan it
    HRXEventFlagUserDropped = 0x2,
    HRXEventFlagKernelDropped = 0x4,  // the kernel's event queue overflowed
    HRXEventFlagRootChanged = 0x20,   // a watched root, or a folder above it, moved or went away
    HRXEventFlagMount = 0x40,
    HRXEventFlagUnmount = 0x80,
    HRXEventFlagItemCreated = 0x100,
    HRXEventFlagItemRemoved = 0x200,
    HRXEventFlagItemInodeMetaMod = 0x400,
    HRXEventFlagItemRenamed = 0x800,
    HRXEventFlagItemModified = 0x1000,
    HRXEventFlagItemIsFile = 0x10000,
    HRXEventFlagItemIsDir = 0x20000,
    HRXEventFlagItemIsSymlink = 0x40000,
};

struct HRXEvent {
    std::uint64_t eventId = 0;
    Date eventDate;         // when the watcher delivered the batch
    std::string eventPath;  // one trailing "/" removed
    std::uint64_t eventFlags = 0;

    static HRXEvent eventWithEventId(std::uint64_t eventId, Date eventDate, std::string eventPath,
                                     std::uint64_t eventFlags) {
        return HRXEvent{eventId, eventDate, std::move(eventPath), eventFlags};
    }
};

class HRXEvents;

// Receives each batch of events once, on the main thread.
class HRXEventListenerProtocol {
public:
    virtual ~HRXEventListenerProtocol() = default;
    virtual void pathWatcherNoticedEvents(HRXEvents& watcher, const std::vector<HRXEvent>& events) = 0;
};

}  // namespace pelorin
