/*
 * Walks a folder tree with an explicit stack and records what it finds, then uses that record, or
 * the live disk, to find the item a stored bookmark refers to. The walk appends entries to one
 * vector, and the listings and the path and inode maps hold indexes into it. Resolving tries
 * identity (device and inode) before it settles for whatever now sits at the stored path. When the
 * result differs from what was stored, it also encodes a replacement bookmark.
 */
#include "indexing/FilesystemSnapshot.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "model/Bookmark.h"
#include "platform/Paths.h"

namespace pelorin {

namespace {

// Loop is not among the results: it depends on which folders the walk has already met, not on the
// mode.
FilesystemSnapshot::Kind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FilesystemSnapshot::Kind::File;
    if (S_ISDIR(mode)) return FilesystemSnapshot::Kind::Folder;
    if (S_ISLNK(mode)) return FilesystemSnapshot::Kind::SymbolicLink;
    return FilesystemSnapshot::Kind::Other;
}

// Loop and Other become Unknown, which sameKind later accepts for folders and non-folders alike.
Bookmark::Kind bookmarkKind(FilesystemSnapshot::Kind kind) {
    switch (kind) {
        case FilesystemSnapshot::Kind::File: return Bookmark::Kind::File;
        case FilesystemSnapshot::Kind::Folder: return Bookmark::Kind::Folder;
        case FilesystemSnapshot::Kind::SymbolicLink: return Bookmark::Kind::SymbolicLink;
        default: return Bookmark::Kind::Unknown;
    }
}

}  // namespace

std::optional<FilesystemSnapshot> FilesystemSnapshot::read(const std::string& root, const SkipTest& skip,
                                                           const std::function<bool()>& isCancelled) {
    FilesystemSnapshot s;
    s.root_ = root;
    struct stat st {};
    // stat follows a symbolic link, so a root that links to a folder is accepted; items below it
    // are examined with lstat. A bad root still yields a snapshot, with one unreadable listing,
    // because an empty result means cancelled.
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Listing& l = s.listings_[root];
        l.error = std::strerror(errno ? errno : ENOTDIR);
        return s;
    }
    // Seeded with the root, so that a mount of the root somewhere below it is marked Loop instead
    // of being walked again.
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited{{st.st_dev, st.st_ino}};
    struct Pending {
        std::string path;
        std::uint64_t device;
    };
    std::vector<Pending> stack{{root, static_cast<std::uint64_t>(st.st_dev)}};
    while (!stack.empty()) {
        // Asked once per folder, not per entry; a partial snapshot is discarded.
        if (isCancelled && isCancelled()) return std::nullopt;
        Pending folder = std::move(stack.back());
        stack.pop_back();
        // Created before opening, so a folder that fails to open has a listing with an error,
        // while one that was not entered has none.
        Listing& listing = s.listings_[folder.path];
        DIR* dir = ::opendir(folder.path.c_str());
        if (!dir) {
            listing.error = std::strerror(errno);
            continue;
        }
        listing.readable = true;
        // Collected first and pushed after closedir, so one directory handle is open at a time
        // however deep the tree is.
        std::vector<std::size_t> subfolders;
        while (dirent* d = ::readdir(dir)) {
            const char* n = d->d_name;
            // Drops "." and ".." only; names such as ".git" or "..a" are kept.
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            Entry e;
            e.name = n;
            e.path = appendingPathComponent(folder.path, e.name);
            e.device = folder.device;
            e.inode = d->d_ino;
            switch (d->d_type) {
                case DT_REG: e.kind = Kind::File; break;
                case DT_DIR: e.kind = Kind::Folder; break;
                case DT_LNK: e.kind = Kind::SymbolicLink; break;
                case DT_UNKNOWN: {
                    struct stat es {};
                    if (::lstat(e.path.c_str(), &es) != 0) continue;  // gone meanwhile
                    e.kind = kindOfMode(es.st_mode);
                    e.inode = es.st_ino;
                    break;
                }
                default: e.kind = Kind::Other; break;
            }
            if (e.kind == Kind::Folder) {
                // A folder's own identity (a mount point's differs from what
                // the listing reports).
                struct stat fs {};
                if (::lstat(e.path.c_str(), &fs) != 0) continue;
                e.device = fs.st_dev;
                e.inode = fs.st_ino;
                // A second meeting with the same identity keeps its entry but is not queued, which
                // is what ends the walk on cyclic mounts.
                if (!visited.insert({e.device, e.inode}).second) e.kind = Kind::Loop;
            }
            // Indexes are stored because entries_ may reallocate as it grows. The maps must be
            // filled before e is moved from. emplace keeps the first value, so of two hard links
            // to one inode, the inode map holds the path read first.
            std::size_t index = s.entries_.size();
            s.byPath_.emplace(e.path, index);
            s.byInode_.emplace(std::make_pair(e.device, e.inode), index);
            listing.entries.push_back(index);
            s.entries_.push_back(std::move(e));
            if (s.entries_.back().kind == Kind::Folder) subfolders.push_back(index);
        }
        ::closedir(dir);
        for (std::size_t index : subfolders) {
            const Entry& e = s.entries_[index];
            // A skipped folder keeps its entry but gets no listing.
            if (skip && skip(e.path, e.name)) continue;
            stack.push_back({e.path, e.device});
        }
    }
    return s;
}

// Paths are compared as exact strings, so "/a/" does not find "/a". The pointer is into this
// snapshot and must not outlive it.
const FilesystemSnapshot::Listing* FilesystemSnapshot::listing(const std::string& folderPath) const {
    auto it = listings_.find(folderPath);
    return it == listings_.end() ? nullptr : &it->second;
}

// The root has a listing but no entry, so asking for its path gives null.
const FilesystemSnapshot::Entry* FilesystemSnapshot::entryAt(const std::string& path) const {
    auto it = byPath_.find(path);
    return it == byPath_.end() ? nullptr : &entries_[it->second];
}

const FilesystemSnapshot::Entry* FilesystemSnapshot::entryWithInode(std::uint64_t device,
                                                                    std::uint64_t inode) const {
    auto it = byInode_.find({device, inode});
    return it == byInode_.end() ? nullptr : &entries_[it->second];
}

// Device, inode, kind and path come from the reading; birth is not set here.
std::optional<std::vector<std::uint8_t>> bookmarkData(const FilesystemSnapshot::Entry& entry) {
    Bookmark b;
    b.device = entry.device;
    b.inode = entry.inode;
    b.kind = bookmarkKind(entry.kind);
    b.path = entry.path;
    return b.encode();
}

std::optional<std::vector<std::uint8_t>> bookmarkData(const std::string& path) {
    std::optional<Bookmark> b = Bookmark::forPath(path);
    if (!b) return std::nullopt;
    return b->encode();
}

namespace {

// File means anything that is not a folder, symbolic links included. Other wanted kinds match
// everything.
bool sameKind(Bookmark::Kind want, bool isFolder) {
    if (want == Bookmark::Kind::Folder) return isFolder;
    if (want == Bookmark::Kind::File) return !isFolder;
    return true;
}

// An entry with the inode in the folder, by reading the folder.
std::optional<std::string> findInodeInFolder(const std::string& folder, std::uint64_t device,
                                             std::uint64_t inode) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* d = ::readdir(dir)) {
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        std::string path = appendingPathComponent(folder, n);
        struct stat st {};
        // d_ino of a mount point is not the mounted folder's: compare the
        // item's own identity.
        if (d->d_ino != inode && d->d_type != DT_DIR && d->d_type != DT_UNKNOWN) continue;
        if (::lstat(path.c_str(), &st) != 0) continue;
        // Inode numbers are unique only within one device, so both must match.
        if (st.st_ino == inode && static_cast<std::uint64_t>(st.st_dev) == device) {
            found = path;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::optional<ResolvedBookmark> resolveBookmarkData(const std::vector<std::uint8_t>& alias,
                                                    const FilesystemSnapshot* snapshot) {
    std::optional<Bookmark> b = Bookmark::decode(alias);
    if (!b) return std::nullopt;
    ResolvedBookmark r;
    bool found = false;
    // Identity of the item found, set by whichever attempt succeeds and compared with the bookmark
    // at the end.
    std::uint64_t device = 0, inode = 0;
    // An item with the bookmark's inode but another birth is a new item that
    // was given a deleted one's inode, not the bookmark's item moved.
    auto sameBirth = [&](const std::string& path) {
        // A birth of 0 counts as unknown and does not rule an item out. With 100 stored, 250 at
        // the path is rejected, but 0 or 100 is accepted.
        if (b->birth == 0) return true;
        const std::uint64_t there = Bookmark::birthAt(path);
        return there == 0 || there == b->birth;
    };
    if (snapshot) {
        if (const FilesystemSnapshot::Entry* e = snapshot->entryWithInode(b->device, b->inode)) {
            // A Loop entry is a directory too, met by a second route.
            bool isFolder = e->kind == FilesystemSnapshot::Kind::Folder || e->kind == FilesystemSnapshot::Kind::Loop;
            if (sameKind(b->kind, isFolder) && sameBirth(e->path)) {
                r.path = e->path;
                r.isFolder = isFolder;
                device = e->device;
                inode = e->inode;
                found = true;
            }
        }
    }
    // Results are written only on success, so a failed attempt leaves nothing behind for the next
    // one.
    auto tryPath = [&](const std::string& path, bool requireSameInode) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return false;
        bool isFolder = S_ISDIR(st.st_mode);
        if (!sameKind(b->kind, isFolder)) return false;
        if (requireSameInode &&
            (st.st_ino != b->inode || static_cast<std::uint64_t>(st.st_dev) != b->device || !sameBirth(path)))
            return false;
        r.path = path;
        r.isFolder = isFolder;
        device = st.st_dev;
        inode = st.st_ino;
        return true;
    };
    // The stored path is first tried strictly, so that a moved item wins over a newcomer in its
    // place. If inode 7 moved from /p/a to /p/b and inode 9 now sits at /p/a, this fails and the
    // later folder search finds /p/b.
    if (!found) found = tryPath(b->path, true);
    // Moved elsewhere on its device while the watcher looked on.
    if (!found)
        if (std::optional<std::string> p = Bookmark::notedLocation(b->device, b->inode))
            found = tryPath(*p, true);
    if (!found) {
        // Renamed or moved within its folder: found by its inode there.
        if (std::optional<std::string> p =
                findInodeInFolder(deletingLastPathComponent(b->path), b->device, b->inode))
            found = tryPath(*p, true);
    }
    // Replaced by another item of the same kind (an editor's safe save).
    if (!found) found = tryPath(b->path, false);
    if (!found) return std::nullopt;
    // Without a stored birth this stays 0, so a missing birth alone does not make the bookmark
    // stale.
    const std::uint64_t birth = b->birth ? Bookmark::birthAt(r.path) : 0;
    if (r.path != b->path || inode != b->inode || device != b->device || birth != b->birth) {
        r.stale = true;
        // Starts from the decoded bookmark, so fields not replaced below carry over.
        Bookmark fresh = *b;
        fresh.path = r.path;
        fresh.device = device;
        fresh.inode = inode;
        fresh.birth = birth;
        // An Unknown kind is narrowed to what was found, so later resolutions can tell folders
        // from other items.
        if (fresh.kind == Bookmark::Kind::Unknown) fresh.kind = r.isFolder ? Bookmark::Kind::Folder : Bookmark::Kind::File;
        r.fresh = fresh.encode();
    }
    return r;
}

}  // namespace pelorin
