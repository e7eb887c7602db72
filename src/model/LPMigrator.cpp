/*
 * Converts project settings and user preferences from the older layout to the current one. Flat
 * language keys such as lessOutputStyle move into one dictionary per language, and file entries
 * get short keys, an output action and packed flags. The language step is shared by both
 * conversions and edits its dictionary in place, while the public conversions work on copies.
 * Project settings may then pass through ConfigFileUpgrade, and converted preferences are merged
 * into the defaults once, guarded by a stored flag.
 */
#include "model/LPMigrator.h"

#include <array>
#include <string>

#include "model/ConfigFileUpgrade.h"
#include "model/HookSync.h"
#include "model/PSKeys.h"
#include "platform/Paths.h"
#include "platform/Plist.h"
#include "platform/UserDefaults.h"
#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

using Dict = Value::Dictionary;

// The kind given to a file entry whose fileType is missing or not a number.
constexpr std::int64_t kNoMatchFileType = std::int64_t{1} << 60;
constexpr std::int64_t kOtherFileType = 0x2000;
constexpr std::int64_t kLessFileType = 0x1;
// Files from builds below this get the Less output style correction in convertFileEntry.
constexpr std::uint64_t kOldFileBuild = 19000;

// Describes how one language's flat keys are gathered: the target dictionary, the prefix of the
// old keys, the new key names, and whether the shared autoprefixer setting is copied into it.
struct OldLanguage {
    const char* member;
    const char* prefix;
    std::vector<const char*> keys;
    bool autoprefixer;
};

const std::vector<OldLanguage>& oldLanguages() {
    static const std::vector<OldLanguage> languages = {
        {"languageDefaultsLESS", "less",
         {"allowInsecureImports", "sourceMapStyle", "disableJavascript", "outputStyle", "relativeURLS",
          "strictImports", "strictMath", "strictUnits"},
         true},
        {"languageDefaultsSASS", "sass", {"sourceMapStyle", "debugStyle", "outputStyle"}, true},
        {"languageDefaultsSTYLUS", "stylus",
         {"sourceMapStyle", "debugStyle", "importCSS", "outputStyle", "resolveRelativeURLS"}, true},
        {"languageDefaultsSLIM", "slim", {"compileOnly", "logicless", "outputFormat", "outputStyle", "railsCompatible"},
         false},
        {"languageDefaultsPUG", "jade", {"compileDebug", "outputStyle"}, false},
        {"languageDefaultsHAML", "haml",
         {"escapeHTMLCharacters", "noEscapeInAttributes", "outputFormat", "outputStyle", "useCDATA",
          "useDoubleQuotes", "useUnixNewlines"},
         false},
        {"languageDefaultsJSON", "json", {"outputStyle", "orderOutput"}, false},
        {"languageDefaultsKIT", "kit", {}, false},
        {"languageDefaultsMARKDOWN", "markdown",
         {"criticStyle", "enableFootnotes", "enableLabels", "enableSmartQuotes", "escapeLineBreaks",
          "maskEmailAddresses", "outputFormat", "outputStyle", "parseMetadata", "processHTML",
          "randomFootnoteNumbers", "useCompatibilityMode"},
         false},
        {"languageDefaultsTS", "typescript",
         {"createDeclarationFile", "sourceMapStyle", "minifyOutput", "moduleType", "noImplicitAny",
          "preserveConstEnums", "removeComments", "suppressImplicitAnyIndexErrors", "targetECMAVersion",
          "moduleResolutionType", "jsxMode"},
         false},
        {"languageDefaultsCOFFEE", "coffee", {"sourceMapStyle", "minifyOutput", "outputStyle", "syntaxCheckerStyle"},
         false},
        {"languageDefaultsJS", "javascript", {"syntaxCheckerStyle"}, false},
    };
    return languages;
}

// Tried for each language in addition to its own keys.
constexpr std::array<const char*, 5> kOutputPathKeys = {
    "autoOutputPathFilenamePattern", "autoOutputPathRelativePath", "autoOutputPathReplace1",
    "autoOutputPathReplace2", "autoOutputPathStyle"};

// Joins prefix and capitalised key, so less and outputStyle give lessOutputStyle. Source maps had
// a differently worded key, and jsxMode needs its own case because capitalising just its first
// letter would give typescriptJsxMode.
std::string oldKeyFor(const OldLanguage& language, const std::string& key) {
    if (key == "sourceMapStyle") return std::string(language.prefix) + "CreateSourceMap";
    if (key == "jsxMode") return "typescriptJSXMode";
    return language.prefix + asciiCapitalised(key);
}

// The pointer refers into the dictionary, so it must not be used after that entry is erased.
const Value* member(const Dict& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

bool isTrue(const Value* value) { return value && value->toBool().value_or(false); }

// Booleans count as 1 and 0, so a setting stored in either form can be compared as a number.
std::optional<std::int64_t> numberOf(const Value* value) {
    if (!value) return std::nullopt;
    if (const bool* b = value->boolPtr()) return *b ? 1 : 0;
    return value->toInteger();
}

// A build written as decimal digits (or stored as a number).
std::optional<std::uint64_t> buildNumber(const Value* value) {
    if (!value) return std::nullopt;
    if (value->isNumber()) {
        std::optional<std::int64_t> n = value->toInteger();
        // A negative number gives no build, as the cast to unsigned would turn it into a huge one.
        if (n && *n >= 0) return static_cast<std::uint64_t>(*n);
        return std::nullopt;
    }
    const std::string* text = value->stringPtr();
    if (!text || text->empty()) return std::nullopt;
    // A sign, a space or a dot makes the whole text invalid: "19000" is accepted and "19000.1" is
    // not.
    for (char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return ProjectConfigFile::parseBuildNumber(*text);
}


// Rewrites one file entry. The steps depend on their order: the kind decides the action, the
// output path step may remove keys that the flags are computed from, and the renaming comes last
// because the earlier steps look up the long names.
Dict convertFileEntry(const std::string& path, Dict entry, bool oldFile,
                      const std::map<std::string, std::string>& keyMap) {
    // 1. The kind.
    std::int64_t kind = kNoMatchFileType;
    if (std::optional<std::int64_t> type = numberOf(member(entry, "fileType"))) kind = *type;
    entry.erase("fileType");
    entry["ft"] = kind;

    // 2. The output path.
    const Value* output = member(entry, "outputAbbreviatedPath");
    const std::string* outputText = output ? output->stringPtr() : nullptr;
    // The text "No Output Path", in any letter case, stands for a missing path just like null.
    if (output && !output->isNull() && !(outputText && equalsIgnoringASCIICase(*outputText, "No Output Path"))) {
        entry["oAP"] = *output;
    } else {
        // Without a path these two markers have no meaning; erasing them here leaves their flag
        // bits at 0 below.
        entry.erase("outputPathIsSetByUser");
        entry.erase("outputPathIsOutsideProject");
    }
    entry.erase("outputAbbreviatedPath");

    // 3. The output action and whether the user chose it.
    std::int64_t action = 0;
    std::int64_t userBit = 0;
    // A path containing node_modules anywhere gets action 2 and loses its output path and both
    // markers, so its flags come out as 0 whatever the entry said.
    if (path.find("node_modules") != std::string::npos) {
        entry.erase("oAP");
        entry.erase("outputPathIsOutsideProject");
        entry.erase("outputPathIsSetByUser");
        action = 2;
    } else if (kind != kOtherFileType) {
        // Entries of the other kind skip this branch and keep action 0 with no user bit, even when
        // they were marked as ignored.
        action = isTrue(member(entry, "ignore")) ? 1 : 0;
        userBit = isTrue(member(entry, "ignoreWasSetByUser")) ? 1 : 0;
    }
    entry["oA"] = action;
    entry.erase("ignoreWasSetByUser");

    // 4. The output flags.
    std::int64_t flags = userBit;
    // Bit 1 means the user chose the action, 2 that the user set the path, 4 that the path lies
    // outside the project. A chosen action with an outside path gives 1 + 4 = 5.
    if (isTrue(member(entry, "outputPathIsSetByUser"))) flags += 2;
    if (isTrue(member(entry, "outputPathIsOutsideProject"))) flags += 4;
    entry["oF"] = flags;
    // The markers can go now that the flags hold them; erased earlier, they would have read as
    // unset.
    entry.erase("outputPathIsSetByUser");
    entry.erase("outputPathIsOutsideProject");

    // 5. Old Less files knew only two output styles.
    if (oldFile && kind == kLessFileType) {
        std::optional<std::int64_t> style = numberOf(member(entry, "outputStyle"));
        // Styles of 2 and above become 1, while 0 and 1 stay as they are.
        if (style && *style >= 2) entry["outputStyle"] = 1;
    }
    entry.erase("inputAbbreviatedPath");

    // 7. Long keys to short ones.
    Dict converted;
    // Keys without a short form are carried over under their own name. Moving the values out is
    // fine because the entry is this function's own copy.
    for (auto& [key, value] : entry) {
        auto renamed = keyMap.find(key);
        converted[renamed == keyMap.end() ? key : renamed->second] = std::move(value);
    }
    return converted;
}

// Dictionaries merge entry by entry, arrays append, anything else replaces.
void mergeInto(UserDefaults& defaults, const Dict& values) {
    for (const auto& [key, value] : values) {
        Value existing = defaults.objectForKey(key);
        if (value.isDictionary() && existing.isDictionary()) {
            // Entries that exist just in the defaults survive, and on a shared key the imported
            // value wins.
            Dict merged = *existing.dictionaryPtr();
            for (const auto& [k, v] : *value.dictionaryPtr()) merged[k] = v;
            defaults.set(key, Value(std::move(merged)));
        } else if (value.isArray() && existing.isArray()) {
            Value::Array merged = *existing.arrayPtr();
            merged.insert(merged.end(), value.arrayPtr()->begin(), value.arrayPtr()->end());
            defaults.set(key, Value(std::move(merged)));
        } else {
            defaults.set(key, value);
        }
    }
}

}  // namespace

// Moves the flat language keys of d into one dictionary per language and returns the same d. It is
// meant for unconverted input: a second run would find no flat keys and replace the dictionaries
// with nearly empty ones.
Value::Dictionary& LPMigrator::migrateLanguageDefaultsFromPN2ToPN3InDictionary(Value::Dictionary& d) {
    // One old switch served several languages. It is taken out once here and copied below into
    // each language that uses it, as false when it was absent.
    Value autoprefixer = false;
    if (auto it = d.find("shouldRunAutoprefixer"); it != d.end()) {
        autoprefixer = it->second;
        d.erase(it);
    }
    // This has to happen before the loop moves the key: a lessOutputStyle of 3 becomes 1 and then
    // arrives as outputStyle in the Less dictionary.
    if (std::optional<std::int64_t> less = numberOf(member(d, "lessOutputStyle")); less && *less >= 2) {
        d["lessOutputStyle"] = 1;
    }
    for (const OldLanguage& language : oldLanguages()) {
        Dict l;
        // Moves one value from its old flat key to the new nested one. An absent key adds nothing,
        // so the new dictionary holds no invented value for it.
        auto take = [&](const std::string& newKey) {
            const std::string oldKey = oldKeyFor(language, newKey);
            if (auto it = d.find(oldKey); it != d.end()) {
                l[newKey] = std::move(it->second);
                d.erase(it);
            }
        };
        for (const char* key : language.keys) take(key);
        for (const char* key : kOutputPathKeys) take(key);
        const std::string switchKey = std::string(language.prefix) + "AutoOutputPathEnabled";
        if (auto it = d.find(switchKey); it != d.end()) {
            // The old on/off switch becomes an action number: on gives 0, off or unreadable gives
            // 1. Without the switch no action is written.
            l["autoOutputAction"] = it->second.toBool().value_or(false) ? 0 : 1;
            d.erase(it);
        }
        if (language.autoprefixer) l["shouldRunAutoprefixer"] = autoprefixer;
        if (std::string_view(language.member) == "languageDefaultsJS") {
            // The old JavaScript style splits into two settings. Style 0 gives minifier 0 and
            // source map 0; style 1 or a missing key gives 1 and 0; other values, including
            // unreadable ones, give 1 and 1.
            std::optional<std::int64_t> style = numberOf(member(d, "javascriptOutputStyle"));
            const bool present = d.count("javascriptOutputStyle") > 0;
            std::int64_t minifier = 1, sourceMap = 0;
            if (present && style == std::optional<std::int64_t>(0)) {
                minifier = 0;
            } else if (present && style != std::optional<std::int64_t>(1)) {
                sourceMap = 1;
            }
            l["minifierStyle"] = minifier;
            l["sourceMapStyle"] = sourceMap;
            d.erase("javascriptOutputStyle");
            // The old source map key is discarded, since the source map setting was derived from
            // the style.
            d.erase("javascriptCreateSourceMap");
        }
        // Written even when no old key was found, so the dictionary exists for each listed
        // language afterwards.
        d[language.member] = std::move(l);
    }
    return d;
}

Value::Dictionary LPMigrator::PN3SettingsFromPN2Settings(const Value::Dictionary& settings) {
    Dict result = settings;
    std::optional<std::uint64_t> build = buildNumber(member(result, "creatorBuild"));
    // A missing or unreadable build does not count as old, so the Less style correction is then
    // skipped.
    const bool oldFile = build && *build < kOldFileBuild;
    result.erase("lastSavedByUser");

    if (auto it = result.find("projectAttributes"); it != result.end()) {
        if (Dict* attributes = it->second.dictionaryPtr()) {
            attributes->erase("bowerAbbreviatedPath");
            const Value* icon = member(*attributes, "iconImageName");
            const std::string* name = icon ? icon->stringPtr() : nullptr;
            // Keeps an icon given as an absolute path and drops a bare image name.
            if (name && !name->empty() && name->front() != '/') attributes->erase("iconImageName");
        }
    }

    // Entries that are not dictionaries are left out, and files is written even if there were
    // none, so the result has a dictionary there in each case.
    Dict files;
    if (const Value* old = member(result, "files"); old && old->isDictionary()) {
        const std::map<std::string, std::string> keyMap = PSKey::mapFromOldFileKeysToNewFileKeys();
        for (const auto& [path, entry] : *old->dictionaryPtr()) {
            if (const Dict* e = entry.dictionaryPtr()) files[path] = convertFileEntry(path, *e, oldFile, keyMap);
        }
    }
    result["files"] = std::move(files);

    if (auto it = result.find("projectSettings"); it != result.end() && it->second.isDictionary()) {
        Dict ps = *it->second.dictionaryPtr();
        ps.erase("autoApplyPSLanguageSettingsStyle");
        ps.erase("skippedItemsString");
        ps.erase("genericWebpageFileExtensionsString");
        if (auto addition = ps.find("externalServerPreviewPathAddition"); addition != ps.end()) {
            // The value is moved out before its entry is erased, as erasing would destroy it.
            Value value = std::move(addition->second);
            ps.erase(addition);
            ps["previewPathAddition"] = std::move(value);
        }
        // Project settings hold the same flat language keys as the preferences, so both go through
        // this step.
        migrateLanguageDefaultsFromPN2ToPN3InDictionary(ps);
        it->second = Value(std::move(ps));
    }
    return result;
}

Value::Dictionary LPMigrator::PN3SettingsFromPreviousVersionSettings(const Value::Dictionary& settings) {
    Dict converted = PN3SettingsFromPN2Settings(settings);
    // An unreadable build counts as 0 here, which sends the settings through the upgrade as the
    // oldest possible. Settings at or above the current build skip it.
    const std::uint64_t build = buildNumber(member(converted, "creatorBuild")).value_or(0);
    if (build < ProjectConfigFile::currentCreatorBuild()) converted = ConfigFileUpgrade::upgraded(converted, build);
    return converted;
}

Value::Dictionary LPMigrator::PN3UserDefaultsFromPN2UserDefaults(const Value::Dictionary& preferences) {
    // The conversion consumes keys, so it works on a copy, and the lookups further down still read
    // the untouched preferences.
    Dict copy = preferences;
    migrateLanguageDefaultsFromPN2ToPN3InDictionary(copy);
    Dict result;
    for (const auto& [key, value] : copy) {
        // Keeps just the converted language dictionaries; other old keys must be listed below to
        // be carried over.
        if (key.find("languageDefaults") != std::string::npos) result[key] = value;
    }
    for (const char* key :
         {"interfaceMode", "doubleClickActionType", "previewBrowser", "browserSyncEnabled", "browserSyncEvents",
          "filesOutlineViewSortStyle", "logOutlineViewSortStyle", "browserRefreshDelay", "animateCSSInjections",
          "jsCheckerReservedNamesString", "uglifyReservedNamesString", "uglifyDefinesString", "globalPauseShortcut",
          "uglifyFlags", "coffeeLintFlags", "nodeJSVersionCompatible"}) {
        // Preferences that were not set stay absent, so the merge does not overwrite a current
        // value for them.
        if (const Value* value = member(preferences, key)) result[key] = *value;
    }
    if (const Value* hooks = member(preferences, "defaultHooks"); hooks && hooks->isArray() &&
                                                                   !hooks->arrayPtr()->empty()) {
        Value::Array archives;
        // Each hook is decoded and archived again in the present form. Elements that are not data,
        // or fail at either step, are dropped while the others go on.
        for (const Value& element : *hooks->arrayPtr()) {
            const Bytes* data = element.dataPtr();
            std::optional<LPDefaultHookPlaceholder> hook = data ? LPDefaultHookPlaceholder::unarchive(*data) : std::nullopt;
            std::optional<Bytes> archive = hook ? hook->archive() : std::nullopt;
            if (archive) archives.emplace_back(std::move(*archive));
        }
        result["defaultHooks"] = std::move(archives);
    }
    return result;
}

// Imports the older preferences at most once per defaults store, taking the first candidate that
// exists.
void LPMigrator::migratePreviousPreferencesIfNeeded(UserDefaults& defaults,
                                                   const std::vector<std::filesystem::path>& candidates) {
    constexpr const char* flag = "havePerformedPN2DefaultsMigration";
    if (defaults.boolForKey(flag)) return;
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code ec;
        // The error code overload does not throw; a path that cannot be examined is passed over
        // like a missing one.
        if (!std::filesystem::exists(candidate, ec)) continue;
        std::optional<Value> preferences = readPlistFile(candidate);
        // A file that cannot be read or is no dictionary imports nothing, and later candidates are
        // not tried in its place.
        if (preferences && preferences->isDictionary()) {
            mergeInto(defaults, PN3UserDefaultsFromPN2UserDefaults(*preferences->dictionaryPtr()));
        }
        break;  // only the first file found is considered
    }
    // Set even when nothing was found or readable. A repeated import would append the arrays
    // again, doubling the default hooks, and would overwrite settings changed since.
    defaults.set(flag, true);
}

// The order matters because the first existing file wins: the folder beside the current
// configuration directory comes before Library/Preferences in the home directory.
std::vector<std::filesystem::path> LPMigrator::previousPreferencesCandidates() {
    const std::filesystem::path name = "com.mirrowdale.Pelorin2.plist";
    return {configDirectory().parent_path() / "com.mirrowdale.Pelorin2" / name,
            homeDirectory() / "Library" / "Preferences" / name};
}

}  // namespace pelorin
