#pragma once
// The bytes kept in an item's `alias`: where a folder or file was, as
// (device, inode, kind, path), so that a moved item can be found again by
// its inode first and by its path second (indexing resolves them).
//
// Encoding, little-endian: "PLBK", version byte 1, device (u64), inode (u64),
// kind (u8: 0 unknown, 1 file, 2 folder, 3 symbolic link), path length (u32),
// path bytes (UTF-8).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Value.h"

namespace pelorin {

struct Bookmark {
    enum class Kind : std::uint8_t { Unknown = 0, File = 1, Folder = 2, SymbolicLink = 3 };
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    Kind kind = Kind::Unknown;
    std::string path;

    // A bookmark of the item at `path` (not following a final symbolic
    // link); none when the item cannot be examined.
    static std::optional<Bookmark> forPath(const std::string& path);
    Bytes encode() const;
    // None for bytes that are not a bookmark of this form.
    static std::optional<Bookmark> decode(const Bytes& bytes);

    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

}  // namespace pelorin
