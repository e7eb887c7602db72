#pragma once
// What a file looked like at one moment, to tell later whether it may have
// changed since: a write that puts a new file in place gives another inode,
// an edit in place moves its times (the status-change time even when the
// modification time is set back).
#include <cstdint>
#include <string>

namespace pelorin {

struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;   // status change, nanoseconds

    enum class Links { follow, dontFollow };
    // The stamp of the item at `path` now; one that does not exist when it
    // cannot be examined.
    static FileStamp of(const std::string& path, Links links);

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace pelorin
