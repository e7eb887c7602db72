#pragma once
// The bytes kept in an item's `alias`: where a folder or file was, as
// (device, inode, kind, path), so that a moved item can be found again by
// its inode first and by its path second (indexing resolves them).
//
// Encoding, little-endian: "PLBK", version byte 2, device (u64), inode (u64),
// kind (u8: 0 unknown, 1 file, 2 folder, 3 symbolic link), birth (u64,
// nanoseconds since the epoch, 0 when unknown), path length (u32), path bytes
// (UTF-8). Version 1, without the birth, is still read.
//
// An inode number is given again to a new item once the old one is gone:
// the birth tells a new folder that took a deleted project's inode from the
// project's own folder moved or renamed. Where the file system keeps no
// birth, or the bookmark has none, the inode alone decides.
//
// An item that moved out of its folder is found through the places where
// items were seen to go while this process runs: the folder watcher notes
// the new place of every move it follows (a pair of its move events, or a
// watched project folder read back from a descriptor held on it). Nothing
// else finds an inode anywhere on a device without reading the whole disk
// (the kernel's handle lookup needs a privilege a desktop user lacks).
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
    std::uint64_t birth = 0;

    // A bookmark of the item at `path` (not following a final symbolic
    // link); none when the item cannot be examined.
    static std::optional<Bookmark> forPath(const std::string& path);
    Bytes encode() const;
    // None for bytes that are not a bookmark of this form.
    static std::optional<Bookmark> decode(const Bytes& bytes);

    // True when the item at `path` (not following a final symbolic link) is
    // this bookmark's item: the same device and inode, and the same birth
    // where both are known.
    bool isAt(const std::string& path) const;
    // The birth of the item at `path` (not following a final symbolic link);
    // 0 when the file system does not keep it or the item cannot be examined.
    static std::uint64_t birthAt(const std::string& path);

    // Notes that the item now at `path` lives there (nothing when it cannot
    // be examined). The record keeps the latest place of a bounded number of
    // items; thread-safe.
    static void noteLocation(const std::string& path);
    // The place noted for the item with this identity, when the item there
    // still has it; none otherwise.
    static std::optional<std::string> notedLocation(std::uint64_t device, std::uint64_t inode);

    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

}  // namespace pelorin
