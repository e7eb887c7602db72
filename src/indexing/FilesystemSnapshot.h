#pragma once
// One reading of a project folder's tree: every folder the indexer walks
// into, listed once with each entry's name, kind and inode, and an index
// from (device, inode) to path through which moved items are found again.
//
// The reading never follows symbolic links, never descends into a folder it
// has already read (bind mounts and other loops: such a folder is listed
// with the kind Loop) and never reads a file's contents. Folders that the
// skip rules name are listed as entries but not read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelorin {

class FilesystemSnapshot {
public:
    enum class Kind : std::uint8_t { File, Folder, SymbolicLink, Loop, Other };
    struct Entry {
        std::string path;
        std::string name;
        Kind kind = Kind::Other;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    struct Listing {
        bool readable = false;
        std::string error;                 // why it could not be read
        std::vector<std::size_t> entries;  // indexes into entries()
    };
    // Tells whether a folder (its path and name) is to be listed without
    // being read.
    using SkipTest = std::function<bool(const std::string& path, const std::string& name)>;

    // Reads the tree below `root`. Returns nothing when cancelled.
    static std::optional<FilesystemSnapshot> read(const std::string& root, const SkipTest& skip,
                                                  const std::function<bool()>& isCancelled);

    const std::string& root() const { return root_; }
    const std::vector<Entry>& entries() const { return entries_; }
    // The listing of a folder the reading entered; null for any other path.
    const Listing* listing(const std::string& folderPath) const;
    // The entry at the path, or null when the reading did not see one.
    const Entry* entryAt(const std::string& path) const;
    // The entry with this identity, or null.
    const Entry* entryWithInode(std::uint64_t device, std::uint64_t inode) const;

private:
    struct PairHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& p) const {
            return std::hash<std::uint64_t>()(p.first * 1000003u ^ p.second);
        }
    };
    std::string root_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, Listing> listings_;
    std::unordered_map<std::string, std::size_t> byPath_;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::size_t, PairHash> byInode_;
};

// Resolves the (device, inode, kind, path) bookmarks kept in items' `alias`.
// The inode is looked up first (in the snapshot when one is given, else at
// the stored path, where the folder watcher saw it go, and in the folder the
// bookmark's path names), then the stored path is taken when
// an item of the same kind is there. A bookmark is stale when it resolves to
// another path or another inode; `fresh` then holds the bookmark to store.
struct ResolvedBookmark {
    std::string path;
    bool isFolder = false;
    bool stale = false;
    std::vector<std::uint8_t> fresh;
};
std::optional<ResolvedBookmark> resolveBookmarkData(const std::vector<std::uint8_t>& alias,
                                                    const FilesystemSnapshot* snapshot);
// Bookmark bytes of an entry the snapshot saw, or of the item at the path.
std::optional<std::vector<std::uint8_t>> bookmarkData(const FilesystemSnapshot::Entry& entry);
std::optional<std::vector<std::uint8_t>> bookmarkData(const std::string& path);

}  // namespace pelorin
