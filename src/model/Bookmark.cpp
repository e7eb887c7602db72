/*
 * Records an item's identity (device, inode and, where known, birth) with its path, turns that
 * record into bytes and back, and tests whether a path still leads to the same item. Beside the
 * bookmarks there is one process-wide table of places where items were seen, guarded by its own
 * mutex; its answers are checked against the disk before they are given out.
 */
#include "model/Bookmark.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <deque>
#include <map>
#include <mutex>

namespace pelorin {

namespace {
constexpr std::uint8_t kMagic[4] = {'P', 'L', 'B', 'K'};
constexpr std::uint8_t kVersionWithoutBirth = 1;
constexpr std::uint8_t kVersion = 2;

void putU64(Bytes& out, std::uint64_t v) {
    // Lowest byte first, whatever the machine's own order: 0x0102 is written as 02 01 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putU32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Reads n bytes, lowest first; the caller must have checked that they exist. Each byte is widened
// before the shift, since shifting an int by 32 or more is undefined.
std::uint64_t getU(const Bytes& in, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(in[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}
// The places where items were seen to go, oldest first out once full.
struct NotedLocations {
    static constexpr std::size_t capacity = 16384;
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    std::mutex mutex;
    std::map<Key, std::string> places;
    // Holds each key of `places` once, in the order of first noting, so that the two stay the same
    // size.
    std::deque<Key> order;

    static NotedLocations& shared() {
        static NotedLocations* record = new NotedLocations;  // used until the process ends
        return *record;
    }
};

std::optional<std::pair<std::uint64_t, std::uint64_t>> identityAt(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
}

}  // namespace

bool Bookmark::isAt(const std::string& at) const {
    auto identity = identityAt(at);
    if (!identity || identity->first != device || identity->second != inode) return false;
    if (birth == 0) return true;
    const std::uint64_t there = birthAt(at);
    // A birth unknown on either side cannot contradict the inode, so only two known and different
    // births make it another item.
    return there == 0 || there == birth;
}

std::uint64_t Bookmark::birthAt(const std::string& path) {
    struct statx sx {};
    // statx can succeed without a birth; the returned mask tells whether the field was filled in.
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 ||
        !(sx.stx_mask & STATX_BTIME))
        return 0;
    return static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000ull + sx.stx_btime.tv_nsec;
}

void Bookmark::noteLocation(const std::string& path) {
    std::optional<NotedLocations::Key> key = identityAt(path);
    if (!key) return;
    NotedLocations& r = NotedLocations::shared();
    std::lock_guard lock(r.mutex);
    auto [it, inserted] = r.places.insert_or_assign(*key, path);
    (void)it;
    // An item already known gets its new path but keeps its turn in the queue; queuing it again
    // would let the older entry evict a place still wanted.
    if (!inserted) return;
    r.order.push_back(*key);
    while (r.order.size() > NotedLocations::capacity) {
        r.places.erase(r.order.front());
        r.order.pop_front();
    }
}

std::optional<std::string> Bookmark::notedLocation(std::uint64_t device, std::uint64_t inode) {
    std::string path;
    {
        NotedLocations& r = NotedLocations::shared();
        std::lock_guard lock(r.mutex);
        auto it = r.places.find({device, inode});
        if (it == r.places.end()) return std::nullopt;
        path = it->second;
    }
    // The item may have moved on since it was noted. The disk is asked after the lock is released,
    // so a slow file system does not hold up other threads.
    auto identity = identityAt(path);
    if (!identity || identity->first != device || identity->second != inode) return std::nullopt;
    return path;
}

std::optional<Bookmark> Bookmark::forPath(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    Bookmark b;
    b.device = static_cast<std::uint64_t>(st.st_dev);
    b.inode = static_cast<std::uint64_t>(st.st_ino);
    // Anything else, such as a socket or a device, stays Unknown.
    if (S_ISREG(st.st_mode)) b.kind = Kind::File;
    else if (S_ISDIR(st.st_mode)) b.kind = Kind::Folder;
    else if (S_ISLNK(st.st_mode)) b.kind = Kind::SymbolicLink;
    b.birth = birthAt(path);
    b.path = path;
    return b;
}

Bytes Bookmark::encode() const {
    Bytes out(kMagic, kMagic + 4);
    out.push_back(kVersion);
    putU64(out, device);
    putU64(out, inode);
    out.push_back(static_cast<std::uint8_t>(kind));
    putU64(out, birth);
    putU32(out, static_cast<std::uint32_t>(path.size()));
    out.insert(out.end(), path.begin(), path.end());
    return out;
}

std::optional<Bookmark> Bookmark::decode(const Bytes& in) {
    if (in.size() < 5 || !std::equal(kMagic, kMagic + 4, in.begin())) return std::nullopt;
    const bool withBirth = in[4] == kVersion;
    if (!withBirth && in[4] != kVersionWithoutBirth) return std::nullopt;
    // 34 bytes with the birth and 26 without it; the path follows directly.
    const std::size_t header = 4 + 1 + 8 + 8 + 1 + (withBirth ? 8 : 0) + 4;
    if (in.size() < header) return std::nullopt;
    Bookmark b;
    b.device = getU(in, 5, 8);
    b.inode = getU(in, 13, 8);
    std::uint8_t kind = in[21];
    // Checked before the cast, so that no value outside the enum gets into a bookmark.
    if (kind > 3) return std::nullopt;
    b.kind = static_cast<Kind>(kind);
    std::size_t at = 22;
    if (withBirth) {
        b.birth = getU(in, at, 8);
        at += 8;
    }
    std::uint64_t len = getU(in, at, 4);
    // The length must match exactly, which rejects both a cut-off path and trailing bytes. The
    // subtraction cannot wrap, as the size was compared with the header above.
    if (in.size() - header != len) return std::nullopt;
    b.path.assign(in.begin() + static_cast<std::ptrdiff_t>(header), in.end());
    return b;
}

}  // namespace pelorin
