/*
 * Turns a package's folder into one SHA-256 digest, or into the reason why it cannot have one.
 * of() finds the folder's real place and has a Walk go through it, which gathers a text of entry
 * names, link targets and file digests; the hash of that text is the result. The first refusal met
 * ends the walk at each level and leaves the digest empty. File digests are kept for the whole
 * process in one table behind a mutex, so unchanged files are not read again.
 */
#include "pipeline/PackageFolderDigest.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/FileStamp.h"
#include "platform/Hash.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

// The digests of the files read before, while they stay as they were: a
// package read at every save costs only the look at its files.
class FileDigests {
public:
    std::optional<std::string> of(const fs::path& path, std::uint64_t size) {
        // The stamp is taken before the file is read. If the file changes in between, the table
        // holds the older stamp, the next look finds another one, and the file is read again.
        const FileStamp stamp = FileStamp::of(path.string(), FileStamp::Links::dontFollow);
        {
            std::lock_guard lock(mutex_);
            if (auto found = known_.find(path.string());
                found != known_.end() && found->second.first == stamp)
                return found->second.second;
        }
        // The lock is not held while hashing, so a large file does not hold up other threads. Two
        // threads may then hash the same file, and the later one simply replaces the entry.
        std::optional<std::string> digest = sha256HexOfFile(path, size);
        if (!digest) return std::nullopt;
        std::lock_guard lock(mutex_);
        // A full table is emptied whole rather than entry by entry; the cost is one fresh read of
        // the files still in use.
        if (known_.size() >= kMostKnown) known_.clear();
        known_[path.string()] = {stamp, *digest};
        return digest;
    }

private:
    static constexpr std::size_t kMostKnown = 200000;
    std::mutex mutex_;
    std::map<std::string, std::pair<FileStamp, std::string>> known_;
};

FileDigests& fileDigests() {
    static FileDigests digests;
    return digests;
}

// Compares whole path parts, not text: "/p/plug2" seen from "/p/plug" is "../plug2" and so lies
// outside. The folder itself gives "." and counts as within.
bool liesWithin(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

struct Walk {
    fs::path top;  // the package's real folder
    std::string text;
    std::size_t entries = 0;
    std::uint64_t bytes = 0;
    std::string refusal;

    // The length in front keeps neighbouring pieces apart: "ab" and "c" give "2:ab1:c", while "a"
    // and "bc" give "1:a2:bc". Without it, different folders could yield the same text.
    void add(const std::string& piece) {
        text.append(std::to_string(piece.size())).append(":").append(piece);
    }

    void folder(const fs::path& at, const std::string& relative) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) {
            // A folder that cannot be listed is not refused; this marker stands in for its
            // entries, and names gathered before the failure are dropped.
            add("unreadable folder " + relative);
            return;
        }
        // The order in which a directory lists its entries is unspecified, so without sorting the
        // same files could give different digests.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (!refusal.empty()) return;
            // The count runs across all nested folders and includes folders and links, not only
            // files. Entry 20000 still passes, the next one is refused.
            if (++entries > PackageFolderDigest::kMostEntries) {
                refusal = "it holds more than " + std::to_string(PackageFolderDigest::kMostEntries) +
                          " files, too many to be read whole before it runs";
                return;
            }
            std::string entryRelative = relative;
            if (!entryRelative.empty()) entryRelative += '/';
            entryRelative += name;
            entry(at / name, entryRelative);
        }
    }

    void entry(const fs::path& path, const std::string& relative) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (fs::is_symlink(status)) {
            // A link is covered by where it leads, which must be the
            // package's own (its target is read where it lies).
            const fs::path target = fs::weakly_canonical(path, ec);
            if (ec || !liesWithin(target, top)) {
                refusal = "its " + relative + " is a link leading out of the package's folder";
                return;
            }
            add("link " + relative);
            // Only the link's own text goes in. Links are not walked into, so a link to a parent
            // folder cannot make the walk run in circles.
            add(fs::read_symlink(path, ec).string());
        } else if (fs::is_directory(status)) {
            add("folder " + relative);
            folder(path, relative);
        } else if (fs::is_regular_file(status)) {
            const std::uint64_t size = fs::file_size(path, ec);
            bytes += ec ? 0 : size;
            // The size is added up before the file is hashed, so the file that goes over the limit
            // is not read at all.
            if (bytes > PackageFolderDigest::kMostBytes) {
                refusal = "it holds more than " + std::to_string(PackageFolderDigest::kMostBytes >> 20) +
                          " MB, too much to be read whole before it runs";
                return;
            }
            add("file " + relative);
            const std::optional<std::string> digest = ec ? std::nullopt : fileDigests().of(path, size);
            add(digest ? *digest : std::string("unreadable"));
        } else {
            add("other " + relative);  // a named pipe, a socket: never read
        }
    }
};

}  // namespace

PackageFolderDigest::Outcome PackageFolderDigest::of(const std::string& root, const std::string& folder) {
    std::error_code ec;
    const fs::path realRoot = fs::weakly_canonical(fs::path(root), ec);
    const fs::path named = fs::path(root) / folder;
    if (!liesInRealFolder(named, fs::path(root)))
        return {{}, "it leads out of the project (a symbolic link, or a path outside it)"};
    const fs::path real = fs::weakly_canonical(named, ec);
    if (ec || !liesWithin(real, realRoot))
        return {{}, "it leads out of the project (a symbolic link, or a path outside it)"};
    Walk walk;
    walk.top = real;
    // A missing folder is an outcome of its own, not a refusal: it gets the digest of "10:no
    // package", which differs from that of an empty folder, whose text is empty.
    if (!fs::is_directory(real, ec)) {
        walk.add("no package");
    } else {
        walk.folder(real, "");
    }
    if (!walk.refusal.empty()) return {{}, walk.refusal};
    return {sha256Hex(walk.text), {}};
}

std::optional<std::string> PackageFolderDigest::packageFolderOf(const std::string& relative) {
    const fs::path path = fs::path(relative).lexically_normal();
    std::vector<std::string> parts;
    for (const fs::path& part : path) parts.push_back(part.string());
    // The last "node_modules" with a package's name and something inside it
    // after it.
    for (std::size_t at = parts.size(); at-- > 0;) {
        if (parts[at] != "node_modules") continue;
        std::size_t end = at + 1;
        if (end < parts.size() && parts[end].starts_with('@')) ++end;
        // Something must follow the package's name. For "node_modules/@scope/plugin.js" the scope
        // moves end to 2, and with 3 parts nothing comes after it, so the file is in no package.
        if (end + 1 >= parts.size() || parts[end].empty() || parts[end] == "..") return std::nullopt;
        fs::path folder;
        for (std::size_t i = 0; i <= end; ++i) folder /= parts[i];
        return folder.string();
    }
    return std::nullopt;
}

}  // namespace pelorin
