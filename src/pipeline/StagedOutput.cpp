#include "pipeline/StagedOutput.h"

#include "pipeline/ProjectToolRules.h"
#include "platform/BeneathFolder.h"
#include "platform/PathContainment.h"
#include "platform/StagedFileName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Rewrites the last reference that follows `before` and ends at one of
// `ends` (blanks before it aside): a staged name ("." + name + suffix,
// possibly + ".map", possibly URL-escaped as the tool escapes names)
// becomes the output's name.
bool renameReference(std::string& text, const std::string& before, const std::string& ends,
                     const std::string& suffix) {
    const auto start = text.rfind(before);
    if (start == std::string::npos) return false;
    const auto begin = start + before.size();
    auto end = text.find_first_of(ends, begin);
    if (end == std::string::npos) return false;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    const std::string reference = text.substr(begin, end - begin);
    const bool isMap = reference.ends_with(".map");
    std::string base = isMap ? reference.substr(0, reference.size() - 4) : reference;
    const auto slash = base.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    std::string name = base.substr(folder.size());
    if (name.size() <= suffix.size() + 1 || name[0] != '.' || !name.ends_with(suffix)) return false;
    name = name.substr(1, name.size() - 1 - suffix.size());
    text.replace(begin, end - begin, folder + name + (isMap ? ".map" : ""));
    return true;
}

void removeQuietly(const BeneathFolder* folder, const std::string& name) {
    if (folder) ::unlinkat(folder->fd(), name.c_str(), 0);
}

// Renames `from` to `to` in `folder`, giving it the mode of the file it
// replaces. A file already at `to` trades names with `from` in one step and
// is then removed: renaming over a file makes the file system start writing
// the new one out at once, on this thread, which costs several times what
// the exchange does. A link at `to` is replaced, never followed.
void moveInto(const BeneathFolder& folder, const std::string& from, const std::string& to,
              std::error_code& error) {
    const std::optional<struct stat> entry = folder.statAt(to);
    const bool isFile = entry && S_ISREG(entry->st_mode);
    if (isFile) ::fchmodat(folder.fd(), from.c_str(), entry->st_mode & 07777, 0);
    if (isFile && ::renameat2(folder.fd(), from.c_str(), folder.fd(), to.c_str(), RENAME_EXCHANGE) == 0) {
        removeQuietly(&folder, from);  // what `to` held
        error.clear();
        return;
    }
    // Nothing there, a link, a file system that cannot exchange names, or
    // the file gone meanwhile: an ordinary rename.
    folder.renameTo(from, folder, to, error);
}

// The names in a folder that may be staged files left by another process,
// read at most once a few seconds per folder: a whole build stages every
// output of a folder, and reading a folder of many outputs again for each of
// them costs more than their compiles. A file left by a process that ends
// after a reading is found at the next one.
class LeftoverNames {
  public:
    static LeftoverNames& shared() {
        static LeftoverNames* const names = new LeftoverNames;  // never destroyed: used until the process ends
        return *names;
    }

    // The names in `folder` starting with `prefix` that had the shape of
    // another process's staged file when the folder was last read.
    std::vector<std::string> startingWith(const fs::path& folder, const std::string& prefix) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(mutex_);
        auto found = folders_.find(folder.string());
        if (found == folders_.end() || now - found->second.read > kReadAgainAfter) {
            if (folders_.size() >= kMostFolders) folders_.clear();
            found = folders_.insert_or_assign(folder.string(), Listing{now, read(folder)}).first;
        }
        std::vector<std::string> matching;
        for (const std::string& name : found->second.names)
            if (name.starts_with(prefix)) matching.push_back(name);
        return matching;
    }

  private:
    static constexpr std::chrono::seconds kReadAgainAfter{5};
    static constexpr std::size_t kMostFolders = 256;

    struct Listing {
        std::chrono::steady_clock::time_point read;
        std::vector<std::string> names;
    };

    // Only names are read, and only those of another process's staged files
    // kept: most files of an output folder are not staged.
    static std::vector<std::string> read(const fs::path& folder) {
        std::vector<std::string> names;
        const long self = ::getpid();
        if (DIR* entries = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(entries)) {
                const std::string_view name(entry->d_name);
                const std::optional<long> writer = StagedFileName::writerOf(name);
                if (writer && *writer != self) names.emplace_back(name);
            }
            ::closedir(entries);
        }
        return names;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Listing> folders_;
};

// Removes the staged files of `output` that a process no longer running
// left behind (an application killed in the middle of a compile): named "."
// + the output's name + "." + that process's id + "-" + a number + the
// staging marker and extension, possibly + ".map".
void removeLeftovers(const fs::path& output, const BeneathFolder* opened) {
    const std::string prefix = "." + output.filename().string() + ".";
    const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    for (const std::string& name : LeftoverNames::shared().startingWith(folder, prefix)) {
        if (!StagedFileName::isLeftOver(name)) continue;
        // The process id and number follow the output's name directly.
        const std::string rest = name.substr(prefix.size());
        const auto marker = rest.find(StagedFileName::marker);
        const auto dash = rest.find('-');
        if (marker == std::string::npos || dash == std::string::npos || dash > marker ||
            rest.substr(0, marker).find_first_not_of("0123456789-") != std::string::npos)
            continue;
        if (!opened) continue;
        if (const std::optional<struct stat> st = opened->statAt(name); st && S_ISREG(st->st_mode))
            removeQuietly(opened, name);
    }
}

// The staged outputs alive in this process, by staged path.
struct LiveStagedOutputs {
    std::mutex mutex;
    std::unordered_map<std::string, StagedOutput*> byPath;
};

LiveStagedOutputs& liveStagedOutputs() {
    static LiveStagedOutputs* const live =
        new LiveStagedOutputs;  // never destroyed: used until the process ends
    return *live;
}

}  // namespace

std::optional<std::string> StagedOutput::pathThroughOpenedFolder(const std::string& stagedPath,
                                                                 bool* unreachable) {
    if (unreachable) *unreachable = false;
    LiveStagedOutputs& live = liveStagedOutputs();
    std::lock_guard lock(live.mutex);
    auto found = live.byPath.find(stagedPath);
    if (found == live.byPath.end()) return std::nullopt;
    // A tool is about to write there: the folder is made now when missing.
    const BeneathFolder* opened = found->second->folder(true);
    if (!opened) {
        // A folder the tool is still to make is no link on the way.
        if (unreachable) *unreachable = found->second->folderUnreachable();
        return std::nullopt;
    }
    // A tool kept to its project's files cannot reach our descriptors, and
    // needs not: whatever stands at the path by then, the kernel lets it
    // write nowhere but into the project.
    if (ProjectToolRules::keepTools()) return stagedPath;
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(opened->fd()) + "/" +
           fs::path(stagedPath).filename().string();
}

StagedOutput::StagedOutput(std::string outputPath, const std::string& ending, std::string projectRoot)
    : outputPath_(std::move(outputPath)), projectRoot_(std::move(projectRoot)) {
    // Unnamed, the project is the one a build met the output in.
    if (projectRoot_.empty()) projectRoot_ = BeneathFolder::writeRootOf(outputPath_).value_or("");
    const fs::path out(outputPath_);
    const std::string_view marker = StagedFileName::marker;
    suffix_ = StagedFileName::newSuffix(ending.starts_with(marker) ? ending.substr(marker.size()) : ending);
    stagedPath_ = (out.parent_path() / ("." + out.filename().string() + suffix_)).string();
    const BeneathFolder* opened = folder();
    removeLeftovers(out, opened);
    // Nothing planted at the staged name is written through.
    discard();
    LiveStagedOutputs& live = liveStagedOutputs();
    std::lock_guard lock(live.mutex);
    live.byPath[stagedPath_] = this;
}

StagedOutput::~StagedOutput() {
    {
        LiveStagedOutputs& live = liveStagedOutputs();
        std::lock_guard lock(live.mutex);
        auto found = live.byPath.find(stagedPath_);
        if (found != live.byPath.end() && found->second == this) live.byPath.erase(found);
    }
    discard();
}

const BeneathFolder* StagedOutput::folder(bool create) {
    if (folder_ || folderTried_) return folder_.get();
    const fs::path parent = fs::path(outputPath_).parent_path();
    std::error_code error;
    std::optional<BeneathFolder> opened;
    std::string name;
    if (liesBelow(outputPath_, projectRoot_)) {
        if (std::optional<BeneathFolder> root = BeneathFolder::open(projectRoot_, error))
            opened = BeneathFolder::openParentOf(*root, projectRoot_, outputPath_, create, name, error);
    } else if (!parent.empty()) {
        if (create) fs::create_directories(parent, error);
        opened = BeneathFolder::open(parent.string(), error);
    }
    // A folder the tool is still to make is opened once it is there.
    if (!opened) {
        if (error != std::errc::no_such_file_or_directory) folderTried_ = true;
        return nullptr;
    }
    folderTried_ = true;
    folder_ = std::make_shared<BeneathFolder>(std::move(*opened));
    return folder_.get();
}

std::shared_ptr<const BeneathFolder> StagedOutput::folderForTool() {
    folder(true);
    return folder_;
}

bool StagedOutput::folderUnreachable() { return !folder() && folderTried_; }

void StagedOutput::discard() {
    const BeneathFolder* opened = folder();
    const std::string name = fs::path(stagedPath_).filename().string();
    removeQuietly(opened, name);
    removeQuietly(opened, name + ".map");
}

bool StagedOutput::writeStaged(std::string_view bytes, bool map) {
    std::error_code error;
    const BeneathFolder* opened = folder(true);
    const std::string name = fs::path(stagedPath_).filename().string() + (map ? ".map" : "");
    return opened && opened->writeFile(name, bytes, error);
}

std::optional<std::string> StagedOutput::install(const MapEditor& editMap) {
    wroteNothing_ = false;
    const BeneathFolder* opened = folder();
    const std::string stagedName = fs::path(stagedPath_).filename().string();
    const std::string outputName = fs::path(outputPath_).filename().string();
    std::optional<std::string> css = opened ? opened->readFile(stagedName) : std::nullopt;
    if (!css) {
        wroteNothing_ = true;
        return "nothing was written";
    }
    // The folder at the output's path must still be the one opened: one
    // swapped meanwhile (for a link leading elsewhere) gets nothing.
    struct stat atPath {};
    struct stat held {};
    if (::stat(fs::path(outputPath_).parent_path().c_str(), &atPath) != 0 ||
        ::fstat(opened->fd(), &held) != 0 || atPath.st_dev != held.st_dev || atPath.st_ino != held.st_ino) {
        discard();
        return "the output's folder was replaced while it was being built, so nothing was written to " +
               outputPath_;
    }
    std::error_code error;
    if (std::optional<std::string> map = opened->readFile(stagedName + ".map")) {
        bool changed = renameReference(*map, "\"file\":\"", "\"", suffix_);
        // A tool that read an earlier staged output names it among the
        // sources; that source is the output.
        for (auto at = map->find(stagedName); at != std::string::npos;
             at = map->find(stagedName, at + outputName.size())) {
            map->replace(at, stagedName.size(), outputName);
            changed = true;
        }
        if (editMap) {
            const std::string before = *map;
            editMap(*map);
            changed = changed || *map != before;
        }
        if (changed && !opened->writeFile(stagedName + ".map", *map, error))
            return "the source map could not be written to " + stagedMapPath();
        // Some tools write the map's name as it is, blanks and all.
        if (renameReference(*css, "sourceMappingURL=", "\r\n*", suffix_) &&
            !opened->writeFile(stagedName, *css, error))
            return "the output could not be written to " + stagedPath_;
        moveInto(*opened, stagedName + ".map", outputName + ".map", error);
        if (error) return "the source map could not be written to " + outputPath_ + ".map: " + error.message();
    }
    moveInto(*opened, stagedName, outputName, error);
    if (error) return "the output could not be written to " + outputPath_ + ": " + error.message();
    return std::nullopt;
}

}  // namespace pelorin
