/*
 * Rewrites stored preferences step by step, from the build that last ran to the running one. The
 * entry point parses the running build, compares it with the stored number, stores the new number
 * and then runs up to five steps inside one write batch. The steps share nothing but the defaults
 * object: each reads a value into a local, changes it and sets it back, so a change not followed
 * by a set is lost. Values of an unexpected kind are passed over. The steps must stay in ascending
 * order of their limits, because the last two both edit the TypeScript target.
 */
#include "app/UserDefaultsMigrator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "model/ConfigFileUpgrade.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "shared/DefaultsKeys.h"
#include "shared/Version.h"

namespace pelorin {

namespace {

using Dict = Value::Dictionary;

// Dictionaries that get the renames below. User-defined languages are not listed because they are
// kept as an array of dictionaries, which needs its own loop.
constexpr std::array<const char*, 12> kLanguageKeys = {
    "languageDefaultsCOFFEE", "languageDefaultsCSS",  "languageDefaultsHAML",     "languageDefaultsJS",
    "languageDefaultsKIT",    "languageDefaultsLESS", "languageDefaultsMARKDOWN", "languageDefaultsOTHER",
    "languageDefaultsSASS",   "languageDefaultsSLIM", "languageDefaultsSTYLUS",   "languageDefaultsTS",
};

// Old name first, new name second. All three are tried on each language dictionary, and a name the
// dictionary lacks is skipped.
constexpr std::pair<const char*, const char*> kLanguageRenames[] = {
    {"minifyOutput", "minifierStyle"},
    {"shouldRunHTMLMinifier", "htmlMinifierStyle"},
    {"createSourceMap", "sourceMapStyle"},
};

// Preview browser numbers of older builds and the identifiers that replaced
// them; any other number is the system's default browser.
constexpr std::pair<int, const char*> kPreviewBrowsers[] = {
    {1, "com.apple.Safari"},
    {2, "com.google.Chrome"},
    {3, "org.mozilla.firefox"},
    {4, "com.operasoftware.opera"},
    {5, "com.google.Chrome.canary"},
    {6, "org.webkit.nightly.WebKit"},
    {7, "org.chromium.Chromium"},
    {9, "org.mozilla.firefoxdeveloperedition"},
    {10, "com.apple.SafariTechnologyPreview"},
    {11, "org.blisk.Blisk"},
    {12, "com.vivaldi.Vivaldi"},
    {13, "com.brave.Browser"},
    {14, "com.microsoft.edgemac"},
};
// Stored when the old number matches no row above, for example 8, or 0 when no number was ever
// stored.
constexpr const char* kSystemDefaultBrowser = "previewBrowser.systemDefault";

// Older builds stored switches as Booleans where numbers are read now: both
// count as numbers.
bool isNumber(const Value& value) { return value.isNumber() || value.isBool(); }

// The whole number a value holds: a Boolean as 0 or 1, a real only when it
// has no fraction.
std::optional<std::int64_t> wholeNumber(const Value& value) {
    if (const bool* b = value.boolPtr()) return *b ? 1 : 0;
    if (const std::int64_t* i = value.integerPtr()) return *i;
    if (const double* d = value.realPtr()) {
        // Converting back to a real detects a fraction: 2.0 gives 2 and matches, while no whole
        // number can equal 2.5, so that yields nothing.
        std::optional<std::int64_t> truncated = value.toInteger();
        if (truncated && static_cast<double>(*truncated) == *d) return truncated;
    }
    return std::nullopt;
}

// Gives nothing for a missing key as well as for a value that is no whole number. Callers compare
// the result directly with 0 or 1, and an empty optional equals neither, so a missing entry is
// never taken for 0.
std::optional<std::int64_t> wholeNumberAt(const Dict& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? std::nullopt : wholeNumber(it->second);
}

// Moves a numeric entry to its new name; an entry of another kind stays.
void renameNumber(Dict& dictionary, const char* from, const char* to) {
    auto it = dictionary.find(from);
    if (it == dictionary.end() || !isNumber(it->second)) return;
    // The value is taken out before the erase, which invalidates the iterator. It keeps its kind,
    // so a Boolean true is still a Boolean under the new name, and it replaces an entry already
    // stored there.
    Value value = std::move(it->second);
    dictionary.erase(it);
    dictionary[to] = std::move(value);
}


void removeEvery(std::string& text, std::string_view part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// Only the new keys of the three lists are written; the old text stays under its own key. A
// missing list produces no new key.
void convertListsAndRenameLanguageEntries(UserDefaults& defaults) {
    constexpr std::pair<const char*, const char*> lists[] = {
        {"rollupReplacements", "rollupReplacementEntries"},
        {"rollupExternals", "rollupExternalEntries"},
        {"environmentVariablesString", "environmentVariableEntries"},
    };
    for (const auto& [from, to] : lists) {
        if (std::optional<std::string> text = defaults.stringForKey(from))
            defaults.set(to, ConfigFileUpgrade::splitJoinedEntries(*text));
    }
    for (const char* key : kLanguageKeys) {
        std::optional<Dict> language = defaults.dictionaryForKey(key);
        if (!language) continue;
        for (const auto& [from, to] : kLanguageRenames) renameNumber(*language, from, to);
        // Written back even when no entry was renamed, so a dictionary that came from the
        // registered defaults becomes a stored one here.
        defaults.set(key, std::move(*language));
    }
    std::optional<Value::Array> userLanguages = defaults.arrayForKey(DefaultsKeys::userDefinedLanguagesArray);
    // One element that is not a dictionary leaves the whole array untouched. The loop below relies
    // on this check when it dereferences each dictionary pointer.
    if (userLanguages && std::all_of(userLanguages->begin(), userLanguages->end(),
                                     [](const Value& language) { return language.isDictionary(); })) {
        for (Value& language : *userLanguages) {
            renameNumber(*language.dictionaryPtr(), "shouldRunHTMLMinifier", "htmlMinifierStyle");
        }
        defaults.set(DefaultsKeys::userDefinedLanguagesArray, std::move(*userLanguages));
    }
}

// The browser identifier is written in every case, while the purge entries change only when they
// have the expected shape. The early returns belong to the purge part, so a step added after it
// would be skipped by them.
void convertPreviewBrowserAndPurgeCSSEntries(UserDefaults& defaults) {
    const std::int64_t browser = defaults.integerForKey("previewBrowser");
    const char* identifier = kSystemDefaultBrowser;
    for (const auto& [number, name] : kPreviewBrowsers) {
        if (browser == number) identifier = name;
    }
    defaults.set(DefaultsKeys::previewBrowser, Value(identifier));

    std::optional<Dict> purge = defaults.dictionaryForKey("purgeCSS");
    if (!purge) return;
    auto it = purge->find("contentEntries");
    // Points into the local dictionary, so the edits below land in it directly and the final set
    // stores them together with its other entries.
    Value::Array* entries = it == purge->end() ? nullptr : it->second.arrayPtr();
    if (!entries ||
        !std::all_of(entries->begin(), entries->end(), [](const Value& e) { return e.isString(); }))
        return;
    for (Value& entry : *entries) {
        std::string text = *entry.stringPtr();
        removeEvery(text, "!(node_modules)/");
        entry = Value(std::move(text));
    }
    defaults.set("purgeCSS", std::move(*purge));
}

// Sets the flag value to 1 whatever it was, and keeps the neighbouring entries such as "active".
// Without a "comments" dictionary nothing is written.
void keepTerserComments(UserDefaults& defaults) {
    std::optional<Dict> flags = defaults.dictionaryForKey("uglifyFlags");
    if (!flags) return;
    auto it = flags->find("comments");
    Dict* comments = it == flags->end() ? nullptr : it->second.dictionaryPtr();
    if (!comments) return;
    (*comments)["flagValue"] = Value(1);
    defaults.set("uglifyFlags", std::move(*flags));
}

void setTypeScriptTargetYear(UserDefaults& defaults) {
    if (std::optional<Dict> ts = defaults.dictionaryForKey("languageDefaultsTS")) {
        // Only a stored 0 is replaced; a missing target stays missing.
        if (wholeNumberAt(*ts, "targetECMAVersion") == 0) {
            (*ts)["targetECMAVersion"] = Value(2018);
            defaults.set("languageDefaultsTS", std::move(*ts));
        }
    }
    defaults.set("tsForceConsistentCasingInFileNames", Value(true));
}

void updateTypeScriptModules(UserDefaults& defaults) {
    if (std::optional<Dict> ts = defaults.dictionaryForKey("languageDefaultsTS")) {
        std::optional<std::int64_t> moduleType = wholeNumberAt(*ts, "moduleType");
        // Types 1 to 3 become 5 and force the bundle format to 4, even over an existing one. With
        // any other type, or none, an existing format is kept and a missing one becomes 0.
        if (moduleType && *moduleType >= 1 && *moduleType <= 3) {
            (*ts)["moduleType"] = Value(5);
            (*ts)["bundleFormat"] = Value(4);
        } else if (!ts->count("bundleFormat")) {
            (*ts)["bundleFormat"] = Value(0);
        }
        std::optional<std::int64_t> target = wholeNumberAt(*ts, "targetECMAVersion");
        // A 0 gets here only when the target year step did not run, as when coming from build
        // 34500. Otherwise it is already 2018 and is left alone.
        if (target == 0 || target == 1) (*ts)["targetECMAVersion"] = Value(2);
        std::optional<std::int64_t> resolution = wholeNumberAt(*ts, "moduleResolutionType");
        if (resolution == 0 || resolution == 1) (*ts)["moduleResolutionType"] = Value(5);
        defaults.set("languageDefaultsTS", std::move(*ts));
    }
    // Removal affects stored values only; a registered default for the same key still shows
    // through afterwards.
    for (const char* key :
         {"tsAlwaysStrict", "tsDownlevelIteration", "tsESModuleInterop", "tsAllowSyntheticDefaultImports"})
        defaults.remove(key);
    defaults.set("tsNoUncheckedIndexAccess", Value(false));
}

}  // namespace

void UserDefaultsMigrator::migrateUserDefaults(UserDefaults& defaults, std::string_view runningBuild) {
    std::int64_t running = 0;
    auto [end, ec] = std::from_chars(runningBuild.data(), runningBuild.data() + runningBuild.size(), running);
    // The whole text must be consumed: "37000b" stops at the "b" and returns here, before the
    // stored number is touched.
    if (runningBuild.empty() || ec != std::errc() || end != runningBuild.data() + runningBuild.size()) return;

    // Reads 0 when no build was ever stored, so a first run passes every limit below and all five
    // steps run.
    const std::int64_t previous = defaults.integerForKey(DefaultsKeys::lastRunAppBuildNumber);
    if (previous == running) return;
    // One write of the preferences for the whole migration.
    UserDefaults::WriteBatch batch(defaults);
    defaults.set(DefaultsKeys::lastRunAppBuildNumber, Value(running));

    // The limits ascend, so an older build runs a step and all those after it. From 34472 the
    // first three are skipped and the last two run; from a build above 36369 only the number
    // changes.
    if (previous <= listsAndRenamesUpTo) convertListsAndRenameLanguageEntries(defaults);
    if (previous <= previewBrowserAndPurgeCSSUpTo) convertPreviewBrowserAndPurgeCSSEntries(defaults);
    if (previous <= terserCommentsUpTo) keepTerserComments(defaults);
    if (previous <= typeScriptTargetYearUpTo) setTypeScriptTargetYear(defaults);
    if (previous <= typeScriptModulesUpTo) updateTypeScriptModules(defaults);
}

}  // namespace pelorin
