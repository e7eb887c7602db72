#pragma once
// The files tree of one project: immutable nodes built from a snapshot of the
// project's folder tree, filtered by a scope and sorted. The snapshot is
// taken on the main thread (it reads the store); filtering and sorting read
// only the snapshot, so they may run on a worker.
//
// A node's identity keys it across rebuilds: "shadow:" for a shadow item,
// then the item's input path. Two nodes are equal when their identities are.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/EntityID.h"
#include "shared/LPConstants.h"

namespace pelorin {

class LPFilesystemItem;

// What the files list shows. 1 is not used; anything but 2 to 6 shows all.
enum class FilesScope : int {
    allFiles = 0,
    stylesheets = 2,
    scripts = 3,
    pages = 4,
    images = 5,
    customSearch = 6
};
// The order of siblings; anything but 1 sorts by name.
enum class FilesSortingStyle : int { byName = 0, foldersFirst = 1 };

// One item of the project as the tree needs it.
struct FilesSnapshotEntry {
    ObjectID itemID = 0;
    std::string identity;
    // The input file name; absent when the item has none.
    std::optional<std::string> name;
    bool isFolder = false;
    std::optional<LPFileType> fileType;
    // Indexes into FilesSnapshot::entries, in any order.
    std::vector<std::size_t> children;
};

// The project's items under its root folder (shadow items left out).
struct FilesSnapshot {
    std::vector<FilesSnapshotEntry> entries;
    std::vector<std::size_t> roots;

    // Reads the items below `rootFolder` (null gives an empty snapshot).
    // Main thread.
    static std::shared_ptr<const FilesSnapshot> capture(const LPFilesystemItem* rootFolder);
};

struct FilesTreeNode {
    ObjectID itemID = 0;
    std::string identity;
    std::string displayName;
    bool isLeaf = true;
    const FilesTreeNode* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<FilesTreeNode>> children;

    static std::string identityOf(const LPFilesystemItem& item);
};

// One built tree: its top-level nodes and every node by identity.
class FilesTree {
  public:
    FilesTree() = default;
    FilesTree(const FilesTree&) = delete;
    FilesTree& operator=(const FilesTree&) = delete;

    static std::shared_ptr<const FilesTree> build(const FilesSnapshot& snapshot, FilesScope scope,
                                                  const std::optional<std::string>& searchString,
                                                  FilesSortingStyle sortStyle);

    const std::vector<std::unique_ptr<FilesTreeNode>>& rootNodes() const { return roots_; }
    const FilesTreeNode* node(const std::string& identity) const;
    // The nodes of the item's ancestors that the tree shows, outermost first.
    std::vector<const FilesTreeNode*> ancestors(const FilesTreeNode& node) const;

  private:
    std::vector<std::unique_ptr<FilesTreeNode>> roots_;
    std::unordered_map<std::string, const FilesTreeNode*> byIdentity_;
};

// The type test of a scope; none for all files and the search.
bool filesScopeShowsFileType(FilesScope scope, LPFileType fileType);
// The order of names the file manager uses: case-insensitive, runs of digits
// by their value, with a total order in the end. Negative, 0 or positive.
int compareNamesForListing(std::string_view a, std::string_view b);

}  // namespace pelorin
