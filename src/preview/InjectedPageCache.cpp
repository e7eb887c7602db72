/*
 * Serves file contents from memory, with or without a script inserted, and reads the disk only
 * when the kept copy no longer matches. Both public lookups go through one routine: it takes the
 * file's status, compares it with the entry for that path, and on a miss reads the file, inserts
 * the script and hands settled results to the store step. The map holds the entries and the list
 * their order of use; both, with the byte total, change only under the mutex.
 */
#include "preview/InjectedPageCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstring>

#include "platform/RegularFile.h"
#include "preview/HTMLInjector.h"

namespace pelorin {

namespace {

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

InjectedPageCache& InjectedPageCache::shared() {
    static InjectedPageCache cache;
    return cache;
}

std::size_t InjectedPageCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// The highest possible sealing threshold means that these small files get no sealed copy.
InjectedPageCache& InjectedPageCache::threadFiles() {
    // Small files only: a few megabytes at most for each thread.
    thread_local InjectedPageCache cache(Limits{256, std::uint64_t{4} * 1024 * 1024, ~std::uint64_t{0}});
    return cache;
}

InjectedPageCache::Page InjectedPageCache::find(const std::string& path, const std::string& injection,
                                                std::uint64_t maxSize, const OpenedFile* opened) {
    return lookup(path, injection, true, maxSize, opened);
}

InjectedPageCache::Page InjectedPageCache::file(const std::string& path, std::uint64_t maxSize,
                                                const OpenedFile* opened) {
    return lookup(path, {}, false, maxSize, opened);
}

InjectedPageCache::Page InjectedPageCache::lookup(const std::string& path, const std::string& injection,
                                                  bool inject, std::uint64_t maxSize, const OpenedFile* opened) {
    RegularFile file;
    if (!opened) {
        RegularFile::Options options;
        options.maxSize = maxSize;
        options.followLinks = false;
        file = RegularFile::open(path, options);
        if (!file.isOpen()) return {};
    }
    // The status taken as the file was found, for this same request, else
    // the file's now. A kept copy needs nothing more: the file is opened for
    // reading only when it must be read.
    struct stat st {};
    if (opened && opened->status())
        st = *opened->status();
    else if (::fstat(opened ? opened->descriptor() : file.descriptor(), &st) != 0)
        return {};
    // Repeated here because a file passed in by the caller has not gone through the size option
    // above.
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxSize) return {};
    const Identity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                            static_cast<std::uint64_t>(st.st_size), nanoseconds(st.st_mtim),
                            nanoseconds(st.st_ctim)};
    {
        // The lock covers the search alone, not the reading below. Two threads that miss on one
        // path may both read the file, and the later store replaces the earlier entry.
        std::lock_guard lock(mutex_);
        // The inject flag is compared as well as the text: a lookup with an empty script still
        // needs an injection point, a plain file lookup does not.
        if (auto it = entries_.find(path);
            it != entries_.end() && it->second.identity == identity && it->second.injected == inject &&
            it->second.injection == injection) {
            // Splicing moves the list node without invalidating the iterator that the entry holds.
            recent_.splice(recent_.begin(), recent_, it->second.recent);
            return {it->second.bytes, it->second.sealed};
        }
    }

    const int fd = opened ? opened->descriptor() : file.descriptor();
    if (fd < 0) return {};
    // One buffer holds the page and the script: read the page into it, then
    // open a gap for the script where it belongs.
    const std::size_t length = static_cast<std::size_t>(identity.size);
    std::string bytes(length + injection.size(), '\0');
    std::size_t read = 0;
    while (read < length) {
        // Reading at an explicit offset neither uses nor moves the descriptor's own file position.
        const ssize_t n = ::pread(fd, bytes.data() + read, length - read, static_cast<off_t>(read));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        // The file became shorter after its status was taken. What was read is still returned, but
        // the length test below stops it from being kept.
        if (n == 0) break;
        read += static_cast<std::size_t>(n);
    }
    if (inject) {
        std::optional<std::size_t> offset = HTMLInjector::injectionOffset(std::string_view(bytes.data(), read));
        if (!offset) return {};
        // The ranges may overlap, hence memmove. With 100 bytes read, a 20-byte script and offset
        // 40, the last 60 bytes move to 60 and the script fills 40 to 59.
        std::memmove(bytes.data() + *offset + injection.size(), bytes.data() + *offset, read - *offset);
        std::memcpy(bytes.data() + *offset, injection.data(), injection.size());
    }
    bytes.resize(read + injection.size());
    auto page = std::make_shared<const std::string>(std::move(bytes));

    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t settledBefore = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - 1000000000;
    // Both times must be more than a second old, so setting the modification time back does not
    // make a fresh file look settled.
    if (read == length && identity.modified < settledBefore && identity.changed < settledBefore)
        return store(path, Entry{identity, inject, injection, page, nullptr, {}});
    return {page, nullptr};
}

// The sealed copy is made before the lock is taken, so other threads need not wait for it.
InjectedPageCache::Page InjectedPageCache::store(const std::string& path, Entry entry) {
    if (entry.bytes->size() >= limits_.sealedFrom) entry.sealed = SealedBytes::of(*entry.bytes);
    Page kept{entry.bytes, entry.sealed};
    const std::uint64_t added = entry.held();
    // An entry larger than the whole budget is handed back unkept, rather than emptying the cache
    // for nothing.
    if (added > limits_.bytes || limits_.pages == 0) return {kept.bytes, nullptr};
    std::lock_guard lock(mutex_);
    // A path has one entry, so a changed file or another script replaces it. Its bytes are taken
    // off first, or they would count against the newcomer.
    if (auto it = entries_.find(path); it != entries_.end()) {
        bytes_ -= it->second.held();
        recent_.erase(it->second.recent);
        entries_.erase(it);
    }
    while (!recent_.empty() && (entries_.size() >= limits_.pages || bytes_ + added > limits_.bytes)) {
        // The list and the map hold the same paths, so this search succeeds. Callers that still
        // hold an evicted page keep its bytes alive through their shared pointer.
        auto oldest = entries_.find(recent_.back());
        bytes_ -= oldest->second.held();
        entries_.erase(oldest);
        recent_.pop_back();
    }
    recent_.push_front(path);
    entry.recent = recent_.begin();
    bytes_ += added;
    entries_.emplace(path, std::move(entry));
    return kept;
}

}  // namespace pelorin
