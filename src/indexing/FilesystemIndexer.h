#pragma once
// Brings the file and folder items of one project in step with its folder
// on disk: validates the items it has, deletes what no longer exists, walks
// the folder (reading each folder once, following no symbolic link and no
// loop), finds or creates one item per folder and file, re-homes moved
// items, adopts shadow files that now lie inside the project, applies the
// skip rules, the configuration file's per-file entries and the automatic
// output rules, counts the items by kind and picks the project icon.
//
// Runs on the thread of the context that holds the project and never saves.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "indexing/ItemValidation.h"
#include "platform/Value.h"
#include "shared/LPConstants.h"

namespace pelorin {

class LPFilesystemItem;
class LPFolder;
class LPProject;

namespace FilesystemIndexer {

struct ItemCounts {
    std::int64_t total = 0;
    std::int64_t folders = 0;
    std::int64_t scripts = 0;
    std::int64_t images = 0;
    std::int64_t stylesheets = 0;
    std::int64_t pages = 0;
    std::int64_t other = 0;

    // Raises the field of the file type's kind.
    void count(LPFileType fileType);
    // Raises the field of the category (1 other ... 5 images).
    void countCategory(int category);
    friend bool operator==(const ItemCounts&, const ItemCounts&) = default;
};

// Once a touch icon larger than this (in pixels) is found, the search stops.
inline constexpr std::int64_t sufficientTouchIconArea = 5625;

// True when the project's items now match the disk; false when a step
// failed or `isCancelled` answered true.
bool syncToFilesystem(LPProject* project, const Value::Dictionary* configDict,
                      const std::function<bool()>& isCancelled);

// What insertItems did.
struct Insertion {
    // Nothing was changed: only a walk of the whole project gives the right
    // model (more entries below the path than the limit, or a touch icon
    // that may become the project's icon).
    bool needsWholeWalk = false;
    // The input paths of the items taken in, the item at the path first.
    std::vector<std::string> paths;
    // The items a refresh would have found new (to be built when the
    // project's settings say so), taken off the project's list again.
    std::vector<LPFilesystemItem*> found;
};

// Takes the file or folder at `path`, which has no item yet and lies
// directly in `parent` (a folder of the project that is indexed), into the
// project with everything below it, as syncToFilesystem takes in an item it
// finds new: the same items, skip rules, entries of the configuration file's
// "files", automatic output rules and tool configuration rules; a shadow
// file at one of those paths is adopted. The project's counts grow by what
// was added. Nothing when the path is gone.
Insertion insertItems(LPProject* project, LPFolder* parent, const std::string& path,
                      const Value::Dictionary* configDict, std::size_t limit);

// The lower-cased names and project-relative paths of the folders not to
// descend into.
std::vector<std::string> skippedFolderNames(LPProject* project, const std::string& projectPath);
// Whether a folder of that name and project-relative path is skipped.
bool isSkippedFolder(const std::vector<std::string>& skippedNames, const std::string& name,
                     const std::string& abbreviatedPath);

// The first item of the list whose type equals `fileType` and whose input
// path equals `path`; deleted items never match.
LPFilesystemItem* matchingItem(LPFileType fileType, const std::string& path,
                               const std::vector<LPFilesystemItem*>& items);

}  // namespace FilesystemIndexer

}  // namespace pelorin
