/*
 * Brings the import links of script files into line with the table of manual links in a
 * configuration. The table's shape is checked as a whole, then each listed base file is resolved
 * to a project file and its entries are worked through in order. An entry claims an existing link
 * or creates one, and the link is then moved to its position. Links made in the app that no entry
 * claimed are deleted last, and the callback may then be told about the file they pointed to.
 */
#include "model/ManualLinksRestore.h"

#include <algorithm>
#include <map>
#include <vector>

#include "model/ConfigValueReads.h"
#include "model/Entities.h"
#include "model/PSKeys.h"
#include "model/SettingsSyncer.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

namespace IL = PSDictKey::ImportLink;

using configvalues::integerOf;
using configvalues::isNumberLike;
using configvalues::member;

// Every value a dictionary of lists of dictionaries.
bool isLinkTable(const Value::Dictionary& table) {
    // One value of the wrong kind rejects the whole table, while an empty table or an empty list
    // passes. The unchecked dereferences of arrayPtr and dictionaryPtr further down depend on this
    // test.
    return std::all_of(table.begin(), table.end(), [](const auto& member) {
        const Value::Array* list = member.second.arrayPtr();
        return list && std::all_of(list->begin(), list->end(), [](const Value& v) { return v.isDictionary(); });
    });
}

// Both files and the context are read before the deletion, because the link is not consulted
// afterwards. A link lacking any of the three is left in place.
void destroyLink(LPImportLink& link, const ManualLinksRestore::LinkedFileReleased& released) {
    LPFile* base = link.baseFile();
    LPFile* linked = link.linkedFile();
    ObjectContext* context = link.context();
    if (!base || !linked || !context) return;
    context->deleteObject(&link);
    context->processPendingChanges();
    // Importers are counted only after the deletion has been processed, and links marked deleted
    // do not count.
    const bool stillImported = std::any_of(linked->importedBy().begin(), linked->importedBy().end(),
                                           [](LPImportLink* other) { return other && !other->isDeleted(); });
    if (!stillImported && !linked->outputFlagsHas(OutputFlag::actionChosenByUser) && released) {
        released(*linked);
    }
}

void restore(const Value::Array& links, LPFile& base, LPProject& project, const std::string& rootPath,
             const std::map<std::string, LPFile*>& files, const ManualLinksRestore::LinkedFileReleased& released) {
    // Holds the links not yet claimed by an entry. Being a copy, it is unaffected when links are
    // added to or moved within the base file's imports below.
    std::vector<LPImportLink*> remaining;
    for (LPImportLink* link : base.imports()) {
        if (link && !link->isDeleted()) remaining.push_back(link);
    }

    for (const Value& value : links) {
        const Value::Dictionary& entry = *value.dictionaryPtr();
        const Value* type = member(entry, IL::linkType);
        const Value* path = member(entry, IL::linkedFileAbbreviatedPath);
        const Value* follow = member(entry, IL::followForSyntaxChecking);
        const Value* position = member(entry, IL::linkIndex);
        if (!isNumberLike(type) || !path || !path->isString() || !isNumberLike(follow) || !isNumberLike(position)) {
            SettingsSyncer::log(
                "LPModelController error: linkDict for a manual import link was missing one or more key "
                "attributes for project at path: " +
                rootPath);
            continue;
        }
        const std::string& linkedPath = *path->stringPtr();
        const std::int64_t index = integerOf(*position);

        // Each match is taken out of the list, so two entries for the same path claim two links;
        // if only one link exists, the second entry goes on to create another.
        auto existing = std::find_if(remaining.begin(), remaining.end(), [&](LPImportLink* link) {
            LPFile* linked = link->linkedFile();
            std::optional<std::string> abbreviated = linked ? linked->inputAbbreviatedPath() : std::nullopt;
            // Paths are case-sensitive here, as the file system is.
            return abbreviated && *abbreviated == linkedPath;
        });
        if (existing != remaining.end()) {
            LPImportLink* link = *existing;
            remaining.erase(existing);
            std::optional<std::int64_t> currentType = link->type();
            // A link without a type, or of type 2 or 3, keeps its values and position. It has
            // still been claimed, so the removal at the end passes it by.
            if (currentType && *currentType != 2 && *currentType != 3) {
                link->setFollowForSyntaxChecking(follow->toBool().value_or(false));
                link->setType(integerOf(*type));
                ManualLinksRestore::move(*link, index, base);
            }
            continue;
        }

        std::optional<std::string> full = SettingsSyncer::pathInsideProject(project, linkedPath, "manual import link");
        if (!full) continue;
        auto found = files.find(*full);
        ObjectContext* context = base.context();
        // Nothing is inserted unless the target is a known project file and the base file has a
        // context; either gap ends in the log line below.
        LPImportLink* link = found != files.end() && context ? context->insert<LPImportLink>() : nullptr;
        if (!link) {
            SettingsSyncer::log("Failed to recreate a manual (drag-drop) import link between baseFile: " +
                                base.inputFullPath().value_or("") + " and linkedFile: " + *full +
                                " at position: " + std::to_string(index));
            continue;
        }
        link->setLinkedFile(found->second);
        link->setCreatedInApp(true);
        link->setFollowForSyntaxChecking(follow->toBool().value_or(false));
        link->setType(integerOf(*type));
        link->setParentProject(base.parentProject());
        // The base file must be set before the move, since move looks the link up among that
        // file's imports and does nothing if it is absent. With imports A, B and a new C for
        // position 0, the order goes from A, B, C to C, A, B.
        link->setBaseFile(&base);  // stands last among the imports
        ManualLinksRestore::move(*link, index, base);
    }

    // Only unclaimed links flagged as created in the app are deleted; a missing flag counts as
    // false, so the link stays.
    for (LPImportLink* link : remaining) {
        if (link->createdInApp().value_or(false)) destroyLink(*link, released);
    }
}

}  // namespace

void ManualLinksRestore::move(LPImportLink& link, std::int64_t index, LPFile& baseFile) {
    std::vector<LPImportLink*> imports = baseFile.imports().toVector();
    auto current = std::find(imports.begin(), imports.end(), &link);
    // Returning on an empty list also keeps size() - 1 below from wrapping around.
    if (imports.empty() || current == imports.end()) return;
    // Positions before the first or past the last import are clamped.
    const std::size_t last = imports.size() - 1;
    // The sign is tested before the cast, as -1 would otherwise turn into a huge number and land
    // at the end. With three imports, -1 gives 0 and 7 gives 2.
    const std::size_t target = index < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(index), last);
    if (static_cast<std::size_t>(current - imports.begin()) == target) return;
    baseFile.moveInMany(LPFile::slot_imports, &link, target);
}

// A missing configuration, a missing or malformed table, or a project without a root path changes
// nothing. A base file absent from the table keeps its links, whereas one listed with an empty
// list loses those made in the app.
void ManualLinksRestore::syncManualImportLinks(LPProject& project, const Value::Dictionary* configuration,
                                               const LinkedFileReleased& released) {
    if (!configuration) return;
    const Value* tableValue = member(*configuration, PSDictKey::RootKey::manualImportLinks);
    const Value::Dictionary* table = tableValue ? tableValue->dictionaryPtr() : nullptr;
    if (!table || !isLinkTable(*table)) return;
    LPProjectRootFolder* root = project.rootFolder();
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath || rootPath->empty()) return;

    // Built once and used both for base files here and for linked files in restore, which itself
    // adds and deletes links but no files.
    const std::map<std::string, LPFile*> files = SettingsSyncer::filesByFullPath(project);
    for (const auto& [basePath, links] : *table) {
        std::optional<std::string> full = SettingsSyncer::pathInsideProject(project, basePath, "manual import link base file");
        if (!full) continue;
        auto found = files.find(*full);
        if (found == files.end()) continue;
        LPFile* base = found->second;
        // The type is compared for equality, not by bits, so a base file without a type is passed
        // over.
        const LPFileType type = base->fileType().value_or(LPFileTypeNone);
        if (type != LPFileTypeJavaScript && type != LPFileTypeCoffeeScript &&
            type != LPFileTypeLiterateCoffeeScript)
            continue;
        restore(*links.arrayPtr(), *base, project, *rootPath, files, released);
    }
}

}  // namespace pelorin
