#pragma once
// Pages with the refresh script inserted, kept for as long as the file on
// disk is unchanged: a page that many browsers ask for is read and copied
// once, not once per request. A file is recognised by its device, inode,
// size and change times; one changed within the last second is never kept
// (file times are coarse, so a second write in the same tick could hide
// behind the first one's time).
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pelorin {

class InjectedPageCache {
public:
    struct Limits {
        std::size_t pages = 64;
        std::uint64_t bytes = std::uint64_t{64} * 1024 * 1024;
    };
    explicit InjectedPageCache(Limits limits) : limits_(limits) {}
    InjectedPageCache() : InjectedPageCache(Limits{}) {}

    // The one the preview server shares between its requests.
    static InjectedPageCache& shared();

    // The regular file at `path` (a link there is refused) with `injection`
    // inserted where the HTML injector places it; nothing when the file
    // cannot be read, is larger than `maxSize`, or has no such place.
    std::shared_ptr<const std::string> page(const std::string& path, const std::string& injection,
                                            std::uint64_t maxSize);

    std::size_t size() const;

private:
    struct Identity {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified = 0, changed = 0;  // nanoseconds
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct Entry {
        Identity identity;
        std::string injection;
        std::shared_ptr<const std::string> bytes;
        std::list<std::string>::iterator recent;
    };

    void store(const std::string& path, Entry entry);

    Limits limits_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> recent_;  // most recently used first
    std::uint64_t bytes_ = 0;
};

}  // namespace pelorin
