/*
 * Brings a project's items in line with its folder on disk, either for the whole tree or for one
 * path just added. The disk is first read into a snapshot, and the walk then goes through it
 * folder by folder, reusing the item already in place, adopting one from the homeless list, or
 * creating a new one. The walk carries the lists, counts and settings that its steps share, and
 * its callers supply the snapshot and lists before it starts. Items the walk leaves over are
 * deleted afterwards, and the project's counts are written last.
 */
#include "indexing/FilesystemIndexer.h"

#include <sys/stat.h>

#include <sstream>
#include <unordered_set>
#include <unordered_map>

#include "indexing/FilesystemSnapshot.h"
#include "indexing/IndexingLog.h"
#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "indexing/ToolConfigRules.h"
#include "model/ConfigFileRepresentation.h"
#include "model/Entities.h"
#include "model/LPFileTypeTable.h"
#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"
#include "shared/Languages.h"
#include "shared/NeverIndexedNames.h"

namespace pelorin::FilesystemIndexer {

void ItemCounts::count(LPFileType type) {
    // By the kind's category in the language table, as a new item is
    // counted; any kind that is not one listed file kind counts as other.
    const FileTypeRow* row = fileTypeRow(type);
    const int category = row ? static_cast<int>(row->category) : LPFileTypeCategoryOther;
    countCategory(category > LPFileTypeCategoryOther ? category : LPFileTypeCategoryOther);
}

// A category outside 1 to 5 adds nothing. The total and the folders are counted by the walk
// itself.
void ItemCounts::countCategory(int category) {
    switch (category) {
        case 1: ++other; break;
        case 2: ++stylesheets; break;
        case 3: ++scripts; break;
        case 4: ++pages; break;
        case 5: ++images; break;
        default: break;
    }
}

// Returns lowercase, trimmed entries: "Vendor, ,Dist" gives "vendor" and "dist". They have to be
// lowercase because isSkippedFolder lowers only the folder it is asked about.
std::vector<std::string> skippedFolderNames(LPProject* project, const std::string& projectPath) {
    std::vector<std::string> names;
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    if (!settings) return names;
    std::string text = settings->skippedFoldersString().value_or("");
    // An active build folder joins the list by its path relative to the project, so generated
    // output is not indexed as source. A build folder without a usable path adds nothing.
    if (settings->buildFolderActive().value_or(false))
        if (std::optional<std::string> build = OutputRules::buildFolderPath(settings, projectPath))
            text += "," + ProjectPaths::strip(*build, projectPath);
    text = asciiLowercased(text);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t b = 0, e = part.size();
        while (b < e && static_cast<unsigned char>(part[b]) <= 0x20) ++b;
        while (e > b && static_cast<unsigned char>(part[e - 1]) <= 0x20) --e;
        // Blank parts are dropped, since an empty entry would equal an empty relative path in
        // isSkippedFolder.
        if (e > b) names.push_back(part.substr(b, e - b));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

// A plain name matches a folder at any depth, while an entry holding a path matches only that
// place in the project.
bool isSkippedFolder(const std::vector<std::string>& skipped, const std::string& name, const std::string& rel) {
    std::string n = asciiLowercased(name);
    std::string r = asciiLowercased(rel);
    for (const std::string& s : skipped)
        if (s == n || s == r) return true;
    return false;
}

// Both type and path must agree, so an item whose kind has changed is not reused. Deleted items
// are passed over because the lists may still hold pointers to them.
LPFilesystemItem* matchingItem(LPFileType type, const std::string& path,
                               const std::vector<LPFilesystemItem*>& items) {
    for (LPFilesystemItem* item : items) {
        if (item->isDeleted()) continue;
        if (item->fileType().value_or(LPFileTypeNone) == type && item->inputFullPath() == path) return item;
    }
    return nullptr;
}

namespace {

// One folder's child items by input path, for the walk's lookups.
class ExistingChildren {
public:
    // The paths are taken once, here. Children attached to the folder later are not found through
    // this object.
    explicit ExistingChildren(LPFolder* folder) {
        for (LPFilesystemItem* child : folder->childItems())
            if (std::optional<std::string> p = child->inputFullPath()) byPath_[*p].push_back(child);
    }
    LPFilesystemItem* match(LPFileType type, const std::string& path) const {
        auto it = byPath_.find(path);
        return it == byPath_.end() ? nullptr : matchingItem(type, path, it->second);
    }
    // Uses the item's current input path as the key, so it must be called before that path is
    // changed.
    void remove(LPFilesystemItem* item) {
        auto it = byPath_.find(item->inputFullPath().value_or(""));
        if (it == byPath_.end()) return;
        std::erase(it->second, item);
    }

private:
    std::unordered_map<std::string, std::vector<LPFilesystemItem*>> byPath_;
};

// The pointers are borrowed: the snapshot, both lists and the configuration dictionary must
// outlive the walk. startWalk leaves the snapshot, the lists and the cancellation function unset,
// and the caller fills in those it needs.
struct Walk {
    LPProject* project = nullptr;
    ObjectContext* context = nullptr;
    std::string root;
    bool isFramework = false;
    const Value::Dictionary* fileInfoByPath = nullptr;
    // Items without a confirmed place in the tree. The walk takes one out when it finds a file or
    // folder at the item's path.
    ItemList* homeless = nullptr;
    ItemList* toDelete = nullptr;
    std::vector<std::string> skippedNames;
    ItemCounts counts;
    std::int64_t largestTouchIconArea = 0;
    bool stillLookingForTouchIcon = true;
    const FilesystemSnapshot* snapshot = nullptr;
    std::function<bool()> isCancelled;

    bool cancelled() const { return isCancelled && isCancelled(); }
    const Value::Dictionary* infoFor(const std::string& abbreviated) const {
        if (!fileInfoByPath) return nullptr;
        auto it = fileInfoByPath->find(abbreviated);
        return it != fileInfoByPath->end() ? it->second.dictionaryPtr() : nullptr;
    }
    // The root itself strips to an empty text and is written as "/", so an abbreviated path is
    // never empty.
    std::string abbreviate(const std::string& path) const {
        std::string a = ProjectPaths::strip(path, root);
        return a.empty() ? "/" : a;
    }

    bool establishChildren(LPFolder* folder);
    void establishFolder(LPFolder* parent, const FilesystemSnapshot::Entry& entry, ExistingChildren& existing,
                         bool& ok);
    LPFile* establishFile(LPFolder* parent, const FilesystemSnapshot::Entry& entry, ExistingChildren& existing);
    void skip(LPFolder* folder, const std::string& name, bool isNew);
    void touchIcon(LPFile* file);
};

// A walk of a project's folder, with the project's skipped folders and the
// configuration file's per-file entries (when given).
Walk startWalk(LPProject* project, ObjectContext* context, const std::string& root,
               const Value::Dictionary* configDict) {
    Walk walk;
    walk.project = project;
    walk.context = context;
    walk.root = root;
    walk.isFramework = dynamic_cast<LPFramework*>(project) != nullptr;
    walk.skippedNames = skippedFolderNames(project, root);
    if (configDict) {
        auto it = configDict->find("files");
        if (it != configDict->end()) walk.fileInfoByPath = it->second.dictionaryPtr();
    }
    return walk;
}

// Recurses through establishFolder. A false result ends the whole walk, whereas a single entry
// that yields no item is just passed over.
bool Walk::establishChildren(LPFolder* folder) {
    std::optional<std::string> folderPath = folder->inputFullPath();
    if (!folderPath || !folder->parentProject() || !folder->context()) return false;
    const FilesystemSnapshot::Listing* listing = snapshot->listing(*folderPath);
    // An unreadable folder must not pass for an empty one: going on would leave its items
    // unmatched, and the caller could then delete them as gone.
    if (!listing || !listing->readable) {
        indexingLog("Could not read the contents of " + *folderPath + ": " +
                    (listing ? listing->error : std::string("the folder was not read")));
        return false;
    }
    // Built before the loop, so it holds the children as they were before this walk added any.
    ExistingChildren existing(folder);
    for (std::size_t index : listing->entries) {
        const FilesystemSnapshot::Entry& entry = snapshot->entries()[index];
        switch (entry.kind) {
            case FilesystemSnapshot::Kind::File:
                if (LPFile* file = establishFile(folder, entry, existing)) {
                    touchIcon(file);
                    applyToolConfigRules(file, project);
                    ++counts.total;
                }
                break;
            case FilesystemSnapshot::Kind::Folder: {
                // Cancellation is polled at folders and loops, so a long run of plain files is
                // finished first.
                if (cancelled()) return false;
                if (isNeverIndexedName(entry.name)) break;
                bool ok = true;
                establishFolder(folder, entry, existing, ok);
                if (!ok) return false;
                break;
            }
            // Links are logged and not followed, and no item is made for them.
            case FilesystemSnapshot::Kind::SymbolicLink:
                indexingLog("Symlink found at: " + entry.path);
                break;
            case FilesystemSnapshot::Kind::Loop:
                if (cancelled()) return false;
                indexingLog("Folder loop found at: " + entry.path + " (it was already indexed once)");
                break;
            default:
                break;
        }
    }
    return true;
}

// Looks among the parent's children first, then among the homeless items, and creates a folder
// last. The ok flag turns false only when the folder's contents could not be established; a folder
// that is skipped or gets no bookmark leaves it true, and its siblings are still visited.
void Walk::establishFolder(LPFolder* parent, const FilesystemSnapshot::Entry& entry, ExistingChildren& existing,
                           bool& ok) {
    LPFolder* folder = dynamic_cast<LPFolder*>(existing.match(LPFileTypeFolder, entry.path));
    bool isNew = false;
    if (!folder) {
        folder = dynamic_cast<LPFolder*>(matchingItem(LPFileTypeFolder, entry.path, homeless->items()));
        if (folder) {
            // An adopted folder has changed its place, so it is queued for processing. A new
            // folder is queued only if it turns out to be skipped.
            project->addItemsToProcessAfterRefreshingObject(folder);
            folder->setParentItem(parent);
            homeless->remove(folder);
        }
    }
    if (!folder) {
        folder = context->insert<LPFolder>();
        folder->setFileType(LPFileTypeFolder);
        std::optional<Bytes> alias = bookmarkData(entry);
        // The half-made item is removed again, and the walk goes on without this folder.
        if (!alias) {
            indexingLog("Unable to create a bookmark for the folder at " + entry.path + ": the item could not be examined");
            context->deleteObject(folder);
            return;
        }
        folder->setAlias(*alias);
        folder->setParentProject(project);
        folder->setParentItem(parent);
        folder->setInputFullPath(entry.path);
        folder->setInputFilename(entry.name);
        const std::string abbreviated = abbreviate(entry.path);
        folder->setInputAbbreviatedPath(abbreviated);
        folder->setAttributeFlags(ProjectPaths::containsNodeModules(abbreviated) ? OutputRules::kInsideNodeModules : 0);
        isNew = true;
    }
    folder->setValid(true);
    // Counted before the skip test, so a skipped folder is in the totals although its contents are
    // not.
    ++counts.total;
    ++counts.folders;
    if (!folder->outputFlagsHas(OutputFlag::pathChosenByUser))
        OutputRules::applyAutoOutputPath(folder, nullptr);
    if (isSkippedFolder(skippedNames, entry.name, folder->inputAbbreviatedPath().value_or(abbreviate(entry.path)))) {
        skip(folder, entry.name, isNew);
        return;
    }
    // Set again on each run, because the folder may have been on the skip list before.
    folder->setShouldIndex(true);
    if (!establishChildren(folder)) ok = false;
}

// Keeps the folder's own item but stops indexing below it, and settles what happens to the folder
// on output.
void Walk::skip(LPFolder* folder, const std::string& name, bool isNew) {
    folder->setShouldIndex(false);
    if (isNew) project->addItemsToProcessAfterRefreshingObject(folder);
    const Value::Dictionary* info = infoFor(folder->inputAbbreviatedPath().value_or(""));
    const Value* oa = nullptr;
    if (info) {
        auto it = info->find("oA");
        if (it != info->end()) oa = &it->second;
    }
    // A number under oA in the configuration comes first. The user's choice stays only if the
    // configuration has no entry for this folder at all; otherwise node_modules is copied and any
    // other folder ignored.
    if (oa && oa->isNumber()) {
        folder->setOutputAction(oa->toInteger());
    } else if (!info && folder->outputFlagsHas(OutputFlag::actionChosenByUser)) {
        // the user's choice stays
    } else {
        folder->setOutputAction(equalsIgnoringASCIICase(name, "node_modules") ? OutputAction::copy
                                                                              : OutputAction::ignore);
    }
    // Nothing below a skipped folder is kept. Homeless children are left to the caller, which
    // deals with that list itself, so they do not end up in both.
    for (LPFilesystemItem* child : folder->childItems().toVector())
        if (!homeless->contains(child)) toDelete->append(child);
}

// Finds or creates the item for one file, then brings its settings up to date. Null means that the
// file gets no item, and the walk continues with the next one.
LPFile* Walk::establishFile(LPFolder* parent, const FilesystemSnapshot::Entry& entry, ExistingChildren& existing) {
    LPFileType type = LPFileTypeForPath(entry.name);
    if ((isFramework && !shouldAddFileOfTypeToFramework(type)) || type == LPFileTypeConfigFile) return nullptr;
    if (isNeverIndexedName(entry.name)) return nullptr;
    bool isNew = false, adopted = false;
    LPFile* file = dynamic_cast<LPFile*>(existing.match(type, entry.path));
    if (file) {
        // Taken out of the lookup so that no later entry can claim the same item.
        existing.remove(file);
        counts.count(type);
    } else {
        file = dynamic_cast<LPFile*>(matchingItem(type, entry.path, homeless->items()));
        if (file) {
            project->addItemsToProcessAfterRefreshingObject(file);
            file->setParentItem(parent);
            // A shadow item becomes an ordinary member here. It counts as adopted, so the block
            // below fills in its identity just as for a new file.
            if (file->isShadowItem().value_or(false)) {
                file->setShadowParentProject(nullptr);
                file->setIsShadowItem(false);
                adopted = true;
            }
            homeless->remove(file);
            counts.count(type);
        }
    }
    if (!file) {
        FileTypeDescriptor d = fileTypeDescriptor(type);
        ManagedObject* object = d.entityName && d.category >= 1 ? context->insertNewObject(*d.entityName) : nullptr;
        file = dynamic_cast<LPFile*>(object);
        if (!file) {
            // An object that is not a file is deleted at once, or it would stay in the context
            // with no parent.
            if (object) context->deleteObject(object);
            indexingLog("Skipping adding new file entity for file: " + entry.path);
            return nullptr;
        }
        isNew = true;
        counts.countCategory(d.category);
    }
    // An item matched by type and path already carries these values, so only new items and former
    // shadows are filled in.
    if (isNew || adopted) {
        file->setFileType(type);
        std::optional<Bytes> alias = bookmarkData(entry);
        if (!alias) {
            indexingLog("Unable to create a bookmark for the file at " + entry.path + ": the item could not be examined");
            // Only an object created in this call is deleted; an adopted item existed before.
            if (isNew) context->deleteObject(file);
            return nullptr;
        }
        file->setAlias(*alias);
        file->setParentProject(project);
        file->setParentItem(parent);
        file->setInputFullPath(entry.path);
        file->setInputFilename(entry.name);
        std::string abbreviated = abbreviate(entry.path);
        file->setInputAbbreviatedPath(abbreviated);
        file->setAttributeFlags(ProjectPaths::containsNodeModules(abbreviated) ? OutputRules::kInsideNodeModules : 0);
        if (hasAnyFileType(type, LPFileTypeMaskImage)) updateCurrentSize(file, type, entry.path);
        project->addItemsToProcessAfterRefreshingObject(file);
    }
    file->setValid(true);
    // Looked up after the abbreviated path is set, because the configuration's entries are keyed
    // by it.
    const Value::Dictionary* info = infoFor(file->inputAbbreviatedPath().value_or(""));
    // A known file without a configuration entry keeps its settings and its output action. Only
    // its automatic output path is refreshed, and not even that if the user chose the path.
    if (!isNew && !adopted && !info) {
        if (!file->outputFlagsHas(OutputFlag::pathChosenByUser))
            OutputRules::applyAutoOutputPath(file, nullptr);
        return file;
    }
    std::ostringstream errors;
    // Errors in the settings are collected and logged, and the file is still indexed.
    applyTypeSpecificSettings(*file, info, &errors);
    if (!errors.str().empty()) indexingLog(errors.str());
    OutputRules::applyAutoOutputPath(file, info);
    // A framework's files are never processed for output, whatever the configuration says.
    if (isFramework) file->setOutputAction(OutputAction::ignore);
    else OutputRules::applyAutoOutputAction(file, info, false);
    return file;
}

// Keeps the largest icon seen so far: after one of 120 by 120 (14400), one of 180 by 180 (32400)
// replaces it, while an equal area leaves the first in place. An area of 0 never wins.
void Walk::touchIcon(LPFile* file) {
    if (!stillLookingForTouchIcon) return;
    if (file->fileType().value_or(LPFileTypeNone) != LPFileTypePNG) return;
    std::string name = file->inputFilename().value_or("");
    if (!ProjectPaths::startsWithIgnoringCase(name, "apple-touch-icon")) return;
    std::string path = file->inputFullPath().value_or("");
    LPImageSize size = imageSizeOfPNGFileAtPath(path);
    auto area = static_cast<std::int64_t>(size.width * size.height);
    if (area > largestTouchIconArea) {
        largestTouchIconArea = area;
        project->setIconImageName(abbreviate(path));
        // Once an icon is large enough, the remaining PNG files are no longer opened.
        if (area > sufficientTouchIconArea) stillLookingForTouchIcon = false;
    }
}

}  // namespace

namespace {

// Expects a mode from lstat; one from stat would describe a link's target, and no link would be
// recognised.
FilesystemSnapshot::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FilesystemSnapshot::Kind::File;
    if (S_ISDIR(mode)) return FilesystemSnapshot::Kind::Folder;
    if (S_ISLNK(mode)) return FilesystemSnapshot::Kind::SymbolicLink;
    return FilesystemSnapshot::Kind::Other;
}

bool isTouchIcon(const FilesystemSnapshot::Entry& entry) {
    return entry.kind == FilesystemSnapshot::Kind::File && LPFileTypeForPath(entry.name) == LPFileTypePNG &&
           ProjectPaths::startsWithIgnoringCase(entry.name, "apple-touch-icon");
}

}  // namespace

// Adds one path below an existing parent without walking the whole project. The result is empty
// when nothing could be added. When needsWholeWalk is set, the function has returned before
// creating or changing any item, so a full refresh can start from the same state.
Insertion insertItems(LPProject* project, LPFolder* parent, const std::string& path,
                      const Value::Dictionary* configDict, std::size_t limit) {
    Insertion result;
    ObjectContext* context = project ? project->context() : nullptr;
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!context || !rootPath || !parent) return result;
    struct stat st {};
    // The path may have vanished since it was reported, and then there is nothing to insert.
    if (::lstat(path.c_str(), &st) != 0) return result;
    FilesystemSnapshot::Entry top;
    top.path = path;
    top.name = lastPathComponent(path);
    top.kind = kindOf(st.st_mode);
    top.device = static_cast<std::uint64_t>(st.st_dev);
    top.inode = static_cast<std::uint64_t>(st.st_ino);

    Walk walk = startWalk(project, context, *rootPath, configDict);
    // Icons are compared across the whole project, which this walk cannot do. If one could matter,
    // the checks below hand the work to a full walk.
    walk.stillLookingForTouchIcon = false;
    const bool isFolder = top.kind == FilesystemSnapshot::Kind::Folder;
    const bool lookForIcon = !project->iconImageWasSetByUser().value_or(false);
    std::optional<FilesystemSnapshot> snapshot;
    // A folder that is never indexed or is skipped needs no snapshot, as the walk does not go
    // below it.
    if (isFolder && !isNeverIndexedName(top.name) &&
        !isSkippedFolder(walk.skippedNames, top.name, walk.abbreviate(path))) {
        const std::vector<std::string>& skipped = walk.skippedNames;
        const std::string& root = *rootPath;
        // Folders counted as they are read: a big tree moved in is left to
        // the refresh that takes it instead, which reads it again.
        std::size_t seen = 0;
        // Stays true once set, so every later poll also asks for a stop. With a limit of 3 the
        // fourth poll is the first to do so.
        bool tooMany = false;
        snapshot = FilesystemSnapshot::read(
            path,
            [&](const std::string& folder, const std::string& name) {
                if (isNeverIndexedName(name)) return true;
                return isSkippedFolder(skipped, name, ProjectPaths::strip(folder, root));
            },
            [&] { return tooMany || (tooMany = ++seen > limit); });
        // The read gives no snapshot when it was stopped. A finished one is still measured by its
        // entries, and exactly the limit is accepted.
        if (!snapshot || snapshot->entries().size() > limit) {
            result.needsWholeWalk = true;
            return result;
        }
        if (lookForIcon)
            for (const FilesystemSnapshot::Entry& entry : snapshot->entries())
                if (isTouchIcon(entry)) {
                    result.needsWholeWalk = true;
                    return result;
                }
        walk.snapshot = &*snapshot;
    } else if (lookForIcon && isTouchIcon(top)) {
        result.needsWholeWalk = true;
        return result;
    }

    ItemList homeless, toDelete;
    // Shadow items at the path or below it are offered for adoption, so that the walk reuses them
    // instead of creating a second item for the same file.
    for (LPFilesystemItem* shadow : project->shadowMemberItems()) {
        std::optional<std::string> shadowPath = shadow->inputFullPath();
        if (shadowPath && (*shadowPath == path || isPathAChildOfPath(*shadowPath, path))) homeless.append(shadow);
    }
    walk.homeless = &homeless;
    walk.toDelete = &toDelete;
    // Remembers what was already queued, so that the items queued by this walk can be told apart
    // at the end.
    const std::vector<LPFilesystemItem*> listedBefore = project->itemsToProcessAfterRefreshing().toVector();
    const std::unordered_set<LPFilesystemItem*> before(listedBefore.begin(), listedBefore.end());

    ExistingChildren existing(parent);
    LPFilesystemItem* made = nullptr;
    switch (top.kind) {
        case FilesystemSnapshot::Kind::File:
            if (LPFile* file = walk.establishFile(parent, top, existing)) {
                // Repeats what establishChildren does for a file, since the top entry does not
                // pass through it.
                applyToolConfigRules(file, project);
                ++walk.counts.total;
                made = file;
            }
            break;
        case FilesystemSnapshot::Kind::Folder:
            if (!isNeverIndexedName(top.name)) {
                bool ok = true;
                walk.establishFolder(parent, top, existing, ok);
                // establishFolder returns no item, so the folder is looked up by its path. If it
                // could not be created, made stays null.
                for (LPFilesystemItem* child : parent->childItems())
                    if (child->fileType().value_or(LPFileTypeNone) == LPFileTypeFolder &&
                        child->inputFullPath() == path)
                        made = child;
            }
            break;
        case FilesystemSnapshot::Kind::SymbolicLink:
            indexingLog("Symlink found at: " + path);
            break;
        default:
            break;
    }
    // Only the former children of skipped folders are deleted here. Shadow items that nobody
    // adopted stay as they are.
    if (!toDelete.empty()) {
        for (LPFilesystemItem* item : toDelete.items())
            if (!item->isDeleted()) context->deleteObject(item);
        context->processPendingChanges();
    }
    if (!made) return result;

    const ItemCounts& c = walk.counts;
    // Added to the stored counts, since only this part of the tree was walked: 40 items and 3 new
    // ones give 43. A missing count is taken as 0.
    project->setCountAllItems(project->countAllItems().value_or(0) + c.total);
    project->setCountImages(project->countImages().value_or(0) + c.images);
    project->setCountScripts(project->countScripts().value_or(0) + c.scripts);
    project->setCountStylesheets(project->countStylesheets().value_or(0) + c.stylesheets);
    project->setCountPages(project->countPages().value_or(0) + c.pages);
    project->setCountFolders(project->countFolders().value_or(0) + c.folders);
    project->setCountOther(project->countOther().value_or(0) + c.other);

    // Lists the new item and everything below it, each folder's path before those of its contents.
    // The explicit stack avoids recursion.
    std::vector<LPFilesystemItem*> below{made};
    while (!below.empty()) {
        LPFilesystemItem* item = below.back();
        below.pop_back();
        if (std::optional<std::string> itemPath = item->inputFullPath()) result.paths.push_back(*itemPath);
        if (auto* folder = dynamic_cast<LPFolder*>(item))
            for (LPFilesystemItem* child : folder->childItems()) below.push_back(child);
    }
    // Items queued by this walk move from the project's queue into the result, while those queued
    // earlier remain. The loop runs over a copy because it removes from the queue.
    for (LPFilesystemItem* item : project->itemsToProcessAfterRefreshing().toVector()) {
        if (before.count(item)) continue;
        result.found.push_back(item);
        project->removeItemsToProcessAfterRefreshingObject(item);
    }
    return result;
}

// Validates the known items, then walks the tree, then deletes what is left over. Returns false on
// cancellation or failure; changes made by then are not undone here, and the project's counts keep
// their old values.
bool syncToFilesystem(LPProject* project, const Value::Dictionary* configDict,
                      const std::function<bool()>& isCancelled) {
    if (!project) return false;
    ObjectContext* context = project->context();
    LPProjectRootFolder* rootFolder = project->rootFolder();
    std::optional<std::string> rootPath = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!context || !rootFolder || !rootPath) return false;

    // In a work context every item is read from the main context: fetch them
    // in one trip instead of one per item.
    if (context->kind() == ObjectContext::Kind::Work) {
        std::vector<ManagedObject*> members(project->memberItems().begin(), project->memberItems().end());
        context->prefetch(members);
    }

    Walk walk = startWalk(project, context, *rootPath, configDict);
    // Reported once per run, and the run goes on. skippedFolderNames adds no build folder in this
    // case either.
    if (LPProjectSettings* settings = project->settings();
        settings && settings->buildFolderActive().value_or(false) && !OutputRules::buildFolderPath(settings, *rootPath))
        indexingLog("The build folder \"" + settings->buildFolderName().value_or("") +
                    "\" of the project at " + *rootPath +
                    " cannot hold outputs, so they are placed as if there were no build folder.");
    walk.isCancelled = isCancelled;

    // One reading of the tree serves the validation (items are found again
    // by inode) and the walk.
    const std::vector<std::string>& skipped = walk.skippedNames;
    std::string root = *rootPath;
    std::optional<FilesystemSnapshot> snapshot = FilesystemSnapshot::read(
        root,
        [&](const std::string& path, const std::string& name) {
            if (isNeverIndexedName(name)) return true;
            std::string rel = ProjectPaths::strip(path, root);
            return isSkippedFolder(skipped, name, rel);
        },
        isCancelled);
    // Covers a cancelled read as well, and comes before any item is changed.
    if (!snapshot) return false;
    walk.snapshot = &*snapshot;

    // Room for every member, and for at least 100: 30 members reserve 100, and 5000 reserve 5000.
    std::size_t room = std::max<std::size_t>(project->memberItems().size(), 100);
    ItemList homeless, toRemove;
    homeless.reserve(room);
    toRemove.reserve(room);
    walk.homeless = &homeless;
    walk.toDelete = &toRemove;

    // Has to come before the walk, because it fills the homeless list from which moved items are
    // adopted.
    if (!validateExistingChildItems(rootFolder, *rootPath, homeless, toRemove, isCancelled, &*snapshot)) {
        // A cancelled run ends here too, but it is not logged as an error.
        if (!(isCancelled && isCancelled()))
            indexingLog("An error occurred while pruning current child items of project: " + *rootPath);
        return false;
    }
    if (!toRemove.empty()) {
        for (LPFilesystemItem* item : toRemove.items()) {
            // Children are detached first, so the deletion finds none under the item. The loop
            // uses a copy because detaching changes the child list.
            for (LPFilesystemItem* child : item->childItems().toVector()) child->setParentItem(nullptr);
            context->deleteObject(item);
        }
        context->processPendingChanges();
        // The walk collects into the same list again, and without this the deleted items would
        // still be in it.
        toRemove.clear();
    }

    rootFolder->setValid(true);
    // An icon chosen by the user is left alone, so no PNG is opened in search of one.
    walk.stillLookingForTouchIcon = !project->iconImageWasSetByUser().value_or(false);
    if (!walk.establishChildren(rootFolder)) {
        if (!(isCancelled && isCancelled()))
            indexingLog("An error occurred while establishing current child items in this project: " + *rootPath);
        return false;
    }
    if (!homeless.empty() || !toRemove.empty()) {
        // Homeless items still here matched nothing on disk and are deleted. Shadow items are
        // spared, as they stand for no ordinary member of this project.
        for (LPFilesystemItem* item : homeless.items())
            if (!item->isShadowItem().value_or(false) && !item->isDeleted()) context->deleteObject(item);
        for (LPFilesystemItem* item : toRemove.items())
            if (!item->isDeleted()) context->deleteObject(item);
        context->processPendingChanges();
    }
    const ItemCounts& c = walk.counts;
    // Replaced rather than added to, because the walk has just counted the whole tree.
    project->setCountAllItems(c.total);
    project->setCountImages(c.images);
    project->setCountScripts(c.scripts);
    project->setCountStylesheets(c.stylesheets);
    project->setCountPages(c.pages);
    project->setCountFolders(c.folders);
    project->setCountOther(c.other);
    return true;
}

}  // namespace pelorin::FilesystemIndexer
