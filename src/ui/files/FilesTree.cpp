/*
 * Turns a project's folder items into a filtered, sorted tree in two stages. The first walks the
 * live items and copies what the tree needs into flat entries that refer to their children by
 * index; the second works from those entries alone. It recurses through them, drops what the scope
 * or the search leaves out, and sorts each sibling list on the way up. Parent pointers, row
 * numbers and the identity lookup are filled in last, because rows depend on the final order.
 */
#include "ui/files/FilesTree.h"

#include <algorithm>

#include "model/Entities.h"
#include "platform/TextFolding.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Compares two texts already folded for the listing: digit runs by value.
int compareFolded(std::string_view a, std::string_view b) {
    // The two positions advance separately, since equal numbers may differ in length: "a007b" and
    // "a7c" both stand just after the number when b is compared with c.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            // Leading zeros are skipped but the last digit stays, so "000" compares as "0".
            std::size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            // With the zeros gone, the longer run is the larger number, and runs of equal length
            // compare digit by digit. Nothing is converted to an integer, so long runs cannot
            // overflow. "file10" against "file9" has lengths 2 and 1, which gives 1.
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            if (int c = a.substr(is, ie - is).compare(b.substr(js, je - js))) return c < 0 ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is
        // signed on the platform.
        const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// A node with its folded name, so that folding is done once per node and not in each comparison.
// The key is dropped once the siblings are sorted.
struct Candidate {
    std::unique_ptr<FilesTreeNode> node;
    std::string key;
};

void sortCandidates(std::vector<Candidate>& list, FilesSortingStyle style) {
    const bool foldersFirst = style == FilesSortingStyle::foldersFirst;
    std::sort(list.begin(), list.end(), [foldersFirst](const Candidate& a, const Candidate& b) {
        if (foldersFirst && a.node->isLeaf != b.node->isLeaf) return !a.node->isLeaf;
        if (int c = compareFolded(a.key, b.key)) return c < 0;
        // Names that tie above, such as "a1" and "a01", are told apart by their raw bytes, because
        // std::sort does not keep the input order of equal elements.
        return a.node->displayName < b.node->displayName;
    });
}

std::vector<std::unique_ptr<FilesTreeNode>> finish(std::vector<Candidate> list, FilesSortingStyle style) {
    sortCandidates(list, style);
    std::vector<std::unique_ptr<FilesTreeNode>> out;
    out.reserve(list.size());
    for (Candidate& c : list) out.push_back(std::move(c.node));
    return out;
}

// Leaves parent and row at their defaults; link() sets them once the siblings are in order. An
// item without a name gets an empty display name.
Candidate makeCandidate(const FilesSnapshotEntry& entry,
                        std::vector<std::unique_ptr<FilesTreeNode>> children) {
    Candidate c;
    c.node = std::make_unique<FilesTreeNode>();
    c.node->itemID = entry.itemID;
    c.node->identity = entry.identity;
    c.node->displayName = entry.name.value_or("");
    c.node->isLeaf = !entry.isFolder;
    c.node->children = std::move(children);
    c.key = foldForSearch(c.node->displayName);
    return c;
}

// Recurses over snapshot indexes, children before their folder. It holds the snapshot by
// reference, so it must not outlive it, and searching() expects the needle to be folded already.
struct Builder {
    const FilesSnapshot& snapshot;
    FilesScope scope;
    FilesSortingStyle style;
    std::string needle;

    // Without a scope test every item stays, empty folders too.
    std::vector<std::unique_ptr<FilesTreeNode>> matching(const std::vector<std::size_t>& indexes) const {
        // Relies on the numeric order of the scopes: 2 to 5 test file types. The search scope, 6,
        // lies outside, so a search without text shows everything.
        const bool filtered = scope >= FilesScope::stylesheets && scope <= FilesScope::images;
        std::vector<Candidate> list;
        for (std::size_t index : indexes) {
            const FilesSnapshotEntry& entry = snapshot.entries[index];
            if (entry.isFolder) {
                auto children = matching(entry.children);
                // The children are already filtered here, so a folder goes when nothing below it
                // passed, at any depth. Under images, a folder whose one subfolder holds just a
                // script disappears together with that subfolder.
                if (filtered && children.empty()) continue;
                list.push_back(makeCandidate(entry, std::move(children)));
            } else {
                if (filtered && !filesScopeShowsFileType(scope, entry.fileType.value_or(LPFileTypeNone)))
                    continue;
                list.push_back(makeCandidate(entry, {}));
            }
        }
        return finish(std::move(list), style);
    }

    // Keeps an item when its own name contains the needle or when something below it was kept. A
    // matching folder does not bring in its other contents: searching "img" keeps the folder "img"
    // but not "a.txt" inside it.
    std::vector<std::unique_ptr<FilesTreeNode>> searching(const std::vector<std::size_t>& indexes) const {
        std::vector<Candidate> list;
        for (std::size_t index : indexes) {
            const FilesSnapshotEntry& entry = snapshot.entries[index];
            std::vector<std::unique_ptr<FilesTreeNode>> children;
            if (entry.isFolder) children = searching(entry.children);
            const bool matches = entry.name && foldForSearch(*entry.name).find(needle) != std::string::npos;
            if (!matches && children.empty()) continue;
            list.push_back(makeCandidate(entry, std::move(children)));
        }
        return finish(std::move(list), style);
    }
};

// Must run after sorting, since a row is the position in the final sibling list. If two nodes
// share an identity, both stay in the tree and the one visited later is found by the lookup.
void link(std::vector<std::unique_ptr<FilesTreeNode>>& nodes, const FilesTreeNode* parent,
          std::unordered_map<std::string, const FilesTreeNode*>& index) {
    int row = 0;
    for (auto& node : nodes) {
        node->parent = parent;
        node->row = row++;
        index[node->identity] = node.get();
        link(node->children, node.get(), index);
    }
}

void captureChildren(const LPFilesystemItem& folder, FilesSnapshot& snapshot,
                     std::vector<std::size_t>& into) {
    for (LPFilesystemItem* child : folder.childItems()) {
        // Skipping a folder here also leaves out everything below it, as the recursion is not
        // reached.
        if (!child || child->isDeleted() || child->isShadowItem().value_or(false)) continue;
        FilesSnapshotEntry entry;
        entry.itemID = child->objectID();
        entry.identity = FilesTreeNode::identityOf(*child);
        entry.name = child->inputFilename();
        entry.isFolder = child->isKindOf(LPFolder::entityName());
        entry.fileType = child->fileType();
        // The entry is addressed by index and its children gather in a local list, because the
        // recursive call appends to the same vector and may reallocate it. A reference into
        // entries held across that call would dangle.
        const std::size_t index = snapshot.entries.size();
        snapshot.entries.push_back(std::move(entry));
        into.push_back(index);
        if (snapshot.entries[index].isFolder) {
            std::vector<std::size_t> children;
            captureChildren(*child, snapshot, children);
            snapshot.entries[index].children = std::move(children);
        }
    }
}

}  // namespace

// The root folder gets no entry of its own; its children become the roots. A deleted root gives an
// empty snapshot, as a null one does.
std::shared_ptr<const FilesSnapshot> FilesSnapshot::capture(const LPFilesystemItem* rootFolder) {
    auto snapshot = std::make_shared<FilesSnapshot>();
    if (rootFolder && !rootFolder->isDeleted()) captureChildren(*rootFolder, *snapshot, snapshot->roots);
    return snapshot;
}

// Used both when capturing and when looking up an item's node, so the two must keep producing the
// same string.
std::string FilesTreeNode::identityOf(const LPFilesystemItem& item) {
    std::string identity = item.isShadowItem().value_or(false) ? "shadow:" : "";
    return identity + item.inputFullPath().value_or("");
}

std::shared_ptr<const FilesTree> FilesTree::build(const FilesSnapshot& snapshot, FilesScope scope,
                                                  const std::optional<std::string>& searchString,
                                                  FilesSortingStyle sortStyle) {
    auto tree = std::make_shared<FilesTree>();
    if (sortStyle != FilesSortingStyle::foldersFirst) sortStyle = FilesSortingStyle::byName;
    Builder builder{snapshot, scope, sortStyle, {}};
    if (scope == FilesScope::customSearch && searchString && !searchString->empty()) {
        builder.needle = foldForSearch(*searchString);
        tree->roots_ = builder.searching(snapshot.roots);
    } else {
        tree->roots_ = builder.matching(snapshot.roots);
    }
    link(tree->roots_, nullptr, tree->byIdentity_);
    return tree;
}

const FilesTreeNode* FilesTree::node(const std::string& identity) const {
    auto it = byIdentity_.find(identity);
    return it == byIdentity_.end() ? nullptr : it->second;
}

// Climbs from the parent up, then reverses. A top-level node gives an empty list, and the node
// itself is not included.
std::vector<const FilesTreeNode*> FilesTree::ancestors(const FilesTreeNode& node) const {
    std::vector<const FilesTreeNode*> out;
    for (const FilesTreeNode* p = node.parent; p; p = p->parent) out.push_back(p);
    std::reverse(out.begin(), out.end());
    return out;
}

bool filesScopeShowsFileType(FilesScope scope, LPFileType fileType) {
    switch (scope) {
        case FilesScope::stylesheets:
            return isFileTypeAStylesheet(fileType);
        case FilesScope::scripts:
            return isFileTypeAScript(fileType);
        case FilesScope::pages:
            return isFileTypeAPage(fileType);
        case FilesScope::images:
            return isFileTypeAnImage(fileType);
        default:
            return true;
    }
}

int compareNamesForListing(std::string_view a, std::string_view b) {
    if (int c = compareFolded(foldForSearch(a), foldForSearch(b))) return c;
    // Reached when the folded names tie: "a01" and "a1" are equal by value, and the raw bytes then
    // put "a01" first. Only identical texts give 0.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace pelorin
