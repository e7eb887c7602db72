/*
 * Picks a project's files by type bits or by extension, and writes one value from a language
 * defaults object onto the files picked. The copy first checks that the defaults know the key and
 * hold a value, and only then asks for the files, so a failed check leaves them all untouched. No
 * state is kept between calls, and problems go to the SettingsSyncer log.
 */
#include "model/LanguageSettingsCopy.h"

#include <set>

#include "model/Entities.h"
#include "model/ModelLookups.h"
#include "model/SettingsSyncer.h"
#include "platform/Paths.h"

namespace pelorin {

namespace {

// Folds only A to Z, so 'T' (84) becomes 't' (116), while bytes outside that range, such as those
// of UTF-8 sequences, stay as they are.
std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

}  // namespace

std::vector<LPFile*> LanguageSettingsCopy::files(LPFileType mask, const LPProject& project,
                                                 const std::optional<std::string>& fileExtension) {
    std::vector<LPFile*> result;
    LPProjectRootFolder* root = project.rootFolder();
    if (!root) return result;
    // The extension counts only when the mask equals LPFileTypeOther exactly; with a combined mask
    // it is ignored.
    const bool byExtension = mask == LPFileTypeOther && fileExtension;
    const std::string wanted = byExtension ? asciiLower(*fileExtension) : std::string();
    for (LPFilesystemItem* item : ModelLookups::items(root)) {
        if (!item || item->isDeleted() || !item->isKindOf(LPFile::entityName())) continue;
        const LPFileType type = item->fileType().value_or(LPFileTypeNone);
        if (byExtension) {
            std::optional<std::string> path = item->inputFullPath();
            if (type != LPFileTypeOther || !path || asciiLower(pathExtension(*path)) != wanted) continue;
        } else if (hasAnyFileType(type, ~mask)) {
            continue;
        }
        // The cast relies on the isKindOf check above, which has already dropped items that are
        // not files.
        result.push_back(static_cast<LPFile*>(item));
    }
    return result;
}

bool LanguageSettingsCopy::applyLanguageSetting(const std::string& key, const LPLanguageDefaults& defaults,
                                                LPFileType mask, const LPProject& project,
                                                const std::optional<std::string>& fileExtension) {
    if (!defaults.entity().attribute(key)) {
        const std::string& entity = defaults.entity().name();
        SettingsSyncer::log("Cannot apply the language setting \"" + key + "\": " +
                            (entity.empty() ? std::string("the language defaults") : entity) +
                            " has no such property.");
        return false;
    }
    const Value value = defaults.valueForKey(key);
    if (value.isNull()) {
        SettingsSyncer::log("Cannot apply the language setting \"" + key +
                            "\": the language defaults hold no value for it.");
        return false;
    }
    // A set names each entity once, in sorted order, however many of its files were skipped.
    std::set<std::string> skipped;
    for (LPFile* file : files(mask, project, fileExtension)) {
        if (file->entity().attribute(key)) {
            file->setValueForKey(key, value);
        } else {
            const std::string& entity = file->entity().name();
            skipped.insert(entity.empty() ? std::string("an unnamed entity") : entity);
        }
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string& name : skipped) names += (names.empty() ? "" : ", ") + name;
        SettingsSyncer::log("Skipped the language setting \"" + key + "\" on " + names +
                            ": no such property on those entities.");
    }
    // True also when no file was selected or every one was skipped.
    return true;
}

}  // namespace pelorin
