#pragma once
// Pages with the refresh script inserted, kept for as long as the file on
// disk is unchanged: a page that many browsers ask for is read and copied
// once, not once per request. A file is recognised by its device, inode,
// size and change times; one changed within the last second is never kept
// (file times are coarse, so a second write in the same tick could hide
// behind the first one's time). A kept page of some size also gets a sealed
// copy that the kernel can send from without copying it again.
//
// Small files of other kinds are kept the same way, as they are, by a cache
// of each preview thread's own (threadFiles()), so that the many requests
// for one stylesheet share neither a lock nor a counter between threads.
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "preview/OpenedFile.h"
#include "preview/SealedBytes.h"

namespace pelorin {

class InjectedPageCache {
public:
    struct Limits {
        std::size_t pages = 64;
        std::uint64_t bytes = std::uint64_t{64} * 1024 * 1024;  // sealed copies included
        // Kept pages from this size on get a sealed copy.
        std::uint64_t sealedFrom = 65536;
    };
    struct Page {
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<const SealedBytes> sealed;  // the same bytes, when kept and large enough
    };
    explicit InjectedPageCache(Limits limits) : limits_(limits) {}
    InjectedPageCache() : InjectedPageCache(Limits{}) {}

    // The one the preview server shares between its requests.
    static InjectedPageCache& shared();

    // The regular file at `path` (a link there is refused) with `injection`
    // inserted where the HTML injector places it, with the sealed copy where
    // there is one; from `opened` (the file at `path`, opened as its path was
    // checked) when given. No bytes when the file cannot be read, is larger
    // than `maxSize`, or has no such place.
    Page find(const std::string& path, const std::string& injection, std::uint64_t maxSize,
              const OpenedFile* opened = nullptr);
    // The regular file's bytes as they are, kept by the same rules; nothing
    // when it cannot be read or is larger than `maxSize`.
    Page file(const std::string& path, std::uint64_t maxSize, const OpenedFile* opened = nullptr);

    // The calling thread's own cache of small files.
    static InjectedPageCache& threadFiles();

    std::size_t size() const;

private:
    struct Identity {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0, changed = 0;  // nanoseconds
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct Entry {
        Identity identity;
        bool injected = true;
        std::string injection;
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<const SealedBytes> sealed;
        std::uint64_t held() const { return bytes->size() + (sealed ? sealed->size() : 0); }
        std::list<std::string>::iterator recent;
    };

    // The file's bytes, with `injection` inserted when `inject`.
    Page lookup(const std::string& path, const std::string& injection, bool inject, std::uint64_t maxSize,
                const OpenedFile* opened);
    // The entry as kept, with its sealed copy when it got one.
    Page store(const std::string& path, Entry entry);

    Limits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recent_;  // most recently used first
    std::uint64_t bytes_ = 0;
};

}  // namespace pelorin
