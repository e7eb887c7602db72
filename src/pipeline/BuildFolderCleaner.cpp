#include "pipeline/BuildFolderCleaner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "model/BuildFolderName.h"

namespace pelorin {

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

bool keptByName(std::string_view name) {
    return BuildFolderName::isVersionControlName(name) || BuildFolderName::isConfigurationFileName(name);
}

// Removes `name` in `parent` with everything below it, following no link.
bool removeTree(const BeneathFolder& parent, const std::string& name, std::error_code& error) {
    const std::optional<struct stat> st = parent.statAt(name);
    if (!st) return true;
    if (S_ISDIR(st->st_mode)) {
        std::optional<BeneathFolder> folder = BeneathFolder::openBelow(parent, name, false, error);
        if (!folder) return false;
        const std::optional<std::vector<std::string>> names = folder->entryNames(error);
        if (!names) return false;
        for (const std::string& entry : *names)
            if (!removeTree(*folder, entry, error)) return false;
    }
    if (::unlinkat(parent.fd(), name.c_str(), S_ISDIR(st->st_mode) ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT) {
        error = lastError();
        return false;
    }
    return true;
}

class Walk {
public:
    Walk(const std::set<std::string>& own, BuildFolderCleaner::Outcome& outcome)
        : own_(own), outcome_(outcome) {}

    // Cleans `folder`, at the absolute path `path` and at `relative` below
    // the build folder ("" for the build folder itself); `trash` is the
    // folder in the trash that stands for it, or null.
    bool clean(const BeneathFolder& folder, const std::string& path, const std::string& relative,
               const BeneathFolder* trash) {
        std::error_code& error = outcome_.error;
        const std::optional<std::vector<std::string>> names = folder.entryNames(error);
        if (!names) return false;
        const bool top = relative.empty();
        // A folder holding a clone's history or a project of its own stays
        // whole.
        if (!top && std::any_of(names->begin(), names->end(), keptByName)) return true;
        for (const std::string& name : *names) {
            if (top && keptByName(name)) continue;
            std::string entryPath = path;
            entryPath += '/';
            entryPath += name;
            const std::string entryRelative = relative + name;
            const std::optional<struct stat> st = folder.statAt(name);
            if (!st) continue;
            if (own_.count(entryPath)) {
                if (!removeTree(folder, name, error)) return false;
                ++removed_;
                continue;
            }
            if (S_ISDIR(st->st_mode)) {
                // Gone through, as it may hold outputs, or what stays.
                std::optional<BeneathFolder> child = BeneathFolder::openBelow(folder, name, false, error);
                if (!child) return false;
                std::optional<BeneathFolder> childTrash;
                if (trash) {
                    childTrash = BeneathFolder::openBelow(*trash, name, true, error);
                    if (!childTrash) return false;
                }
                const std::size_t leftBefore = outcome_.leftInPlace.size();
                const std::size_t removedBefore = removed_;
                if (!clean(*child, entryPath, entryRelative + "/", childTrash ? &*childTrash : nullptr))
                    return false;
                // Emptied: it goes too. One that still holds something stays.
                if (::unlinkat(folder.fd(), name.c_str(), AT_REMOVEDIR) == 0) ++removed_;
                if (trash) ::unlinkat(trash->fd(), name.c_str(), AT_REMOVEDIR);
                // Left whole for want of a trash: named as one.
                if (!trash && removed_ == removedBefore && outcome_.leftInPlace.size() > leftBefore) {
                    outcome_.leftInPlace.resize(leftBefore);
                    outcome_.leftInPlace.push_back(entryRelative);
                }
                continue;
            }
            if (!trash) {
                outcome_.leftInPlace.push_back(entryRelative);
                continue;
            }
            if (!folder.renameTo(name, *trash, name, error)) {
                if (error == std::errc::no_such_file_or_directory) continue;
                return false;
            }
            outcome_.movedToTrash.push_back(entryRelative);
        }
        return true;
    }

private:
    const std::set<std::string>& own_;
    BuildFolderCleaner::Outcome& outcome_;
    std::size_t removed_ = 0;  // outputs and emptied folders removed so far
};

}  // namespace

BuildFolderCleaner::Outcome BuildFolderCleaner::clean(const BeneathFolder& folder,
                                                      const std::string& folderPath,
                                                      const std::set<std::string>& ownOutputs,
                                                      const BeneathFolder* trash) {
    Outcome outcome;
    std::string path = folderPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    Walk walk(ownOutputs, outcome);
    outcome.succeeded = walk.clean(folder, path, "", trash);
    return outcome;
}

}  // namespace pelorin
