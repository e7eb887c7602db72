/*
 * Rewrites a copy of a settings dictionary step by step, so that values saved by older builds fit
 * the current meaning of their keys. The entry point copies the input, lifts out the project
 * settings as a second dictionary and hands both to the steps whose threshold the file's build has
 * not passed. Steps edit in place through small helpers that look up, rename or visit values.
 * Their order matters, because some work on what an earlier step has just written. Installing the
 * upgrade registers the whole sequence as the migrator of ProjectConfigFile.
 */
#include "model/ConfigFileUpgrade.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/ProjectConfigFile.h"
#include "platform/AsciiCase.h"

namespace pelorin {

namespace {

using Dict = Value::Dictionary;

constexpr const char* kOldBrowserDefault = "> 1%, last 2 versions, Firefox ESR, Opera 12.1";

// Each of these members holds one dictionary. The user-defined languages are not listed because
// they are an array, which step33081 walks separately.
constexpr std::array<const char*, 12> kLanguageMembers = {
    "languageDefaultsCOFFEE", "languageDefaultsCSS",  "languageDefaultsHAML",     "languageDefaultsJS",
    "languageDefaultsKIT",    "languageDefaultsLESS", "languageDefaultsMARKDOWN", "languageDefaultsOTHER",
    "languageDefaultsSASS",   "languageDefaultsSLIM", "languageDefaultsSTYLUS",   "languageDefaultsTS",
};

// A key's numeric value: 0 when absent, nothing when it holds another kind.
std::optional<std::int64_t> numberAt(const Dict& dictionary, const std::string& key) {
    // Since an absent key counts as 0, a step that tests for 0 also fires on a missing key and
    // then creates it.
    auto it = dictionary.find(key);
    if (it == dictionary.end()) return 0;
    if (const bool* b = it->second.boolPtr()) return *b ? 1 : 0;
    return it->second.toInteger();
}

// The result points into the given dictionary, so writes through it change that dictionary in
// place. It is null when the key is absent or holds another kind.
Dict* dictionaryAt(Dict& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : it->second.dictionaryPtr();
}

// Renames a key, replacing any value already under the new name. Without the old key nothing
// happens, so an existing new value survives.
void move(Dict& dictionary, const std::string& from, const std::string& to) {
    auto it = dictionary.find(from);
    if (it == dictionary.end()) return;
    // The value is taken out before the erase, which ends the iterator's life.
    Value value = std::move(it->second);
    dictionary.erase(it);
    dictionary[to] = std::move(value);
}

// Changes every file entry that `change` accepts; the files dictionary is
// written back (created when `create`).
template <class Change>
void changeFileEntries(Dict& top, bool create, Change change) {
    auto it = top.find("files");
    if (it == top.end()) {
        if (create) top["files"] = Dict{};
        return;
    }
    Dict* files = it->second.dictionaryPtr();
    // A files value of another kind is left alone, even when `create` is set.
    if (!files) return;
    for (auto& [path, value] : *files) {
        if (Dict* entry = value.dictionaryPtr()) change(*entry);
    }
}

bool hasFileType(const Dict& entry, std::int64_t type) {
    auto it = entry.find("ft");
    // Compared as real numbers, so a fractional type such as 64.5 does not pass for 64.
    return it != entry.end() && it->second.isNumber() && it->second.toReal() == static_cast<double>(type);
}

// 0 or 1 read as an unsigned number: negative values never match.
bool isZeroOrOne(const Dict& dictionary, const std::string& key) {
    // An absent key reads as 0 and therefore matches, which lets step36741 fill in missing values.
    std::optional<std::int64_t> value = numberAt(dictionary, key);
    return value && (*value == 0 || *value == 1);
}

void step26680(Dict& ps) {
    if (auto it = ps.find("autoprefixerBrowserString"); it != ps.end() && it->second.isString()) {
        // Only a customised list is carried over; the old key stays in either case.
        if (!equalsIgnoringASCIICase(*it->second.stringPtr(), kOldBrowserDefault)) ps["browserslistString"] = it->second;
    }
    if (numberAt(ps, "babelConfigFileHandlingType") == std::optional<std::int64_t>(2)) ps["babelConfigType"] = 2;
}

void step28994(Dict& ps) {
    Dict* flags = dictionaryAt(ps, "uglifyFlags2");
    if (!flags) return;
    // The mangle switch has to be copied out before the erase below discards its dictionary.
    if (Dict* mangle = dictionaryAt(*flags, "mangle")) {
        if (auto it = mangle->find("active"); it != mangle->end()) ps["uglifyMangleNames"] = it->second;
    }
    flags->erase("mangle");
    (*flags)["comments"] = Dict{{"flagValue", Value(-1)}, {"active", Value(false)}};
}

void step33081(Dict& ps) {
    const std::pair<const char*, const char*> lists[] = {
        {"rollupReplacements", "rollupReplacementEntries"},
        {"rollupExternals", "rollupExternalEntries"},
        {"environmentVariablesString", "environmentVariableEntries"},
    };
    for (const auto& [from, to] : lists) {
        // The joined text stays under its old key; only the new key receives the array.
        if (auto it = ps.find(from); it != ps.end() && it->second.isString()) {
            ps[to] = ConfigFileUpgrade::splitJoinedEntries(*it->second.stringPtr());
        }
    }
    for (const char* member : kLanguageMembers) {
        if (Dict* language = dictionaryAt(ps, member)) {
            move(*language, "minifyOutput", "minifierStyle");
            move(*language, "shouldRunHTMLMinifier", "htmlMinifierStyle");
            move(*language, "createSourceMap", "sourceMapStyle");
        }
    }
    // A missing list is created empty. In an existing one only the HTML minifier key is renamed,
    // unlike the three renames for the built-in languages.
    auto user = ps.find("languageDefaultsUserDefined");
    if (user == ps.end()) {
        ps["languageDefaultsUserDefined"] = Value::Array{};
    } else if (Value::Array* languages = user->second.arrayPtr()) {
        for (Value& language : *languages) {
            if (Dict* d = language.dictionaryPtr()) move(*d, "shouldRunHTMLMinifier", "htmlMinifierStyle");
        }
    }
}

void step34018(Dict& ps) {
    Dict* purge = dictionaryAt(ps, "purgeCSS");
    if (!purge) return;
    auto it = purge->find("contentEntries");
    Value::Array* entries = it == purge->end() ? nullptr : it->second.arrayPtr();
    if (it != purge->end() && !entries) return;  // another kind: left as it is
    // An empty list is removed altogether rather than kept as an empty array.
    if (!entries || entries->empty()) {
        purge->erase("contentEntries");
        return;
    }
    const std::string marker = "!(node_modules)/";
    for (Value& entry : *entries) {
        const std::string* text = entry.stringPtr();
        if (!text) continue;
        std::string shortened = *text;
        for (std::size_t at; (at = shortened.find(marker)) != std::string::npos;) shortened.erase(at, marker.size());
        entry = Value(shortened);
    }
}

void step34200(Dict& top, Dict& ps) {
    if (Dict* js = dictionaryAt(ps, "languageDefaultsJS"); js && js->count("syntaxCheckerStyle")) {
        std::optional<std::int64_t> style = numberAt(*js, "syntaxCheckerStyle");
        // Any non-zero style becomes 3, while 0 stays off. The count check above keeps an absent
        // key absent, unlike in the file entries below.
        if (style && *style != 0) (*js)["syntaxCheckerStyle"] = 3;
    }
    changeFileEntries(top, true, [](Dict& entry) {
        if (!hasFileType(entry, 64)) return;
        // An absent checker counts as switched on here.
        auto it = entry.find("sC");
        std::optional<std::int64_t> checker = it == entry.end() ? std::optional<std::int64_t>(1) : numberAt(entry, "sC");
        if (checker && *checker != 0) entry["sC"] = 3;
    });
}

void step34434(Dict& ps) {
    Dict* flags = dictionaryAt(ps, "uglifyFlags2");
    // Runs after step28994, which resets this flag to -1, so a file old enough for both ends with
    // 1.
    if (Dict* comments = flags ? dictionaryAt(*flags, "comments") : nullptr) (*comments)["flagValue"] = 1;
}

void step34472(Dict& ps) {
    if (Dict* ts = dictionaryAt(ps, "languageDefaultsTS")) {
        // A missing target also becomes 2018. This must come before step36741, which would turn a
        // remaining 0 into 2.
        if (numberAt(*ts, "targetECMAVersion") == std::optional<std::int64_t>(0)) (*ts)["targetECMAVersion"] = 2018;
    }
}

// Maps 0 to 1 and 2 to 3, leaving other styles alone. The style is read once, before either write,
// and an absent key is written as 1.
void remapSassStyle(Dict& dictionary, const char* key) {
    std::optional<std::int64_t> style = numberAt(dictionary, key);
    if (style == std::optional<std::int64_t>(0)) dictionary[key] = 1;
    if (style == std::optional<std::int64_t>(2)) dictionary[key] = 3;
}

void step34621(Dict& top, Dict& ps) {
    if (Dict* sass = dictionaryAt(ps, "languageDefaultsSASS")) remapSassStyle(*sass, "outputStyle");
    changeFileEntries(top, true, [](Dict& entry) {
        if (hasFileType(entry, 2) || hasFileType(entry, 4)) remapSassStyle(entry, "oS");
    });
}

// Types 1 to 3 match; an absent key reads as 0 and does not.
bool isModuleToBundle(const Dict& dictionary, const char* key) {
    std::optional<std::int64_t> type = numberAt(dictionary, key);
    return type && *type >= 1 && *type <= 3;
}

void step36741(Dict& top, Dict& ps) {
    if (Dict* ts = dictionaryAt(ps, "languageDefaultsTS")) {
        // A matching module type becomes 5 with bundle format 4, overwriting any format already
        // there. Otherwise the format is only filled in with 0 when missing.
        if (isModuleToBundle(*ts, "moduleType")) {
            (*ts)["moduleType"] = 5;
            (*ts)["bundleFormat"] = 4;
        } else if (!ts->count("bundleFormat")) {
            (*ts)["bundleFormat"] = 0;
        }
        if (isZeroOrOne(*ts, "targetECMAVersion")) (*ts)["targetECMAVersion"] = 2;
        if (isZeroOrOne(*ts, "moduleResolutionType")) (*ts)["moduleResolutionType"] = 5;
    }
    changeFileEntries(top, false, [](Dict& entry) {
        if (!hasFileType(entry, 128)) return;
        if (isModuleToBundle(entry, "moT")) {
            entry["moT"] = 5;
            entry["bF"] = 4;
            std::optional<std::int64_t> flags = numberAt(entry, "oF");
            // Clears the bit of value 2 and keeps the others, so 6 becomes 4. The oAP entry goes
            // only when that bit was set.
            if (flags && (*flags & 2)) {
                entry["oF"] = *flags & ~std::int64_t{2};
                entry.erase("oAP");
            }
        }
        if (isZeroOrOne(entry, "tEC")) entry["tEC"] = 2;
        // Has to follow the module check, which may already have set 4.
        if (!entry.count("bF")) entry["bF"] = 0;
        if (isZeroOrOne(entry, "moR")) entry["moR"] = 5;
    });
    for (const char* key : {"tsNoImplicitAny", "tsNoImplicitThis", "tsStrictNullChecks", "tsStrictFunctionTypes",
                            "tsStrictBindCallApply", "tsStrictPropertyInitialization",
                            "tsUseUnknownInCatchVariables", "tsNoUncheckedSideEffectImports"}) {
        if (!ps.count(key)) ps[key] = false;
    }
    // Unlike the keys around it, this one is reset even when the file had it set to true.
    ps["tsNoUncheckedIndexAccess"] = false;
    if (!ps.count("tsTypesString")) ps["tsTypesString"] = "*";
    if (!ps.count("tsConfigFileHandlingType")) ps["tsConfigFileHandlingType"] = 0;
    for (const char* key : {"tsAlwaysStrict", "tsDownlevelIteration", "tsESModuleInterop",
                            "tsAllowSyntheticDefaultImports"}) {
        ps.erase(key);
    }
}

}  // namespace

Value::Dictionary ConfigFileUpgrade::upgraded(const Value::Dictionary& settings, std::uint64_t oldBuild) {
    Dict top = settings;
    auto psIt = top.find("projectSettings");
    const bool hadSettings = psIt != top.end() && psIt->second.isDictionary();
    // Without a settings dictionary the steps still run, on an empty scratch one, so that file
    // entries are upgraded too.
    Dict ps = hadSettings ? *psIt->second.dictionaryPtr() : Dict{};

    // Independent checks rather than a chain: build 34200 runs the step of that number and all
    // those after it, while 36742 runs none.
    if (oldBuild <= 26680) step26680(ps);
    if (oldBuild <= 28994) step28994(ps);
    if (oldBuild <= 33081) step33081(ps);
    if (oldBuild <= 34018) step34018(ps);
    if (oldBuild <= 34200) step34200(top, ps);
    if (oldBuild <= 34434) step34434(ps);
    if (oldBuild <= 34472) step34472(ps);
    if (oldBuild <= 34621) step34621(top, ps);
    if (oldBuild <= 36741) step36741(top, ps);

    // The steps changed a separate copy, so it must be stored back. A missing or differently typed
    // projectSettings stays as it was.
    if (hadSettings) top["projectSettings"] = std::move(ps);
    return top;
}

void ConfigFileUpgrade::install() {
    ProjectConfigFile::setMigrator([](const Value::Dictionary& settings, std::uint64_t oldBuild) {
        return std::optional<Value>(Value(upgraded(settings, oldBuild)));
    });
}

Value::Array ConfigFileUpgrade::splitJoinedEntries(const std::string& text) {
    Value::Array pieces;
    std::size_t start = 0;
    // For "a,,,b" the pieces start at 0 and 4, giving "a" and "b". A fourth comma stays with the
    // next entry: "a,,,,b" gives "a" and ",b". Empty text gives an empty array.
    while (start <= text.size()) {
        std::size_t end = text.find(",,,", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 3;
    }
    return pieces;
}

}  // namespace pelorin
