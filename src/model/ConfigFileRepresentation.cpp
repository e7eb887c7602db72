/*
 * Converts between a project's object graph and the dictionaries of its JSON configuration file.
 * Reading starts at populateProjectSettings(), which resolves settings through the project's
 * entry, the user's defaults and the canonical defaults. The reconcile functions match existing
 * objects by name, identifier or extension, update or insert them and delete the leftovers, so a
 * matched object survives a reload. Writing starts at projectConfigFileRepresentation(), where an
 * item's entry comes from entryValues(), as it does for the text form. The settings have to be
 * populated before applyTypeSpecificSettings() runs, because files take missing options from the
 * language objects.
 */
#include "model/ConfigFileRepresentation.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "model/ConfigFileKeyTables.h"
#include "model/ConfigFileWriter.h"
#include "model/Entities.h"
#include "model/PSKeys.h"
#include "model/ProjectConfigFile.h"
#include "model/SettingLimits.h"
#include "model/SettingsFallback.h"
#include "model/SettingsSyncer.h"
#include "platform/AsciiCase.h"
#include "platform/Base64.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/Utf8.h"
#include "platform/Uuid.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

namespace Root = PSDictKey::RootKey;
namespace Attr = PSDictKey::ProjectAttributes;
namespace PS = PSDictKey::ProjectSettings;
namespace LD = PSDictKey::ProjectSettings::LangDefaults;
namespace FK = PSDictKey::File;

constexpr const char* kUserDefinedEntity = "LPLanguageDefaultsUSER";

// A name that is not UTF-8 cannot be a key or a text of the JSON file: its
// bytes would be written changed and would then name no file, or another
// one. Such an item keeps what the model holds and is left out of the file;
// the log says so once per file and run.
std::string printableBytes(std::string_view text) {
    // Valid UTF-8 sequences are copied whole and other bytes become \xHH, so the bytes 61 FF 62
    // come out as a\xFFb and the log line itself stays valid UTF-8.
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // The window grows from one byte to at most four, the longest UTF-8 sequence, until it is
        // valid. For the bytes C3 A9 one byte fails and two pass. In a sequence cut off by the end
        // of the text, end runs one past the size, which the next test rejects.
        std::size_t end = i + 1;
        while (end <= text.size() && !isValidUtf8(text.substr(i, end - i)) && end - i < 4) ++end;
        if (end <= text.size() && isValidUtf8(text.substr(i, end - i))) {
            out.append(text.substr(i, end - i));
            i = end;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            // Without the cast a byte above 7F would be negative where char is signed, and so
            // would the index. E9 gives digits 14 and 9, written as E9.
            const auto c = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 0xF];
            // Only one byte is given up, so a valid character that starts right after it is still
            // recognised.
            ++i;
        }
    }
    return out;
}

bool isWritablePath(const std::string* path, const ManagedObject& item) {
    // An item without a path is refused silently; the message is for paths that exist but cannot
    // be written.
    if (!path) return false;
    if (isValidUtf8(*path)) return true;
    static std::mutex mutex;
    static std::set<std::string> told;
    // The full path identifies the file in the set of those already reported; the abbreviated one
    // stands in when the item has no full path.
    const std::string full = item.valueForKey("inputFullPath").toString().value_or(*path);
    {
        // The lock covers the shared set alone and is released before logging. insert() reports
        // false for a path already told, which ends the call without a second message.
        std::lock_guard lock(mutex);
        if (!told.insert(full).second) return false;
    }
    SettingsSyncer::log("The name of the file at " + printableBytes(full) +
                        " is not valid UTF-8, so it cannot be written to the project's configuration file. "
                        "Pelorin keeps its settings as they are, without an entry in the file.");
    return false;
}

bool isWritablePath(const std::optional<std::string>& path, const ManagedObject& item) {
    return isWritablePath(path ? &*path : nullptr, item);
}

// An attribute's value, nullopt when it holds none.
std::optional<Value> valueOf(const ManagedObject& object, std::string_view key) {
    // Turning null into nullopt lets callers leave the key out of the file or move on to the next
    // source of a value.
    Value value = object.valueForKey(key);
    if (value.isNull()) return std::nullopt;
    return value;
}

// A number out of its setting's range (a refresh delay of years) or a text
// longer than its setting takes is passed over: the object keeps what it holds, and the log names the key. An
// enumerated setting's unknown number stays as the file has it, to be
// written back the same: every reader takes it as the usual choice.
void assign(ManagedObject& object, const SettingAssignments& assignments) {
    for (const SettingAssignment& assignment : assignments) {
        const std::optional<SettingLimits> limits = settingLimits(object.entity(), assignment.key);
        // Limits are enforced only for a present value of a setting without a list of choices. A
        // setting with choices skips the check, which is how an unknown number gets through.
        if (assignment.value && limits && limits->choices.empty()) {
            if (std::optional<std::string> refusal =
                    settingLimitRefusal(assignment.key, *limits, *assignment.value)) {
                SettingsSyncer::log("The configuration file's value of " + assignment.key +
                                    " was passed over: " + *refusal + ".");
                continue;
            }
        }
        // An assignment without a value clears the attribute. That differs from a refused value
        // above, where the attribute is not touched.
        object.setValueForKey(assignment.key, assignment.value ? *assignment.value : Value());
    }
}

// Dates travel as seconds since 2001-01-01 00:00:00 UTC.
Value fileValue(Value value) {
    // 2001-01-02 00:00:00 UTC becomes 86400. Values that are not dates pass through unchanged.
    if (const Date* date = value.datePtr()) return Value(date->secondsSinceReferenceDate);
    return value;
}

bool isDictionaryOfDictionaries(const Value::Dictionary& dictionary) {
    // all_of is true for an empty range, so an empty dictionary passes. An empty preset dictionary
    // in the project therefore counts as a list with nothing in it, not as a missing one.
    return std::all_of(dictionary.begin(), dictionary.end(),
                       [](const auto& member) { return member.second.isDictionary(); });
}

// The member under the key when it is a dictionary whose every value is a
// dictionary; nullptr otherwise.
const Value::Dictionary* dictionaryOfDictionaries(const Value::Dictionary* dictionary, std::string_view key) {
    const Value::Dictionary* member = dictionaryMember(dictionary, key);
    return member && isDictionaryOfDictionaries(*member) ? member : nullptr;
}

// The member under the key when it is an array whose every element is a
// dictionary; nullptr otherwise.
const Value::Array* arrayOfDictionaries(const Value::Dictionary* dictionary, std::string_view key) {
    if (!dictionary) return nullptr;
    auto it = dictionary->find(std::string(key));
    if (it == dictionary->end()) return nullptr;
    const Value::Array* array = it->second.arrayPtr();
    // One element of another type rejects the whole array. An empty array passes, so callers can
    // tell an empty list from an absent or unusable one.
    if (!array || !std::all_of(array->begin(), array->end(), [](const Value& v) { return v.isDictionary(); })) {
        return nullptr;
    }
    return array;
}

const Value::Dictionary* entryOf(const Value::Dictionary* dictionary, const std::string& key) {
    // Callers pass the result on as one level of the fallback chain, so a missing list and a
    // missing entry both end up as an absent level.
    if (!dictionary) return nullptr;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : it->second.dictionaryPtr();
}


// Inserts an object of the entity into the owner's context and links it to
// the owner through the object's to-one relation.
ManagedObject* insertOwned(ManagedObject& owner, const char* entity, const char* ownerRelation) {
    // Returns nullptr when the owner belongs to no context or the insertion yields nothing; the
    // reconcile functions then skip that entry.
    ObjectContext* context = owner.context();
    if (!context) return nullptr;
    ManagedObject* object = context->insertNewObject(entity);
    if (object) object->setObjectForKey(ownerRelation, &owner);
    return object;
}

// A to-one object of the owner, inserted when missing.
ManagedObject* ensureToOne(ManagedObject& owner, const char* relation, const char* entity) {
    // An existing object is returned as it is, since the caller fills it afterwards. A new one is
    // linked from the owner's side, unlike in insertOwned(), because here the owner holds the
    // to-one relation.
    if (ManagedObject* existing = owner.objectForKey(relation)) return existing;
    ObjectContext* context = owner.context();
    if (!context) return nullptr;
    ManagedObject* object = context->insertNewObject(entity);
    if (object) owner.setObjectForKey(relation, object);
    return object;
}

const Value::Dictionary& emptyDictionary() {
    // One shared instance gives callers a reference that outlives the call, so it can stand in for
    // a missing canonical dictionary.
    static const Value::Dictionary empty;
    return empty;
}

// --- List-valued settings: Terser flags, Babel plug-ins, ESLint rules ---------

struct CatalogueList {
    const char* fileKey;      // member of "projectSettings"
    const char* defaultsKey;  // user defaults and canonical dictionary
    const char* entity;
    const char* relation;     // on the settings object
    const char* nameAttribute;
    // The to-one relation on the entry that leads back to the settings; insertOwned() links a new
    // entry through it.
    const char* ownerRelation;
    std::vector<SettingKeySpec> chained;    // through the fallback chain
    std::vector<SettingKeySpec> catalogue;  // from the catalogue entry only
    std::vector<const char*> written;       // the entry in the file
};

const std::vector<CatalogueList>& catalogueLists() {
    // Members in the catalogue column, such as flagCategory or nameForCLI, cannot be changed by
    // the project or the user. The option string of an ESLint rule is in neither reading column
    // because populateCatalogueEntry() treats it apart, yet it is among the written keys.
    static const std::vector<CatalogueList> lists = {
        {PS::LintFlag::KeyName::terser, "uglifyFlags", "LPLintFlag", "uglifyFlags", "flagName",
         "parentProjectSettingsUglify",
         {{PS::LintFlag::active, SettingKind::Number}, {PS::LintFlag::flagValue, SettingKind::Number}},
         {{"flagCategory", SettingKind::Number}},
         {PS::LintFlag::flagValue, PS::LintFlag::active}},
        {PS::BabelPlugin::KeyName::babel, "babelPlugins", "LPBabelPlugin", "babelPlugins", "nameForUI",
         "parentProjectSettings",
         {{PS::BabelPlugin::active, SettingKind::Number}},
         {{"nameForCLI", SettingKind::String}, {"category", SettingKind::Number}},
         {PS::BabelPlugin::active}},
        {PS::ESLintRule::KeyName::esLint, "esLintRules", "LPESLintRule", "esLintRules", "ruleName",
         "parentProjectSettings",
         {{PS::ESLintRule::active, SettingKind::Number}},
         {{"hasOptions", SettingKind::Number}, {"ruleCategory", SettingKind::Number}},
         {PS::ESLintRule::optionString, PS::ESLintRule::active}},
    };
    return lists;
}

void populateCatalogueEntry(ManagedObject& object, const CatalogueList& list, const Value::Dictionary* project,
                            const Value::Dictionary* user, const Value::Dictionary& catalogue) {
    // The chained settings pass the limits in assign(). The loop below gives fallbackValue() the
    // catalogue as its single level and stores the result directly, clearing the attribute when
    // the catalogue has no value.
    assign(object, resolveSettings(list.chained, project, user, &catalogue));
    for (const SettingKeySpec& spec : list.catalogue) {
        std::optional<Value> value = fallbackValue(spec.key, spec.kind, {&catalogue});
        object.setValueForKey(spec.key, value ? *value : Value());
    }
    if (std::string_view(list.entity) == "LPESLintRule") {
        // A rule's options are read only when its catalogue says it takes some.
        const bool hasOptions = object.valueForKey("hasOptions").toBool().value_or(false);
        // hasOptions was stored by the loop above, so this has to come after it. For a rule that
        // takes no options the string is cleared, even if the project's file gives one.
        std::optional<Value> options =
            hasOptions ? fallbackValue(PS::ESLintRule::optionString, SettingKind::String, {project, user, &catalogue})
                       : std::nullopt;
        object.setValueForKey(PS::ESLintRule::optionString, options ? *options : Value());
    }
}

// The shipped catalogue decides which entries exist. Existing objects are indexed by name, the
// loop over the catalogue claims or inserts one object per name, and whatever is left in the index
// is deleted. Names that occur only in the project's or the user's list are ignored.
void reconcileCatalogueList(ManagedObject& settings, const CatalogueList& list, const Value::Dictionary* project,
                            const Value::Dictionary& userDefaults, const Value::Dictionary& canonical) {
    // Without a usable catalogue the project's objects are left as they are.
    const Value::Dictionary* catalogue = dictionaryOfDictionaries(&canonical, list.defaultsKey);
    ObjectContext* context = settings.context();
    if (!catalogue || !context) return;

    std::map<std::string, ManagedObject*> index;
    for (ManagedObject* object : settings.objectsForKey(list.relation)) {
        std::optional<std::string> name = object->valueForKey(list.nameAttribute).toString();
        // An unnamed object gets a made-up key that no catalogue name should equal. It stays in
        // the index to the end and is deleted with the other leftovers.
        std::string key = name ? *name : "\x01unnamed-" + makeUuidString();
        // emplace() keeps the first object of a name. A second one is filed under a unique key, so
        // of two flags with the same name the first is updated and the second deleted.
        if (!index.emplace(key, object).second) index.emplace("\x01duplicate-" + makeUuidString(), object);
    }
    const Value::Dictionary* projectList = dictionaryOfDictionaries(project, list.fileKey);
    const Value::Dictionary* userList = dictionaryOfDictionaries(&userDefaults, list.defaultsKey);

    for (const auto& [name, entry] : *catalogue) {
        ManagedObject* object = nullptr;
        if (auto it = index.find(name); it != index.end()) {
            object = it->second;
            // Removing the object from the index marks it as claimed; if it stayed, the clean-up
            // at the end would delete it.
            index.erase(it);
        } else {
            object = insertOwned(settings, list.entity, list.ownerRelation);
            if (!object) continue;
            object->setValueForKey(list.nameAttribute, Value(name));
        }
        populateCatalogueEntry(*object, list, entryOf(projectList, name), entryOf(userList, name),
                               *entry.dictionaryPtr());
    }
    for (auto& [name, object] : index) context->deleteObject(object);
    // The pending changes are processed once after all deletions, and not at all when nothing was
    // deleted.
    if (!index.empty()) context->processPendingChanges();
}

Value::Dictionary catalogueListRepresentation(const ManagedObject& settings, const CatalogueList& list) {
    Value::Dictionary result;
    for (const ManagedObject* object : settings.objectsForKey(list.relation)) {
        std::optional<std::string> name = object->valueForKey(list.nameAttribute).toString();
        // The name is the key of the entry, so an object without one cannot be written.
        if (!name) continue;
        Value::Dictionary entry;
        for (const char* key : list.written) {
            if (std::optional<Value> value = valueOf(*object, key)) entry[key] = *value;
        }
        // emplace() does not overwrite, so the first object of a name supplies the entry, the same
        // one that reconcileCatalogueList() would keep.
        result.emplace(*name, std::move(entry));
    }
    return result;
}

// --- WebP presets ---------------------------------------------------------------

const std::vector<SettingKeySpec>& webpPresetKeys() {
    namespace W = PS::WebpPreset;
    // Reading and writing share this list, so a preset attribute missing from it would be neither
    // loaded nor saved. The name is the one text; the others are numbers.
    static const std::vector<SettingKeySpec> keys = [] {
        std::vector<SettingKeySpec> k;
        for (const char* number :
             {W::alphaCompressionMethod, W::alphaFilteringMethod, W::alphaQuality, W::autoFilter,
              W::compressionMethod, W::deblockingFilterStrength, W::discardAlphaChannel, W::jpegLike, W::kMax,
              W::kMin, W::loopCompatibility, W::lossless, W::metadataPreservationStyle, W::minimizeFileSize,
              W::mixedCompression, W::partitionLimit, W::preserveTransparentRGB, W::segments, W::sharpness,
              W::sharpYUV, W::spatialNoiseShaping, W::strongFiltering}) {
            k.push_back({number, SettingKind::Number});
        }
        k.push_back({W::name, SettingKind::String});
        return k;
    }();
    return keys;
}

void reconcileWebpPresets(ManagedObject& settings, const Value::Dictionary* project,
                          const Value::Dictionary& userDefaults, const Value::Dictionary& canonical) {
    ObjectContext* context = settings.context();
    if (!context) return;
    // Works like reconcileCatalogueList(), but presets are matched by uuidString and the set of
    // presets comes from the project or the user instead of a shipped catalogue.
    std::map<std::string, ManagedObject*> index;
    for (ManagedObject* preset : settings.objectsForKey("webpPresets")) {
        std::optional<std::string> id = preset->valueForKey("uuidString").toString();
        // A preset without an identifier, or the second one with the same identifier, is filed
        // under a fresh key. No source entry is expected to match it, so it is deleted at the end.
        std::string key = id ? *id : "webp-" + makeUuidString();
        if (!index.emplace(key, preset).second) index.emplace("webp-" + makeUuidString(), preset);
    }

    std::map<std::string, const Value::Dictionary*> userPresets;
    if (const Value::Array* array = arrayOfDictionaries(&userDefaults, "webpPresetsUserDefined")) {
        for (const Value& element : *array) {
            const Value* id = element.find("uuidString");
            // Entries without a text identifier are ignored, and of two with the same identifier
            // the later one counts.
            if (id && id->isString()) userPresets[*id->stringPtr()] = element.dictionaryPtr();
        }
    }
    // One template serves as the last level for all presets; without it that level is empty.
    const Value::Dictionary* templ = dictionaryMember(&canonical, "webpPresetCanonicalTemplate");
    if (!templ) templ = &emptyDictionary();
    const Value::Dictionary* projectPresets = dictionaryOfDictionaries(project, PS::WebpPreset::KeyName::webp);

    std::vector<std::pair<std::string, const Value::Dictionary*>> source;  // identifier, project entry
    // A project dictionary replaces the user's list as the source of identifiers, even when it is
    // empty: then no preset is claimed and the existing ones are deleted. The user's presets are
    // the source only when the project has no usable dictionary.
    if (projectPresets) {
        for (const auto& [id, entry] : *projectPresets) source.emplace_back(id, entry.dictionaryPtr());
    } else {
        for (const auto& [id, entry] : userPresets) source.emplace_back(id, nullptr);
    }
    for (const auto& [id, projectEntry] : source) {
        ManagedObject* preset = nullptr;
        if (auto it = index.find(id); it != index.end()) {
            preset = it->second;
            index.erase(it);
        } else {
            preset = insertOwned(settings, "LPWebpPreset", "parentProjectSettings");
            if (!preset) continue;
            // The identifier is not among webpPresetKeys(), so it has to be set here for a new
            // preset; populateWebpPreset() does not touch it.
            preset->setValueForKey("uuidString", Value(id));
        }
        auto user = userPresets.find(id);
        // The user's preset of the same identifier still fills gaps in the project's entry, and
        // the template fills what both leave open.
        populateWebpPreset(*preset, projectEntry, user == userPresets.end() ? nullptr : user->second, *templ);
    }
    for (auto& [id, preset] : index) context->deleteObject(preset);
    if (!index.empty()) context->processPendingChanges();
}

// --- User-defined languages -----------------------------------------------------

void reconcileUserDefinedLanguages(ManagedObject& settings, const Value::Dictionary* project,
                                   const Value::Dictionary& userDefaults, const Value::Dictionary& canonical) {
    ObjectContext* context = settings.context();
    if (!context) return;
    const char* relation = LD::KeyName::userDefined;

    // 1. Existing languages by extension; one without an extension goes now.
    std::map<std::string, ManagedObject*> index;
    // Objects to delete are gathered here and removed in step 7, after the entries have claimed
    // theirs.
    std::vector<ManagedObject*> surplus;
    for (ManagedObject* language : settings.objectsForKey(relation)) {
        std::optional<std::string> extension = language->valueForKey(LD::User::fileExtension).toString();
        if (!extension) {
            context->deleteObject(language);
            context->processPendingChanges();
        } else if (!index.emplace(*extension, language).second) {
            surplus.push_back(language);  // a second language of the same extension
        }
    }

    // 2. The list: the project's, else the user's.
    const Value::Array* list = arrayOfDictionaries(project, relation);
    // The user's list is used only when the project's is absent or unusable. An empty project
    // array stays chosen, skips the block below and leads to the deletion of all user-defined
    // languages.
    if (!list) list = arrayOfDictionaries(&userDefaults, relation);

    if (list && !list->empty()) {
        // 4. The user's entry of each extension (a later one wins).
        std::map<std::string, const Value::Dictionary*> userEntries;
        // The user's entries are read even when the list came from the project, because they serve
        // as the second level for languages of the same extension. The array is taken element by
        // element, without the whole-array check of step 2.
        if (auto it = userDefaults.find(relation); it != userDefaults.end() && it->second.isArray()) {
            for (const Value& element : *it->second.arrayPtr()) {
                const Value* extension = element.find(LD::User::fileExtension);
                if (extension && extension->isString()) userEntries[*extension->stringPtr()] = element.dictionaryPtr();
            }
        }
        // 5. User-defined languages fall back on the other files' defaults.
        const Value::Dictionary* canonicalOther = dictionaryMember(&canonical, LD::KeyName::other);
        if (!canonicalOther) canonicalOther = &emptyDictionary();

        // 6. One language per usable entry; an extension listed twice takes
        //    the first entry only.
        std::set<std::string> done;
        for (const Value& element : *list) {
            const Value* extensionValue = element.find(LD::User::fileExtension);
            // An entry without a text extension is skipped, since the extension is what identifies
            // the language.
            if (!extensionValue || !extensionValue->isString()) continue;
            const std::string& extension = *extensionValue->stringPtr();
            // An extension that already belongs to a file type of its own is skipped: its files
            // take their options from that type's language, and user-defined languages are
            // consulted only for other files.
            if (extension.empty() || LPFileTypeForExtension(extension) != LPFileTypeOther) continue;
            // insert() reports false for an extension handled before, which is how the first entry
            // wins here although the later one wins in step 4.
            if (!done.insert(extension).second) continue;
            ManagedObject* language = nullptr;
            if (auto it = index.find(extension); it != index.end()) {
                language = it->second;
                // A claimed language leaves the index, so step 7 does not delete it.
                index.erase(it);
            } else {
                language = insertOwned(settings, kUserDefinedEntity, "parentProjectSettings");
                if (!language) continue;
                language->setValueForKey(LD::User::fileExtension, Value(extension));
            }
            auto user = userEntries.find(extension);
            // The element of the chosen list takes the project's place in the chain, also when
            // that list is the user's own.
            populateLanguageDefaults(*language, element.dictionaryPtr(),
                                     user == userEntries.end() ? nullptr : user->second, *canonicalOther);
        }
    }

    // 7. Languages no entry named are deleted.
    for (auto& [extension, language] : index) surplus.push_back(language);
    // Duplicates from step 1 and the unclaimed rest of the index go together, followed by one pass
    // over the pending changes.
    for (ManagedObject* language : surplus) context->deleteObject(language);
    if (!surplus.empty()) context->processPendingChanges();
}

}  // namespace

// Decides which files can have entries under the manual import links; for other kinds
// configFileRepresentationOfManualImportLinks() returns nullopt. isKindOf() also accepts
// subclasses of these entities.
bool isManualImportLinkable(const ManagedObject& file) {
    return file.isKindOf("LPFileJS") || file.isKindOf("LPFileTS") || file.isKindOf("LPFileCOFFEE") ||
           file.isKindOf("LPFileLITCOFFEE");
}

std::string configFileWarningText() {
    return std::string(
               "This is a Pelorin 3 project config file. EDITING THIS FILE IS A POOR LIFE DECISION. Doing so "
               "may cause Pelorin to crash and/or corrupt your project. Several critical values in this file "
               "are 64-bit integers, which JavaScript JSON parsers do not support because JavaScript cannot "
               "handle 64-bit integers. These values will be corrupted if the file is parsed with JavaScript. "
               "This file is not backwards-compatible with Pelorin 1 or 2. For details, see ") +
           kProductWebAddress;
}

// --- Project -----------------------------------------------------------------------

Value::Dictionary projectAttributesRepresentation(const ManagedObject& project) {
    Value::Dictionary attributes;
    for (const char* key : {Attr::displayValue, Attr::displayValueSetByUser, Attr::iconImageName,
                            Attr::iconImageNameSetByUser, Attr::creationDate, Attr::lastBuiltDate}) {
        // Attributes without a value write no key. fileValue() matters for the two dates, which
        // JSON has no type for.
        if (std::optional<Value> value = valueOf(project, key)) attributes[key] = fileValue(*value);
    }
    return attributes;
}

// Builds everything but the file entries and the manual import links, which
// projectConfigFileRepresentation() adds to the result.
Value::Dictionary projectConfigFileHeadRepresentation(const ManagedObject& project) {
    Value::Dictionary top;
    top[Root::warning] = configFileWarningText();
    top[Root::settingsFileVersion] = "3";
    top[Root::creatorBuild] = ProjectConfigFile::currentCreatorBuildString();
    top[Root::projectAttributes] = projectAttributesRepresentation(project);

    // Without a settings object the key is left out, whereas the hooks and build steps below are
    // written even as empty arrays.
    if (const ManagedObject* settings = project.objectForKey("settings")) {
        top[Root::projectSettings] = projectSettingsConfigFileRepresentation(*settings);
    }

    Value::Array hooks;
    for (const ManagedObject* hook : project.objectsForKey("hooks")) {
        hooks.emplace_back(hookConfigFileRepresentation(*hook));
    }
    // An array keeps the order in which the relation returned the hooks; the same holds for the
    // build steps.
    top[Root::hooks] = std::move(hooks);

    Value::Array steps;
    for (const ManagedObject* step : project.objectsForKey("buildSteps")) {
        steps.emplace_back(buildStepConfigFileRepresentation(*step));
    }
    top[Root::buildSteps] = std::move(steps);
    return top;
}

std::optional<std::string> configFileEntryKey(const ManagedObject& item) {
    // Read by slot: asked of every item of a project at a time.
    auto attribute = [&item](std::string_view key) -> Value {
        // An attribute that the item's entity does not declare reads as null, so the same lambda
        // serves both folders and files.
        const AttributeDescription* a = item.entity().attribute(key);
        return a ? item.attributeValue(a->index) : Value();
    };
    // True only for a value that is present and false. A folder whose shouldIndex is null
    // therefore gets no entry, and neither does a file whose isShadowItem is null.
    auto isFalse = [](const Value& value) { return value.toBool() == std::optional<bool>(false); };
    const Value pathValue = attribute("inputAbbreviatedPath");
    const std::string* path = pathValue.stringPtr();
    if (!isWritablePath(path, item)) return std::nullopt;
    if (item.isKindOf("LPFolder")) {
        // Only folders that indexing skips keep an entry.
        if (isFalse(attribute("shouldIndex"))) return *path;
        return std::nullopt;
    }
    // Shadow items are left out. An item that reaches the last line is a file with a writable path
    // and isShadowItem set to false.
    if (!isFalse(attribute("isShadowItem"))) return std::nullopt;
    return *path;
}

Value::Dictionary projectConfigFileRepresentation(const ManagedObject& project) {
    Value::Dictionary top = projectConfigFileHeadRepresentation(project);
    Value::Dictionary files;
    Value::Dictionary links;
    for (const ManagedObject* item : project.objectsForKey("memberItems")) {
        std::optional<std::string> path = configFileEntryKey(*item);
        // No key means no entry and no links either, so the links in the file belong to paths that
        // also have an entry under files.
        if (!path) continue;
        files[*path] = filesystemItemConfigFileRepresentation(*item);
        // Folders can have an entry but no import links.
        if (item->isKindOf("LPFolder")) continue;
        if (std::optional<Value::Array> itemLinks = configFileRepresentationOfManualImportLinks(*item)) {
            links[*path] = std::move(*itemLinks);
        } else {
            // If two items share a path, the later entry replaces the earlier one above. Erasing
            // here drops the links of the earlier item, so entry and links describe the same file.
            links.erase(*path);
        }
    }
    top[Root::files] = std::move(files);
    top[Root::manualImportLinks] = std::move(links);
    return top;
}

// --- Items ----------------------------------------------------------------------------

namespace {

// A member an item's entry may hold: its key in the entry and the slot of
// the attribute that gives its value. The key tables give each key of an
// entry once.
struct EntryMember {
    const char* key;
    int slot;
};

// The members an item of `entity` may hold, in key order: "ft", "oAP",
// "oA", "oF" and the options of the item's kind under their short keys.
std::vector<EntryMember> entryMembersOf(const EntityDescription& entity) {
    std::vector<EntryMember> members;
    const std::pair<const char*, const char*> base[] = {
        {"fileType", FK::fileType},
        {"outputAbbreviatedPath", FK::outputAbbreviatedPath},
        {"outputAction", FK::outputAction},
        {"outputFlags", FK::outputFlags},
    };
    // An attribute the entity does not declare is skipped, so the list can be shorter than this
    // table.
    for (const auto& [attribute, key] : base)
        if (const AttributeDescription* a = entity.attribute(attribute)) members.push_back({key, a->index});
    if (const FileKindSpec* kind = fileKindSpec(entity.name()))
        for (const FileOptionSpec& option : kind->options)
            if (const AttributeDescription* a = entity.attribute(option.attribute))
                members.push_back({option.shortKey, a->index});
    // The order is by bytes and not by table position: ft, oA, oAP, oF for the base keys.
    // filesystemItemConfigFileRepresentation() relies on ascending keys when it appends at the
    // end.
    std::sort(members.begin(), members.end(), [](const EntryMember& a, const EntryMember& b) {
        return std::string_view(a.key) < std::string_view(b.key);
    });
    return members;
}

// The same, looked up once per entity of the application's object model on
// each thread (that model lives as long as the process, so an entity's
// address is never reused); other models' entities are looked up each time.
const std::vector<EntryMember>& entryMembers(const EntityDescription& entity, std::vector<EntryMember>& scratch) {
    thread_local std::map<const EntityDescription*, std::vector<EntryMember>> known;
    // The map is thread-local, so no lock is needed, and its nodes do not move when others are
    // added, so the returned reference stays good. For an entity of another model the reference is
    // to scratch and lasts only until the caller reuses or drops that vector.
    if (auto it = known.find(&entity); it != known.end()) return it->second;
    scratch = entryMembersOf(entity);
    static const std::shared_ptr<const ObjectModel> model = projectObjectModel();
    // The name alone is not enough: another model can declare an entity of the same name at
    // another address, and caching that address would be wrong once it is freed.
    if (!model || model->entity(entity.name()) != &entity) return scratch;
    // scratch is moved into the map only after the check above, which still needed it to return
    // uncached lists.
    return known.emplace(&entity, std::move(scratch)).first->second;
}

// The members of an item's entry in key order, those whose value is null
// left out, into `values`, which point into `held`.
void entryValues(const ManagedObject& item, std::vector<ConfigFileWriter::MemberValue>& values,
                 std::vector<Value>& held) {
    std::vector<EntryMember> scratch;
    const std::vector<EntryMember>& members = entryMembers(item.entity(), scratch);
    values.clear();
    values.reserve(members.size());
    // The pointers in values refer to elements of held, so the caller must keep held alive and
    // unchanged while it uses values. Clearing both first allows buffers from an earlier call to
    // be passed in.
    held.clear();
    held.reserve(members.size());  // never moves while filled
    // At most one value is added per member, so the space reserved above is enough and push_back()
    // does not reallocate.
    for (const EntryMember& m : members)
        if (Value value = item.attributeValue(m.slot); !value.isNull()) {
            held.push_back(std::move(value));
            values.emplace_back(m.key, &held.back());
        }
}

}  // namespace

Value::Dictionary filesystemItemConfigFileRepresentation(const ManagedObject& item) {
    std::vector<ConfigFileWriter::MemberValue> values;
    std::vector<Value> held;
    entryValues(item, values, held);
    Value::Dictionary entry;
    // The keys arrive in ascending order, so the end is the right hint and the search for a place
    // is avoided. The values are copied, since held ends with this call.
    for (const auto& [key, value] : values) entry.emplace_hint(entry.end(), std::string(key), *value);
    return entry;
}

std::string filesystemItemConfigFileEntryText(const ManagedObject& item, int level) {
    // Thousands of entries are written one after another: each is put
    // together in buffers kept by the thread and then copied once, at its
    // size, instead of growing its own text step by step.
    thread_local std::vector<ConfigFileWriter::MemberValue> values;
    thread_local std::vector<Value> held;
    thread_local std::string text;
    // The same call feeds filesystemItemConfigFileRepresentation(), which keeps the text and the
    // dictionary to the same members. The thread's buffers hold this item's values until the next
    // call clears them.
    entryValues(item, values, held);
    text.clear();
    ConfigFileWriter::appendMembersText(text, values, level);
    std::string entry(text);
    // A rare huge entry does not stay with the thread.
    if (text.capacity() > std::size_t{64} * 1024) std::string().swap(text);
    return entry;
}

void applyTypeSpecificSettings(ManagedObject& file, const Value::Dictionary* entry, std::ostream* errors) {
    const FileKindSpec* kind = fileKindSpec(file.entity().name());
    // Folders and kinds without options have nothing to seed, so this return is silent, unlike the
    // missing language below.
    if (!kind) return;
    // Each step tolerates a missing object, so a file without a project, a project without
    // settings and settings without the language all end in the one message below, with the file
    // unchanged.
    const ManagedObject* project = file.objectForKey("parentProject");
    const ManagedObject* settings = project ? project->objectForKey("settings") : nullptr;
    const ManagedObject* language = settings ? settings->objectForKey(kind->languageRelation) : nullptr;
    if (!language) {
        (errors ? *errors : std::cout) << "Error in applyTypeSpecificSettings(fromOptionalPSFileInfoDict:): "
                                          "parentProject.settings."
                                       << kind->languageRelation << " was nil." << std::endl;
        return;
    }

    // Other files: a user-defined language of the file's extension comes
    // between the entry and the other-files defaults.
    const ManagedObject* userLanguage = nullptr;
    if (kind->usesUserDefinedLanguages) {
        std::optional<std::string> path = file.valueForKey("inputFullPath").toString();
        if (path) {
            // Both extensions are lowercased before they are compared, so a file named NOTES.TXT
            // finds a language declared for txt. The first match in the relation is used.
            const std::string extension = asciiLowercased(pathExtension(*path));
            for (const ManagedObject* candidate : settings->objectsForKey(LD::KeyName::userDefined)) {
                std::string candidateExtension =
                    candidate->valueForKey(LD::User::fileExtension).toString().value_or("");
                if (asciiLowercased(candidateExtension) == extension) {
                    userLanguage = candidate;
                    break;
                }
            }
        }
    }

    // The first callback supplies the language default, the second the value the file holds now.
    // The second is needed for options such as initialSize, where a non-zero value already held is
    // kept.
    SettingAssignments assignments = seedFileOptions(
        *kind, entry,
        [&](const char* attribute) -> std::optional<Value> {
            if (userLanguage) {
                // The fallback works attribute by attribute: where the user-defined language holds
                // null, the value of the other-files defaults is used.
                if (std::optional<Value> value = valueOf(*userLanguage, attribute)) return value;
            }
            return valueOf(*language, attribute);
        },
        [&](const char* attribute) { return valueOf(file, attribute); });
    // Seeded values go through the same limits as the settings, so a value out of range leaves the
    // file's attribute as it was.
    assign(file, assignments);
}

std::optional<Value::Array> configFileRepresentationOfManualImportLinks(const ManagedObject& file) {
    // nullopt stands both for a file kind that cannot be linked and, at the end, for a file with
    // nothing to write.
    if (!isManualImportLinkable(file)) return std::nullopt;
    Value::Array links;
    std::int64_t position = 0;
    for (const ManagedObject* link : file.objectsForKey("imports")) {
        // The position advances for skipped links too, so the written index is the place among all
        // imports. If the first import was not created in the app and the second was, the second
        // is written with index 1.
        const std::int64_t index = position++;
        const ManagedObject* linked = link->objectForKey("linkedFile");
        // A null createdInApp counts as not created in the app, and a link without a target is
        // left out as well.
        if (link->valueForKey("createdInApp").toBool() != std::optional<bool>(true) || !linked) continue;
        Value::Dictionary object;
        namespace IL = PSDictKey::ImportLink;
        const std::optional<std::string> linkedPath = linked->valueForKey("inputAbbreviatedPath").toString();
        // A target whose path cannot be written drops the whole link. A target without a path is
        // different: the link is kept and just lacks the path member.
        if (linkedPath && !isWritablePath(linkedPath, *linked)) continue;
        if (linkedPath) object[IL::linkedFileAbbreviatedPath] = *linkedPath;
        if (std::optional<Value> follow = valueOf(*link, "followForSyntaxChecking")) {
            object[IL::followForSyntaxChecking] = *follow;
        }
        if (std::optional<Value> type = valueOf(*link, "type")) object[IL::linkType] = *type;
        object[IL::linkIndex] = index;
        links.emplace_back(std::move(object));
    }
    // An empty list becomes nullopt, so the caller writes no key for this file instead of an empty
    // array.
    if (links.empty()) return std::nullopt;
    return links;
}

// --- Language defaults, PurgeCSS, WebP presets -------------------------------------

void populateLanguageDefaults(ManagedObject& language, const Value::Dictionary* project,
                              const Value::Dictionary* userDefaults, const Value::Dictionary& canonical) {
    // The user-defined class has to be tested first because languageDefaultsSpec() searches the
    // built-in languages alone. An entity that neither knows leaves the object untouched.
    const LanguageDefaultsSpec* spec = language.isKindOf(kUserDefinedEntity)
                                           ? &userDefinedLanguageDefaults()
                                           : languageDefaultsSpec(language.entity().name());
    if (!spec) return;
    assign(language, resolveLanguageDefaults(*spec, project, userDefaults, &canonical));
}

Value::Dictionary languageDefaultsConfigFileRepresentation(const ManagedObject& language) {
    const LanguageDefaultsSpec* spec = language.isKindOf(kUserDefinedEntity)
                                           ? &userDefinedLanguageDefaults()
                                           : languageDefaultsSpec(language.entity().name());
    auto get = [&](const char* key) { return valueOf(language, key); };
    Value::Dictionary dictionary = representationOf(languageDefaultsBaseKeys(), get);
    // For an unknown class the shared automatic-output members are still written, without options.
    if (spec) {
        Value::Dictionary options = representationOf(spec->options, get);
        // merge() moves members over and does not replace a key already present, so a shared
        // member would win over an option of the same name.
        dictionary.merge(options);
    }
    return dictionary;
}

namespace {

// The object's own identifier; a new one only when it has none.
std::string uuidOf(const ManagedObject& object) {
    // The object is const, so a newly made identifier goes into the returned text and is not
    // stored on the object.
    std::optional<std::string> uuid = object.valueForKey("uuidString").toString();
    return uuid ? std::move(*uuid) : makeUuidString();
}
const std::vector<SettingKeySpec>& purgeKeys() {
    namespace P = PS::PurgeCSSSettings;
    // One table drives both the reading and the writing of these settings. The lists must hold
    // nothing but strings to be accepted; the flags are stored as numbers.
    static const std::vector<SettingKeySpec> keys = {
        {P::contentEntries, SettingKind::StringList}, {P::safelistEntries, SettingKind::StringList},
        {P::blocklistEntries, SettingKind::StringList}, {P::skippedEntries, SettingKind::StringList},
        {P::removeFontFace, SettingKind::Number},     {P::removeKeyframes, SettingKind::Number},
        {P::removeVariables, SettingKind::Number},
    };
    return keys;
}
}  // namespace

void populatePurgeCSSSettings(ManagedObject& purge, const Value::Dictionary* project,
                              const Value::Dictionary* userDefaults, const Value::Dictionary& canonical) {
    assign(purge, resolveSettings(purgeKeys(), project, userDefaults, &canonical));
}

Value::Dictionary purgeCSSSettingsConfigFileRepresentation(const ManagedObject& purge) {
    return representationOf(purgeKeys(), [&](const char* key) { return valueOf(purge, key); });
}

void populateWebpPreset(ManagedObject& preset, const Value::Dictionary* project,
                        const Value::Dictionary* userDefaults, const Value::Dictionary& canonical) {
    assign(preset, resolveSettings(webpPresetKeys(), project, userDefaults, &canonical));
}

// The identifier is not part of the result; projectSettingsConfigFileRepresentation() uses it as
// the key of the preset's entry.
Value::Dictionary webpPresetConfigFileRepresentation(const ManagedObject& preset) {
    return representationOf(webpPresetKeys(), [&](const char* key) { return valueOf(preset, key); });
}

// --- Project settings ---------------------------------------------------------------

void populateProjectSettings(ManagedObject& settings, const Value::Dictionary* configuration,
                             const Value::Dictionary& userDefaults, const Value::Dictionary& canonical) {
    // 1. The project level.
    const Value::Dictionary* project = dictionaryMember(configuration, Root::projectSettings);

    // 2. Every scalar setting.
    assign(settings, resolveSettings(projectSettingsScalarKeys(), project, &userDefaults, &canonical));

    // 3. PurgeCSS settings.
    namespace P = PS::PurgeCSSSettings;
    // The three sources are narrowed to the PurgeCSS member before resolving. A missing project or
    // user member is passed as null, but the canonical level is a reference, so an empty
    // dictionary takes its place.
    if (ManagedObject* purge = ensureToOne(settings, "purgeCSSSettings", "LPPurgeCSSSettings")) {
        const Value::Dictionary* canonicalPurge = dictionaryMember(&canonical, P::KeyName::purgeCSS);
        populatePurgeCSSSettings(*purge, dictionaryMember(project, P::KeyName::purgeCSS),
                                 dictionaryMember(&userDefaults, P::KeyName::purgeCSS),
                                 canonicalPurge ? *canonicalPurge : emptyDictionary());
    }

    // 4. The nineteen languages.
    for (const LanguageDefaultsSpec& spec : builtInLanguageDefaults()) {
        // keyName serves twice: as the relation that holds the language object and as the member
        // name in all three sources.
        ManagedObject* language = ensureToOne(settings, spec.keyName, spec.entityName);
        if (!language) continue;
        const Value::Dictionary* canonicalLanguage = dictionaryMember(&canonical, spec.keyName);
        populateLanguageDefaults(*language, dictionaryMember(project, spec.keyName),
                                 dictionaryMember(&userDefaults, spec.keyName),
                                 canonicalLanguage ? *canonicalLanguage : emptyDictionary());
    }

    // 5. User-defined languages.
    reconcileUserDefinedLanguages(settings, project, userDefaults, canonical);

    // 6. Terser flags, Babel plug-ins, ESLint rules, then WebP presets.
    for (const CatalogueList& list : catalogueLists()) {
        // This also inserts entries new in the catalogue and deletes those it no longer lists, so
        // the settings object can change its contents even when the project's file did not.
        reconcileCatalogueList(settings, list, project, userDefaults, canonical);
    }
    reconcileWebpPresets(settings, project, userDefaults, canonical);
}

Value::Dictionary projectSettingsConfigFileRepresentation(const ManagedObject& settings) {
    Value::Dictionary dictionary = representationOf(
        projectSettingsScalarKeys(), [&](const char* key) { return valueOf(settings, key); });

    // The counterpart of step 4 in populateProjectSettings(): a language without an object writes
    // no member, and reading then falls back on the user's and the canonical defaults.
    for (const LanguageDefaultsSpec& spec : builtInLanguageDefaults()) {
        if (const ManagedObject* language = settings.objectForKey(spec.keyName)) {
            dictionary[spec.keyName] = languageDefaultsConfigFileRepresentation(*language);
        }
    }
    if (const ManagedObject* purge = settings.objectForKey("purgeCSSSettings")) {
        dictionary[PS::PurgeCSSSettings::KeyName::purgeCSS] = purgeCSSSettingsConfigFileRepresentation(*purge);
    }

    // User-defined languages by extension, in code point order (stable).
    std::vector<ManagedObject*> languages = settings.objectsForKey(LD::KeyName::userDefined);
    // The result does not depend on the order of the relation unless two extensions are equal. A
    // language without an extension sorts as the empty text, ahead of the others.
    std::stable_sort(languages.begin(), languages.end(), [](const ManagedObject* a, const ManagedObject* b) {
        return a->valueForKey(LD::User::fileExtension).toString().value_or("") <
               b->valueForKey(LD::User::fileExtension).toString().value_or("");
    });
    Value::Array userDefined;
    for (const ManagedObject* language : languages) {
        userDefined.emplace_back(languageDefaultsConfigFileRepresentation(*language));
    }
    // Written even when empty. On reading, an empty array means no user-defined languages, while a
    // missing member would bring in those of the user's defaults.
    dictionary[LD::KeyName::userDefined] = std::move(userDefined);

    for (const CatalogueList& list : catalogueLists()) {
        dictionary[list.fileKey] = catalogueListRepresentation(settings, list);
    }
    Value::Dictionary presets;
    for (const ManagedObject* preset : settings.objectsForKey("webpPresets")) {
        std::optional<std::string> id = preset->valueForKey("uuidString").toString();
        // A preset without an identifier has no key to be written under. As with the catalogue
        // lists, the first of two equal identifiers is kept.
        if (id) presets.emplace(*id, webpPresetConfigFileRepresentation(*preset));
    }
    // An empty dictionary is written too, because reconcileWebpPresets() would replace a missing
    // one with the user's presets.
    dictionary[PS::WebpPreset::KeyName::webp] = std::move(presets);
    return dictionary;
}

// --- Hooks and build steps -------------------------------------------------------------

Value::Dictionary hookConfigFileRepresentation(const ManagedObject& hook) {
    namespace H = PSDictKey::Hook;
    // Apart from the condition, all keys are written: a null attribute gets a fixed value, such as
    // Untitled Hook for the name, 1 for the script type and false for enabled.
    Value::Dictionary dictionary;
    dictionary[H::name] = hook.valueForKey("name").toString().value_or("Untitled Hook");
    dictionary[H::scriptSourceString] = hook.valueForKey("scriptSourceString").toString().value_or("");
    dictionary[H::runOrder] = hook.valueForKey("runOrder").toInteger().value_or(0);
    dictionary[H::scriptType] = hook.valueForKey("scriptType").toInteger().value_or(1);
    dictionary[H::enabled] = hook.valueForKey("enabled").toBool().value_or(false);
    dictionary[H::uuid] = uuidOf(hook);
    // The condition is kept as its archive; a hook without one writes no key.
    Value predicate = hook.valueForKey("predicate");
    // archive points into predicate, so that local must outlive the encoding. An empty archive is
    // treated like a missing one.
    if (const Bytes* archive = predicate.dataPtr(); archive && !archive->empty()) {
        dictionary[H::predicateDataBase64Encoded] = base64Encode(*archive);
    }
    return dictionary;
}

Value::Dictionary buildStepConfigFileRepresentation(const ManagedObject& step) {
    namespace B = PSDictKey::BuildStep;
    Value::Dictionary dictionary;
    // A step without a type is written as type 2 and is then also handled as such below.
    const std::int64_t type = step.valueForKey("stepType").toInteger().value_or(2);
    dictionary[B::stepType] = type;
    dictionary[B::name] = step.valueForKey("name").toString().value_or("Untitled Build Step");
    dictionary[B::uuid] = uuidOf(step);
    const ManagedObject* script = step.objectForKey("userScript");
    // A step of type 2 with a script writes the script's members and returns, so it has no items
    // in the file. Type 2 without a script continues to the items like the other types.
    if (type == 2 && script) {
        dictionary[B::scriptSourceString] = script->valueForKey("scriptSourceString").toString().value_or("");
        dictionary[B::scriptType] = script->valueForKey("scriptType").toInteger().value_or(1);
        dictionary[B::scriptUUIDString] = uuidOf(*script);
        return dictionary;
    }
    std::vector<ManagedObject*> items = step.objectsForKey("itemsToProcess");
    // A step without items writes no key. If it has items but none with a writable path, the key
    // is written with an empty array.
    if (!items.empty()) {
        std::vector<std::string> paths;
        for (const ManagedObject* item : items) {
            std::optional<std::string> path = item->valueForKey("inputAbbreviatedPath").toString();
            if (isWritablePath(path, *item)) paths.push_back(*path);
        }
        // Sorting by bytes makes the list independent of the order in which the relation returns
        // its items, so saving an unchanged step gives the same text.
        std::sort(paths.begin(), paths.end());
        Value::Array list(paths.begin(), paths.end());
        dictionary[B::itemsToProcess] = std::move(list);
    }
    return dictionary;
}

}  // namespace pelorin
