/*
 * Walks a folder's model items depth first and sorts them into two lists, one to remove and one to
 * find a new parent for, updating the items on the way. For each child, the recursive walk calls
 * the single-item check, which resolves the bookmark, looks the path up in the snapshot or on
 * disk, and returns its verdict as bits. Paths are written to an item before the walk descends
 * into it, so children are compared with their folder's new location. Nothing is deleted or
 * re-parented here; the caller acts on the lists.
 */
#include "indexing/ItemValidation.h"

#include <sys/stat.h>

#include <algorithm>

#include "indexing/FilesystemSnapshot.h"
#include "indexing/IndexingLog.h"
#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "model/Entities.h"
#include "platform/AsciiCase.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "shared/LPConstants.h"
#include "shared/NeverIndexedNames.h"

namespace pelorin::FilesystemIndexer {

// The set decides whether the item is new, so null and repeated items leave the order untouched.
void ItemList::append(LPFilesystemItem* item) {
    if (!item || !members_.insert(item).second) return;
    items_.push_back(item);
}

// An absent item costs only a set lookup; a present one needs a linear search, as the vector keeps
// the order.
void ItemList::remove(LPFilesystemItem* item) {
    if (members_.erase(item) == 0) return;
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
}

void ItemList::clear() {
    items_.clear();
    members_.clear();
}

std::vector<LPFilesystemItem*> ItemList::items() const { return items_; }

// Empty when the item has no bookmark or it can't be resolved; validate() treats both as a missing
// file.
std::optional<std::string> resolveBookmark(LPFilesystemItem* item, const FilesystemSnapshot* snapshot) {
    std::optional<Bytes> alias = item->alias();
    if (!alias) return std::nullopt;
    std::optional<ResolvedBookmark> r = resolveBookmarkData(*alias, snapshot);
    if (!r) return std::nullopt;
    if (r->stale) item->setAlias(r->fresh);
    return r->path;
}

void applyCurrentPaths(LPFilesystemItem* item, const std::string& currentPath, const std::string& root) {
    std::string abbreviated = ProjectPaths::strip(currentPath, root);
    if (abbreviated.empty()) abbreviated.push_back('/');  // the root itself
    item->setInputAbbreviatedPath(abbreviated);
    item->setInputFilename(lastPathComponent(currentPath));
    item->setInputFullPath(currentPath);
    // The bit is cleared before it is tested again, so an item moved out of such a folder loses it
    // while its other flags stay.
    std::int64_t flags = item->attributeFlags().value_or(0) & ~OutputRules::kInsideNodeModules;
    if (ProjectPaths::containsNodeModules(abbreviated)) flags |= OutputRules::kInsideNodeModules;
    item->setAttributeFlags(flags);
}

namespace {

// stat() follows symbolic links, so a link to a regular file counts.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void updateCurrentSize(LPFilesystemItem* item, LPFileType fileType, const std::string& currentPath) {
    if (!dynamic_cast<LPFilePNG*>(item) && !dynamic_cast<LPFileJPG*>(item) && !dynamic_cast<LPFileGIF*>(item) &&
        !dynamic_cast<LPFileWEBP*>(item))
        return;
    std::optional<std::string> output = item->outputFullPath();
    // Before the output exists, or if a folder sits at its path, the input file is measured
    // instead.
    std::string measured = output && isRegularFile(*output) ? *output : currentPath;
    item->setValueForKey("currentSize", Value(static_cast<std::int64_t>(sizeOfFileAtPath(measured))));
    // A file first indexed empty (made, then written, as some programs
    // write pictures) takes its initial size when it first has content.
    if (const Value initial = item->valueForKey("initialSize");
        !initial.isNull() && initial.toReal().value_or(0) == 0) {
        // A null initial size is left alone; a zero one is replaced only once the input has bytes.
        if (const auto input = static_cast<std::int64_t>(sizeOfFileAtPath(currentPath)); input > 0)
            item->setValueForKey("initialSize", Value(input));
    }
    if (hasAnyFileType(fileType, LPFileTypeMaskWebpExportable)) {
        std::int64_t webp = 0;
        // For an output "/out/a.png" this measures "/out/a.webp"; without an output path the size
        // is stored as 0.
        if (output) webp = static_cast<std::int64_t>(sizeOfFileAtPath(deletingPathExtension(*output) + ".webp"));
        item->setValueForKey("webpCurrentSize", Value(webp));
    }
}

// An unresolved bookmark or a failed lstat() returns early, leaving the stored paths as they were.
// Otherwise both bits can be set: a file that changed type and folder gives 1 | 2 = 3.
Disposition validate(LPFilesystemItem* item, const std::string& root,
                     const std::optional<std::string>& parentFolderPath, const FilesystemSnapshot* snapshot) {
    LPFileType storedType = item->fileType().value_or(LPFileTypeNone);
    std::optional<std::string> current = resolveBookmark(item, snapshot);
    if (!current) {
        item->setValid(false);
        return {Disposition::remove};
    }
    bool isFolder = false;
    if (const FilesystemSnapshot::Entry* e = snapshot ? snapshot->entryAt(*current) : nullptr) {
        isFolder = e->kind == FilesystemSnapshot::Kind::Folder || e->kind == FilesystemSnapshot::Kind::Loop;
    } else {
        // Reached without a snapshot or when it has no entry for the path. lstat() doesn't follow
        // links, so a link to a folder is typed by its name.
        struct stat st {};
        if (::lstat(current->c_str(), &st) != 0) {
            item->setValid(false);
            return {Disposition::remove};
        }
        isFolder = S_ISDIR(st.st_mode);
    }
    // Found on disk: the file listing, the output folders and the build
    // read this.
    item->setValid(true);
    bool shadow = item->isShadowItem().value_or(false);
    Disposition d;
    // A shadow item is kept even outside the root, and gets the relocate bit wherever it lies.
    if (liesBelow(*current, root) || shadow) {
        bool inPlace = !parentFolderPath || isPathAnImmediateChildOfPath(*current, *parentFolderPath);
        if (!inPlace || shadow) d.bits |= Disposition::relocate;
    } else {
        d.bits |= Disposition::remove;
    }
    LPFileType currentType = isFolder ? LPFileTypeFolder : LPFileTypeForPath(*current);
    // Two files of type LPFileTypeOther may still differ in kind, so their extensions are compared
    // too: "a.foo" now at "a.bar" is removed, "a.FOO" is not.
    if (currentType != storedType || storedType == LPFileTypeMissingFromPreviousVersion ||
        isNeverIndexedName(lastPathComponent(*current)) ||
        (storedType == LPFileTypeOther &&
         !equalsIgnoringASCIICase(pathExtension(*current),
                                           pathExtension(item->inputFullPath().value_or("")))))
        d.bits |= Disposition::remove;
    // Must follow the extension check, which reads the old input path that this overwrites.
    applyCurrentPaths(item, *current, root);
    if (hasAnyFileType(storedType, LPFileTypeMaskImage)) updateCurrentSize(item, storedType, *current);
    return d;
}

// An item can land in both lists, and children of a folder marked for removal are still checked.
// On cancellation the lists keep what was gathered so far.
bool validateExistingChildItems(LPFolder* folder, const std::string& root, ItemList& homelessAndShadowItems,
                                ItemList& itemsToRemove, const std::function<bool()>& isCancelled,
                                const FilesystemSnapshot* snapshot) {
    std::optional<std::string> folderPath = folder->inputFullPath();
    for (LPFilesystemItem* child : folder->childItems().toVector()) {
        Disposition d = validate(child, root, folderPath, snapshot);
        if (d.contains(Disposition::remove)) itemsToRemove.append(child);
        if (d.contains(Disposition::relocate)) homelessAndShadowItems.append(child);
        if (child->fileType().value_or(LPFileTypeNone) == LPFileTypeFolder) {
            if (auto* sub = dynamic_cast<LPFolder*>(child)) {
                // Asked only before entering a subfolder, so a run of plain files is never
                // interrupted.
                if (isCancelled && isCancelled()) return false;
                if (!validateExistingChildItems(sub, root, homelessAndShadowItems, itemsToRemove, isCancelled,
                                                snapshot))
                    return false;
            }
        }
    }
    return true;
}

}  // namespace pelorin::FilesystemIndexer
