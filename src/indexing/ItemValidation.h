#pragma once
// Before a project folder is walked, every item the project already has is
// compared with the disk: where its file is now (through its bookmark),
// whether it still exists, is still the same kind and still sits in the
// folder its item hangs under. Surviving items get their current paths and,
// for images, their current sizes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {

class FilesystemSnapshot;
class LPFilesystemItem;
class LPFolder;

namespace FilesystemIndexer {

// An ordered list of items with identity membership.
class ItemList {
public:
    void reserve(std::size_t n) { items_.reserve(n); }
    bool contains(const LPFilesystemItem* item) const { return members_.count(item) != 0; }
    void append(LPFilesystemItem* item);
    void remove(LPFilesystemItem* item);
    void clear();
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    // In order, without the removed ones.
    std::vector<LPFilesystemItem*> items() const;

private:
    std::vector<LPFilesystemItem*> items_;
    std::unordered_set<const LPFilesystemItem*> members_;
};

struct Disposition {
    static constexpr int remove = 1;
    static constexpr int relocate = 2;
    int bits = 0;
    bool contains(int option) const { return (bits & option) != 0; }
    friend bool operator==(const Disposition&, const Disposition&) = default;
};

// Checks every item below the folder; false when cancelled.
bool validateExistingChildItems(LPFolder* folder, const std::string& projectRootFolderPath,
                                ItemList& homelessAndShadowItems, ItemList& itemsToRemove,
                                const std::function<bool()>& isCancelled,
                                const FilesystemSnapshot* snapshot = nullptr);
// Without a parent folder path an item counts as in place.
Disposition validate(LPFilesystemItem* item, const std::string& projectRootFolderPath,
                     const std::optional<std::string>& parentFolderPath,
                     const FilesystemSnapshot* snapshot = nullptr);
// The item's current path; a stale bookmark is replaced in the item.
std::optional<std::string> resolveBookmark(LPFilesystemItem* item, const FilesystemSnapshot* snapshot = nullptr);
void applyCurrentPaths(LPFilesystemItem* item, const std::string& currentPath,
                       const std::string& projectRootFolderPath);
void updateCurrentSize(LPFilesystemItem* item, LPFileType fileType, const std::string& currentPath);

}  // namespace FilesystemIndexer

}  // namespace pelorin
