/*
 * Keeps the stored import links of project files in step with the import statements in their text.
 * For each file it scans the text, deletes links whose statement is gone, then matches, moves or
 * inserts one link per statement in statement order. Imported files that the store does not know
 * yet get shadow files, whose own imports are linked in turn. Links made by hand in the app carry
 * the createdInApp mark and outlive a scan that does not name them. A walk over the whole project
 * leaves new shadow files without a parent folder, and pruneShadowItems attaches them or deletes
 * the unused ones.
 */
#include "indexing/ImportLinker.h"

#include <algorithm>
#include <sstream>

#include "indexing/FilesystemSnapshot.h"
#include "indexing/ImportPathHelpers.h"
#include "indexing/IndexingLog.h"
#include "indexing/OutputRules.h"
#include "indexing/PageTemplateImportScanners.h"
#include "indexing/ProjectPaths.h"
#include "indexing/ScriptImportScanners.h"
#include "indexing/StylesheetImportScanners.h"
#include "model/ConfigFileRepresentation.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/LPFileTypeTable.h"
#include "platform/AsciiCase.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"
#include "shared/Languages.h"

namespace pelorin::ImportLinker {

namespace {

using Seen = std::unordered_set<std::string>;

// Gives an empty string when the project, its root folder or the root's path is missing;
// makeShadowFile takes that as having no root to strip.
std::string rootPathOf(LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    return root ? root->inputFullPath().value_or("") : std::string();
}

// Works from the front, so slots below i are already final when link i is moved. Links already in
// place are skipped: turning A, B, C into C, A, B takes one move, of C to slot 0.
void storeOrder(LPFile* file, const std::vector<LPImportLink*>& order) {
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (file->imports().size() > i && file->imports()[i] == order[i]) continue;
        file->moveInMany(LPFile::slot_imports, order[i], i);
    }
}

// Fixes the stored order of the groups: prepends, then appends, then all other links. The index
// arguments of createLink and moveLink count within one group, not within this list.
std::vector<LPImportLink*> concatenated(const GroupedLinks& g) {
    std::vector<LPImportLink*> all = g.prepends;
    all.insert(all.end(), g.appends.begin(), g.appends.end());
    all.insert(all.end(), g.others.begin(), g.others.end());
    return all;
}

// Returns a reference into g, so inserting into the result changes g itself. Types other than
// append and prepend share the third group.
std::vector<LPImportLink*>& groupFor(GroupedLinks& g, std::int64_t type) {
    if (type == ImportLinkTypeAppend) return g.appends;
    if (type == ImportLinkTypePrepend) return g.prepends;
    return g.others;
}

void scanCSSImports(LPFile* file, const std::string& path, const std::vector<std::string>& frameworks,
                    LPProjectUses& found, LPImportList& out) {
    // Collected apart from found, which already holds the uses of files scanned earlier; the flags
    // below must describe this file alone.
    LPProjectUses local = 0;
    out = importsInCSSFile(path, frameworks, &local);
    std::int64_t flags = file->attributeFlags().value_or(0);
    // Both bits are cleared first so that a use removed from the text loses its flag. With flags
    // 0x13 and a Tailwind import found, this gives 0x03 and then 0x23. The import bit wins when
    // both uses are present.
    std::int64_t updated = flags & ~std::int64_t{0x30};
    if (local & LPProjectUsesTailwindImport) updated |= 0x20;
    else if (local & LPProjectUsesTailwindDirective) updated |= 0x10;
    // An unset attribute is written even when the result is 0, which records that the file has
    // been scanned.
    if (updated != flags || !file->attributeFlags()) file->setAttributeFlags(updated);
    found |= local;
}

// Does nothing for a link that is not among the file's imports. A position past the end means the
// last slot, so the index is compared again after clamping: with three links, moving the one at 2
// to position 5 changes nothing.
void move(LPImportLink* link, std::size_t position, LPFile* file) {
    long index = file->toMany(LPFile::slot_imports).indexOf(link);
    if (index < 0 || file->imports().empty()) return;
    if (static_cast<std::size_t>(index) == position) return;
    if (position >= file->imports().size()) position = file->imports().size() - 1;
    if (static_cast<std::size_t>(index) == position) return;
    file->moveInMany(LPFile::slot_imports, link, position);
}

// Brings a matched link up to date with its statement, writing only the values that differ so that
// an unchanged import leaves the link unmodified.
void update(LPImportLink* link, const LPImport& import) {
    if (link->type() != import.linkType) link->setType(import.linkType);
    // A link made by hand whose statement now stands in the text becomes an ordinary scanned link.
    // From then on removeStaleLinks may delete it once the statement disappears.
    if (link->createdInApp().value_or(false)) link->setCreatedInApp(false);
    if (link->rawImportPathInBaseFile() != import.rawStatementPath)
        link->setRawImportPathInBaseFile(import.rawStatementPath);
    // An unset value counts as following. Following is switched back on only if the link had the
    // quiet keyword before, so a link that is not followed for another reason, such as a target in
    // node_modules, keeps that setting.
    std::optional<bool> follow = link->followForSyntaxChecking();
    if (import.hasQuietKeyword && follow.value_or(true)) link->setFollowForSyntaxChecking(false);
    else if (!import.hasQuietKeyword && link->hasQuietKeyword().value_or(false))
        link->setFollowForSyntaxChecking(true);
    // Has to come after the follow checks, which read the previous keyword state from the link.
    if (link->hasQuietKeyword() != import.hasQuietKeyword) link->setHasQuietKeyword(import.hasQuietKeyword);
}

// A link goes when it has no file, when its file has no path, or when it came from a scan and no
// resolved statement names that path any more. Links for unresolved imports have no file, so they
// are deleted here and made afresh by linkOneFile on each scan.
void removeStaleLinks(LPFile* file, const std::vector<LPImportLink*>& existing,
                      const std::vector<LPImport>& scanned) {
    std::unordered_set<std::string> named;
    for (const LPImport& i : scanned)
        if (i.resolved && i.resolvedFullPath) named.insert(*i.resolvedFullPath);
    bool deleted = false;
    for (LPImportLink* link : existing) {
        LPFile* linked = link->linkedFile();
        std::optional<std::string> path = linked ? linked->inputFullPath() : std::nullopt;
        bool stale = !linked || !path || (!link->createdInApp().value_or(false) && !named.count(*path));
        if (!stale) continue;
        // The count still includes the link about to be deleted, so 1 means that this was the last
        // importer. The file then gets its automatic output action back, unless it is a shadow
        // file or the user chose the action.
        if (linked && linked->importedBy().size() == 1 && !linked->isShadowItem().value_or(false) &&
            !linked->outputFlagsHas(OutputFlag::actionChosenByUser))
            OutputRules::applyAutoOutputAction(linked, nullptr, false);
        file->context()->deleteObject(link);
        deleted = true;
    }
    if (deleted) file->context()->processPendingChanges();
}

// Searches the whole store, shadow files included, so that a second import of an outside file
// reuses its shadow instead of making another.
LPFile* fetchFile(const std::string& path, ObjectContext& context) {
    for (LPFilesystemItem* item : FetchTemplates::itemByInputFullPathIncludingShadows(context, path))
        if (auto* f = dynamic_cast<LPFile*>(item); f && !f->isDeleted()) return f;
    return nullptr;
}

LPFile* makeShadowFile(const LPImport& import, LPFile* importer, bool isRecursingTree) {
    ObjectContext* context = importer->context();
    LPProject* project = importer->parentProject();
    if (!context || !import.resolvedFullPath || !project) return nullptr;
    FileTypeDescriptor d = fileTypeDescriptor(import.linkedFileType);
    if (!d.entityName) return nullptr;
    ManagedObject* object = context->insertNewObject(*d.entityName);
    auto* shadow = dynamic_cast<LPFile*>(object);
    if (!shadow) {
        if (object) context->deleteObject(object);
        return nullptr;
    }
    const std::string& path = *import.resolvedFullPath;
    shadow->setIsShadowItem(true);
    shadow->setValid(true);
    shadow->setShadowParentProject(project);
    shadow->setParentProject(project);
    shadow->setFileType(import.linkedFileType);
    // During a walk over the whole project the shadow stays without a parent; pruneShadowItems
    // later puts it under the root folder if something still imports it.
    if (!isRecursingTree) shadow->setParentItem(project->rootFolder());
    // A missing bookmark is logged but does not stop the shadow from being made; the path set
    // below still identifies it.
    if (std::optional<Bytes> alias = bookmarkData(path)) shadow->setAlias(*alias);
    else indexingLog("Unable to create a bookmark for new shadowFile at path: " + path +
                     " Error: the file could not be examined");
    shadow->setInputFullPath(path);
    shadow->setInputFilename(lastPathComponent(path));
    std::string root = rootPathOf(project);
    if (!root.empty()) shadow->setInputAbbreviatedPath(ProjectPaths::strip(path, root));
    std::ostringstream errors;
    applyTypeSpecificSettings(*shadow, nullptr, &errors);
    OutputRules::applyAutoOutputPath(shadow, nullptr);
    // Set last, so that this is the action the shadow ends up with: it exists to be imported, not
    // to produce output of its own.
    shadow->setOutputAction(OutputAction::ignore);
    return shadow;
}

// A file whose imports are read differently once another file imports it:
// a Stylus file (its imports are looked up in its importers' folders too),
// or a file of another kind read as Less.
bool readingDependsOnImporters(LPFile* file) {
    const LPFileType type = file->fileType().value_or(LPFileTypeNone);
    // The second test also lets through kinds that end up with no import language; linkFile drops
    // those by asking importLanguageOf.
    return type == LPFileTypeStylus || !shouldManageImportsForFileOfType(type);
}

// Links one file's imports; gives the files whose own imports are linked
// next: the shadow files made for them, and the files newly imported that
// read their imports through their importers.
std::vector<LPFile*> linkOneFile(LPFile* file, const std::vector<std::string>& frameworks, LPProjectUses& found,
                                 bool isRecursingTree, Seen& seen) {
    ObjectContext* context = file->context();
    std::optional<std::string> path = file->inputFullPath();
    if (!context || !path) return {};
    const LPFileType language = importLanguageOf(file);
    if (language == LPFileTypeNone) return {};
    // Keyed by path and marked before scanning, which ends import cycles: if two Stylus files
    // newly import each other, the second arrival at the first one stops here.
    if (!seen.insert(*path).second) return {};
    std::optional<std::vector<LPImport>> scanned = scanImports(file, language, frameworks, found);
    // No value means that the kind has no scanner, and the existing links are left alone. An empty
    // list goes on, and removes the links that came from earlier scans.
    if (!scanned) return {};

    // A copy, because links are deleted from and inserted into the file's imports while this list
    // is being used.
    std::vector<LPImportLink*> snapshot = file->imports().toVector();
    removeStaleLinks(file, snapshot, *scanned);
    std::erase_if(snapshot, [](LPImportLink* l) { return l->isDeleted(); });

    LPProject* project = file->parentProject();
    LPFolder* root = project ? project->rootFolder() : nullptr;
    LPFileType importerType = file->fileType().value_or(LPFileTypeNone);
    // The slot in the file's imports where the link of the current statement belongs.
    std::size_t position = 0;
    std::vector<LPFile*> madeShadows;
    for (const LPImport& import : *scanned) {
        LPFile* target = nullptr;
        if (import.resolved && import.resolvedFullPath) {
            const std::string& p = *import.resolvedFullPath;
            // Cheapest lookup first: the project tree, then the whole store, and a new shadow file
            // only when both fail.
            target = ImportLinker::file(p, root);
            if (!target) target = fetchFile(p, *context);
            if (!target) {
                target = makeShadowFile(import, file, isRecursingTree);
                if (target) madeShadows.push_back(target);
            }
        }
        LPImportLink* match = nullptr;
        if (target)
            for (LPImportLink* l : snapshot)
                if (!l->isDeleted() && l->linkedFile() == target) {
                    match = l;
                    break;
                }
        // Links made by hand keep their slots and the scanned ones are arranged around them. With
        // M made by hand, stored M, A, B and statements B, A, the slot for B is 1 and the result
        // is M, B, A.
        while (position < file->imports().size() && file->imports()[position]->createdInApp().value_or(false))
            ++position;
        if (match) {
            move(match, position, file);
            update(match, import);
        } else if (target == file) {
            indexingLog("The following file attempts to import itself, which would create an infinite import loop. "
                        "The import statement has been ignored by Pelorin but may still cause the compiler to crash: " +
                        *path);
        } else {
            auto* link = context->insert<LPImportLink>();
            link->setBaseFile(file);
            link->setLinkedFile(target);
            link->setType(import.linkType);
            link->setParentProject(project);
            link->setRawImportPathInBaseFile(import.rawStatementPath);
            if (import.hasQuietKeyword) {
                link->setFollowForSyntaxChecking(false);
                link->setHasQuietKeyword(true);
            }
            if ((importerType == LPFileTypeCoffeeScript || importerType == LPFileTypeJavaScript ||
                 importerType == LPFileTypeLiterateCoffeeScript) &&
                target && ProjectPaths::containsNodeModules(target->inputAbbreviatedPath().value_or("")))
                link->setFollowForSyntaxChecking(false);
            // Setting the base file has already put the link among the file's imports, so its
            // place is looked up and corrected. When the wanted slot lies past the end, the link
            // stays where it is.
            long index = file->toMany(LPFile::slot_imports).indexOf(link);
            if (index >= 0 && static_cast<std::size_t>(index) != position && position < file->imports().size())
                file->moveInMany(LPFile::slot_imports, link, position);
            // A file that others import is not output on its own, unless the user chose an action
            // for it.
            if (target && !target->outputFlagsHas(OutputFlag::actionChosenByUser))
                target->setOutputAction(OutputAction::ignore);
            // The new link can change how an existing project file is read, so it is queued for
            // linking again. Shadow files are left out here because one made in this pass is
            // already in the list.
            if (target && !target->isShadowItem().value_or(false) && readingDependsOnImporters(target))
                madeShadows.push_back(target);
        }
        ++position;
    }
    return madeShadows;
}

// Links the file's imports, then those of the shadow files made on the way,
// depth first in the order made. The pending files are a list of its own,
// not the thread's stack: shadow files may import each other in a chain of
// any length.
void linkFile(LPFile* file, const std::vector<std::string>& frameworks, LPProjectUses& found,
              bool isRecursingTree, Seen& seen) {
    std::vector<LPFile*> pending{file};
    while (!pending.empty()) {
        LPFile* next = pending.back();
        pending.pop_back();
        std::vector<LPFile*> shadows = linkOneFile(next, frameworks, found, isRecursingTree, seen);
        // Pushed in reverse because the list is popped from the back: for S1, S2 the pushes are
        // S2, S1, so S1 and everything it leads to is handled before S2.
        for (auto it = shadows.rbegin(); it != shadows.rend(); ++it)
            if (importLanguageOf(*it) != LPFileTypeNone) pending.push_back(*it);
    }
}

// Gives false once cancelled. Cancellation is asked about only before entering a subfolder, so the
// files met before that are finished and their links stay.
bool linkUnder(LPFolder* folder, const std::vector<std::string>& frameworks, LPProjectUses& found,
               const std::function<bool()>& isCancelled) {
    // Iterates over a copy, since linking can insert new items into the store.
    for (LPFilesystemItem* item : folder->childItems().toVector()) {
        if (item->isDeleted()) continue;
        LPFileType type = item->fileType().value_or(LPFileTypeNone);
        auto* file = dynamic_cast<LPFile*>(item);
        if (file && importLanguageOf(file) != LPFileTypeNone) {
            if (file->createdByFile()) continue;
            // A fresh set for each file: a file reached earlier through another one must still be
            // linked in its own right here.
            Seen seen;
            linkFile(file, frameworks, found, true, seen);
        } else if (type == LPFileTypeFolder) {
            if (isCancelled && isCancelled()) return false;
            if (auto* sub = dynamic_cast<LPFolder*>(item))
                if (!linkUnder(sub, frameworks, found, isCancelled)) return false;
        }
    }
    return true;
}

// Needs a base with a context, which createLink checks. The createdInApp mark is what protects the
// link from removeStaleLinks while no statement names it.
LPImportLink* makeManualLink(LPFile* base, LPFile* linked, std::int64_t type, bool follow) {
    auto* link = base->context()->insert<LPImportLink>();
    link->setBaseFile(base);
    link->setLinkedFile(linked);
    link->setCreatedInApp(true);
    link->setFollowForSyntaxChecking(follow);
    link->setType(type);
    link->setParentProject(base->parentProject());
    return link;
}

}  // namespace

// Decides as which language a file's imports are read. A kind that manages its own imports wins;
// any other file counts as Less if a live link from a Less file points to it. Only direct
// importers count, by their own type: if a Less file imports text file T and T imports U, then T
// is read as Less but U is not.
LPFileType importLanguageOf(LPFile* file) {
    if (!file) return LPFileTypeNone;
    const LPFileType type = file->fileType().value_or(LPFileTypeNone);
    if (shouldManageImportsForFileOfType(type)) return type;
    if (type == LPFileTypeFolder) return LPFileTypeNone;
    for (LPImportLink* link : file->importedBy()) {
        LPFile* base = link->isDeleted() ? nullptr : link->baseFile();
        if (base && !base->isDeleted() && base->fileType().value_or(LPFileTypeNone) == LPFileTypeLess)
            return LPFileTypeLess;
    }
    return LPFileTypeNone;
}

// Walks up the import links and gives the folders of direct and indirect Stylus importers, without
// duplicates. The optional entries list receives the folders of files on the way that no Stylus
// file imports, the tops of the chains. If A imports B and B imports C, then C gets the folders of
// B and A, and entries holds that of A.
std::vector<std::string> stylusImporterFolders(LPFile* file, std::vector<std::string>* entries) {
    std::vector<std::string> folders;
    auto add = [](std::vector<std::string>& list, LPFile* f) {
        std::optional<std::string> path = f->inputFullPath();
        if (!path) return;
        std::string folder = pathtext::deletingLastComponent(*path);
        // A linear search instead of a set, because the order of first appearance has to be kept.
        if (std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(std::move(folder));
    };
    if (!file) return folders;
    // Breadth first: the nearest importers' folders come first, as Stylus
    // looks in the folder of the file being compiled before those of the
    // files around it.
    std::unordered_set<LPFile*> visited{file};
    std::vector<LPFile*> level{file};
    while (!level.empty()) {
        std::vector<LPFile*> next;
        for (LPFile* f : level) {
            bool imported = false;
            for (LPImportLink* link : f->importedBy()) {
                LPFile* base = link->isDeleted() ? nullptr : link->baseFile();
                if (!base || base->isDeleted() ||
                    base->fileType().value_or(LPFileTypeNone) != LPFileTypeStylus)
                    continue;
                // Set before the visited check, so that a file whose importer was already met
                // still counts as imported and is not taken for the top of a chain.
                imported = true;
                if (!visited.insert(base).second) continue;
                add(folders, base);
                next.push_back(base);
            }
            if (!imported && entries) add(*entries, f);
        }
        level = std::move(next);
    }
    return folders;
}

// Gives no value only when the kind has no scanner. A scanner that returns nothing yields an empty
// list, which linkOneFile treats as a file without imports.
std::optional<std::vector<LPImport>> scanImports(LPFile* file, LPFileType type,
                                                 const std::vector<std::string>& frameworks, LPProjectUses& found) {
    std::string path = file->inputFullPath().value_or("");
    std::string root = rootPathOf(file->parentProject());
    LPImportList list;
    // The kind's scanner is a column of the language table.
    const FileTypeRow* row = fileTypeRow(type);
    switch (row ? row->scanner : ImportScannerID::none) {
        case ImportScannerID::less:
            list = importsInLessFile(path, frameworks);
            break;
        case ImportScannerID::sass:
            list = importsInSassFile(path, frameworks, &found);
            break;
        case ImportScannerID::scss:
            list = importsInScssFile(path, frameworks, &found);
            break;
        case ImportScannerID::stylus: {
            StylusLookupFolders folders;
            folders.importers = stylusImporterFolders(file, &folders.entries);
            list = importsInStylusFile(path, frameworks, &found, folders);
            break;
        }
        case ImportScannerID::css:
            scanCSSImports(file, path, frameworks, found, list);
            break;
        case ImportScannerID::coffeeScript:
            list = importsInCoffeeScriptFile(path, frameworks, type);
            break;
        case ImportScannerID::javaScript:
            list = importsInJavaScriptFile(path, root, frameworks);
            break;
        case ImportScannerID::typeScript: {
            auto* ts = dynamic_cast<LPFileTS*>(file);
            list = importsInTypeScriptFile(path, frameworks,
                                           ts ? ts->moduleResolutionType().value_or(5) : 5);
            break;
        }
        case ImportScannerID::pug:
            // Both extensions share one scanner kind, so the file name decides; the comparison
            // ignores case, and "JADE" counts as well.
            if (equalsIgnoringASCIICase(pathExtension(file->inputFilename().value_or("")), "jade"))
                list = importsInJadeFile(path, root, frameworks);
            else
                list = importsInPugFile(path, root, frameworks);
            break;
        case ImportScannerID::slim:
            list = importsInSlimFile(path);
            break;
        case ImportScannerID::kit:
            list = importsInKitFile(path, root, frameworks);
            break;
        case ImportScannerID::markdown: {
            auto* md = dynamic_cast<LPFileMARKDOWN*>(file);
            list = importsInMarkdownFile(path, md ? md->outputStyle().value_or(0) : 0);
            break;
        }
        case ImportScannerID::none:
            indexingLog("-linkImportsForFile: " + file->inputAbbreviatedPath().value_or(path) +
                        " ... called for a fileType that does not have an import scanner.");
            return std::nullopt;
    }
    return list ? std::move(*list) : std::vector<LPImport>{};
}

// Gives false without a root folder or when cancelled. After a cancel the links made so far
// remain, but the tools mask is not updated.
bool linkImports(LPProject* project, const std::function<bool()>& isCancelled) {
    LPFolder* root = project ? project->rootFolder() : nullptr;
    if (!root) return false;
    // Loads the project's links in one go for a work context, ahead of a walk that visits them
    // file by file.
    if (ObjectContext* context = project->context(); context && context->kind() == ObjectContext::Kind::Work) {
        std::vector<ManagedObject*> links(project->memberImportLinks().begin(), project->memberImportLinks().end());
        context->prefetch(links);
    }
    LPProjectUses found = 0;
    std::vector<std::string> frameworks = enabledFrameworkFolderPaths(project);
    if (!linkUnder(root, frameworks, found, isCancelled)) return false;
    std::optional<std::int64_t> stored = project->usesSpecialToolsMask();
    // Bits are only added here, so a tool that is no longer used keeps its bit. An unset mask
    // stays unset when nothing was found.
    std::int64_t mask = stored.value_or(0) | static_cast<std::int64_t>(found);
    if ((stored && *stored != mask) || (!stored && mask != 0)) project->setUsesSpecialToolsMask(mask);
    return true;
}

// The uses found are handed back through found; storing them in the project's mask is left to the
// caller.
void linkImports(LPFile* file, const std::vector<std::string>& frameworks, LPProjectUses& found,
                 bool isRecursingTree) {
    if (!file) return;
    Seen seen;
    linkFile(file, frameworks, found, isRecursingTree, seen);
}

void linkImportsBeforeCompiling(LPFile* file) {
    LPProject* project = file ? file->parentProject() : nullptr;
    if (!project) return;
    LPProjectUses found = 0;
    // Passing false for the tree walk gives new shadow files the root folder as parent at once, so
    // they do not depend on pruneShadowItems for it.
    linkImports(file, enabledFrameworkFolderPaths(project), found, false);
    if (found) project->setUsesSpecialToolsMask(project->usesSpecialToolsMask().value_or(0) |
                                                static_cast<std::int64_t>(found));
}

// Deletes shadow items that nothing imports or that are not files, and moves the rest under the
// root folder. This completes the shadow files that a project walk made without a parent.
void pruneShadowItems(LPProject* project) {
    if (!project || !project->context()) return;
    LPFolder* root = project->rootFolder();
    for (LPFilesystemItem* item : project->shadowMemberItems().toVector()) {
        auto* file = dynamic_cast<LPFile*>(item);
        if (!file || file->importedBy().empty()) {
            project->context()->deleteObject(item);
        } else if (item->parentItem() != root) {
            item->setParentItem(root);
        }
    }
    project->context()->processPendingChanges();
}

// Descends only into folders that contain the path. For /p/css/a.less under /p it enters /p/css
// but not /p/js, and inside /p/css it skips subfolders, since the path is an immediate child.
// Paths must match exactly. Gives null when nothing matches.
LPFile* file(const std::string& path, LPFolder* folder) {
    if (!folder) return nullptr;
    // Paths are read in place: this runs once per import statement over
    // every child of the folders on the way down.
    auto inputPath = [](const LPFilesystemItem* item) {
        return item->stringViewAt(LPFilesystemItem::slot_inputFullPath);
    };
    const std::optional<std::string_view> folderPath = inputPath(folder);
    bool immediate = isPathAnImmediateChildOfPath(path, folderPath.value_or(std::string_view()));
    for (LPFilesystemItem* item : folder->childItems()) {
        if (item->isDeleted()) continue;
        const std::optional<std::string_view> itemPath = inputPath(item);
        if (item->fileType().value_or(LPFileTypeNone) == LPFileTypeFolder) {
            if (immediate || !itemPath || !liesBelow(path, *itemPath)) continue;
            if (auto* sub = dynamic_cast<LPFolder*>(item))
                if (LPFile* found = file(path, sub)) return found;
            continue;
        }
        if (itemPath && *itemPath == path)
            if (auto* f = dynamic_cast<LPFile*>(item)) return f;
    }
    return nullptr;
}

// Keeps the order of the project's framework links. A link whose enabled value is unset counts as
// switched off, and frameworks without a root path are left out.
std::vector<std::string> enabledFrameworkFolderPaths(LPProject* project) {
    std::vector<std::string> paths;
    if (!project) return paths;
    for (LPProjectFrameworkLink* link : project->frameworkLinks()) {
        if (!link->enabled().value_or(false)) continue;
        LPFramework* framework = link->framework();
        LPProjectRootFolder* root = framework ? framework->rootFolder() : nullptr;
        std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt;
        if (path) paths.push_back(*path);
    }
    return paths;
}

// Splits the live links by type, keeping their stored order within each group; an unset type
// counts as a plain import. Leaving out one link lets callers insert it at an index counted among
// the others.
GroupedLinks groupedLinks(LPFile* file, const LPImportLink* excluding) {
    GroupedLinks g;
    if (!file) return g;
    for (LPImportLink* link : file->imports()) {
        if (!link || link == excluding || link->isDeleted()) continue;
        groupFor(g, link->type().value_or(ImportLinkTypeImport)).push_back(link);
    }
    return g;
}

// The index counts within the group of the given type, and one past the end appends. With prepend
// P, append A and others X, Y, a new append N at index 0 gives P, N, A, X, Y.
bool createLink(LPFile* base, LPFile* linked, std::int64_t type, std::size_t index, bool follow) {
    if (!base || !linked || !base->context()) return false;
    LPImportLink* link = makeManualLink(base, linked, type, follow);
    // The new link is already attached to the base, so it is excluded here; otherwise it would
    // appear twice in the order.
    GroupedLinks g = groupedLinks(base, link);
    std::vector<LPImportLink*>& group = groupFor(g, type);
    group.insert(group.begin() + static_cast<long>(std::min(index, group.size())), link);
    storeOrder(base, concatenated(g));
    if (!linked->outputFlagsHas(OutputFlag::actionChosenByUser))
        linked->setOutputAction(OutputAction::ignore);
    return true;
}

// Moves the first live link between the two files, possibly into another group. For a link whose
// statement is in the text, the next scan sets type and position from the text again.
bool moveLink(LPFile* base, LPFile* linked, std::size_t index, std::int64_t newType) {
    if (!base || !linked) return false;
    LPImportLink* link = nullptr;
    for (LPImportLink* l : base->imports())
        if (l && !l->isDeleted() && l->linkedFile() == linked) {
            link = l;
            break;
        }
    if (!link) {
        indexingLog("Error: LPModelController could not find an LPImportLink entity for base file: " +
                    base->inputFilename().value_or("") + " and imported file: " + linked->inputFilename().value_or(""));
        return false;
    }
    link->setType(newType);
    // The index counts the group without the moved link: moving X to index 1 in X, Y, Z gives Y,
    // X, Z.
    GroupedLinks g = groupedLinks(base, link);
    std::vector<LPImportLink*>& group = groupFor(g, newType);
    group.insert(group.begin() + static_cast<long>(std::min(index, group.size())), link);
    storeOrder(base, concatenated(g));
    return true;
}

// Succeeds also when there is no such link. A shadow file left without importers is not deleted
// here; pruneShadowItems does that.
bool destroyLink(LPFile* base, LPFile* linked) {
    if (!base || !linked || !base->context()) return false;
    LPImportLink* link = nullptr;
    for (LPImportLink* l : base->imports())
        if (l && !l->isDeleted() && l->linkedFile() == linked) {
            link = l;
            break;
        }
    if (!link) return true;  // nothing to destroy
    base->context()->deleteObject(link);
    // Applied before the remaining importers are counted below. Unlike removeStaleLinks, which
    // counts before deleting, this check runs afterwards and so looks for any live link at all.
    base->context()->processPendingChanges();
    // The last link to a file gone, the file gets the output action its kind
    // gives it again, unless the user chose one.
    const bool stillImported = std::any_of(linked->importedBy().begin(), linked->importedBy().end(),
                                           [](LPImportLink* l) { return l && !l->isDeleted(); });
    if (!stillImported && !linked->outputFlagsHas(OutputFlag::actionChosenByUser))
        OutputRules::applyAutoOutputAction(linked, nullptr, false);
    return true;
}

}  // namespace pelorin::ImportLinker
