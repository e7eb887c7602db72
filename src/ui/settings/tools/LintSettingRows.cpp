/*
 * Turns stored Terser flags, ESLint rules and Babel plug-ins into sorted, grouped table rows, and
 * writes single edits back. A target with mode 0 reads and writes the objects of a project's
 * settings; other modes use the user defaults. The registered defaults act as the master list:
 * they supply descriptions in both modes, and in defaults mode also the names and categories, over
 * which the user's stored entries are laid. The row builders and store functions share no state
 * beyond the target, so a change shows up in rows once they are built again. The ESLint
 * environments are kept apart, as bits of one integer.
 */
#include "ui/settings/tools/LintSettingRows.h"

#include <QString>

#include <algorithm>
#include <cctype>

#include "model/Entities.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"

namespace pelorin {
namespace {

constexpr const char* kTerserDefaultsKey = "uglifyFlags";
constexpr const char* kEsLintDefaultsKey = "esLintRules";

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes outside ASCII.
std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A case-insensitive substring test: "EQ" finds "eqeqeq". An empty search lets every name through.
bool matches(const std::string& name, const std::string& search) {
    return search.empty() || lowered(name).find(lowered(search)) != std::string::npos;
}

// An absent name matches nothing, not even an empty string.
bool sameName(const std::optional<std::string>& a, const std::string& b) { return a && lowered(*a) == lowered(b); }

// The master list: what the application registered from its bundled
// defaults.
Value::Dictionary masterList(const LintSettingsTarget& target, const char* key) {
    if (!target.defaults) return {};
    // The registered defaults live in a local variable, so the list is returned as a copy and not
    // as a pointer into it. A missing key or a value that is no dictionary gives an empty list.
    Value::Dictionary registered = target.defaults->registeredDefaults();
    auto it = registered.find(key);
    return it != registered.end() && it->second.dictionaryPtr() ? *it->second.dictionaryPtr() : Value::Dictionary{};
}

// The name must match exactly, case included. The result points into the given list, so that list
// has to outlive it; null means no entry, or one that is not a dictionary.
const Value::Dictionary* entryOf(const Value::Dictionary& list, const std::string& name) {
    auto it = list.find(name);
    return it == list.end() ? nullptr : it->second.dictionaryPtr();
}

// Like the two readers after it, this accepts a null entry, so the result of entryOf can be passed
// on unchecked. The fallback covers a null entry, a missing key and a value that does not convert.
std::string stringIn(const Value::Dictionary* entry, const char* key, std::string fallback = {}) {
    if (!entry) return fallback;
    auto it = entry->find(key);
    return it == entry->end() ? fallback : it->second.toString().value_or(fallback);
}
std::int64_t integerIn(const Value::Dictionary* entry, const char* key, std::int64_t fallback) {
    if (!entry) return fallback;
    auto it = entry->find(key);
    return it == entry->end() ? fallback : it->second.toInteger().value_or(fallback);
}
bool boolIn(const Value::Dictionary* entry, const char* key, bool fallback = false) {
    if (!entry) return fallback;
    auto it = entry->find(key);
    return it == entry->end() ? fallback : it->second.toBool().value_or(fallback);
}

// Compares bytes, so capitals sort before small letters: "Zeta" comes before "alpha". Equal names
// keep the order in which they were added.
void sortByName(std::vector<LintSettingRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LintSettingRow& a, const LintSettingRow& b) { return a.name < b.name; });
}

// Headings travel in the same list as ordinary rows; isGroup tells them apart, and name is left
// unset.
LintSettingRow groupRow(const char* key, const char* title, const std::string& description) {
    LintSettingRow row;
    row.isGroup = true;
    row.groupKey = key;
    row.groupTitle = title;
    row.groupDescription = description;
    return row;
}

// Replaces one entry of a dictionary kept in the user defaults, under the
// master list's spelling of the name.
void storeDefaultsEntry(UserDefaults& defaults, const char* key, const std::string& name, Value::Dictionary entry) {
    std::optional<Value::Dictionary> all = defaults.dictionaryForKey(key);
    if (!all) return;  // registered at start-up; without it nothing is stored
    std::string entryName = name;
    // A stored "Dead_Code" is reused when the caller passes "dead_code", so no second entry
    // appears beside it. If nothing matches, the entry is added under the name as given.
    for (const auto& [known, value] : *all)
        if (lowered(known) == lowered(name)) entryName = known;
    (*all)[entryName] = Value(std::move(entry));
    // The key holds the whole dictionary, so changing one entry means writing them all. The entry
    // itself is replaced and not merged: fields the caller leaves out are gone from the user's
    // copy and come from the master list when rows are built.
    defaults.set(key, Value(std::move(*all)));
}

}  // namespace

// Rows come from the compressor and output categories, each under its own heading, which is left
// out when the search leaves it empty. The general flags are not rows: their states go into
// generalValues, if the caller passes a map.
std::vector<LintSettingRow> terserRows(const LintSettingsTarget& target, const std::string& search,
                                       std::map<std::string, bool>* generalValues) {
    const Value::Dictionary master = masterList(target, kTerserDefaultsKey);
    std::vector<LintSettingRow> compressor, output;
    auto file = [&](std::int64_t category, const std::string& name, std::int64_t value, bool active) {
        // Categories 0 and 2 are handled before the search test, so the general values are
        // complete whatever the user typed.
        if (category == 0 || category == 2) {
            if (generalValues) (*generalValues)[name] = active;
            return;
        }
        // This also drops flags without a category, which arrive as -1.
        if (category != 1 && category != 3) return;
        if (!matches(name, search)) return;
        LintSettingRow row;
        row.name = name;
        row.flagValue = value;
        row.active = active;
        // The description comes from the master list in both modes, looked up by exact name.
        row.description = stringIn(entryOf(master, name), "description", "No Description Found");
        (category == 1 ? compressor : output).push_back(std::move(row));
    };
    if (target.mode == 0) {
        if (!target.settings) return {};
        for (LPLintFlag* flag : target.settings->uglifyFlags())
            file(flag->flagCategory().value_or(-1), flag->flagName().value_or(""), flag->flagValue().value_or(-1),
                 flag->active().value_or(false));
    } else {
        const Value::Dictionary chosen =
            target.defaults ? target.defaults->dictionaryForKey(kTerserDefaultsKey).value_or(Value::Dictionary{})
                            : Value::Dictionary{};
        // Walks the master list and not the user's, so a stored entry whose name is unknown to it
        // gives no row.
        for (const auto& [name, value] : master) {
            const Value::Dictionary* m = value.dictionaryPtr();
            const Value::Dictionary* own = entryOf(chosen, name);
            // The user's entry replaces the master entry as a whole: if it exists but lacks
            // flagValue, the value is -1 and not the master's.
            const Value::Dictionary* from = own ? own : m;
            // The category is read from the master entry because storeTerserFlag saves just the
            // value and the state.
            file(integerIn(m, "flagCategory", -1), name, integerIn(from, "flagValue", -1), boolIn(from, "active"));
        }
    }
    sortByName(compressor);
    sortByName(output);
    std::vector<LintSettingRow> rows;
    if (!compressor.empty()) {
        rows.push_back(groupRow("compressorOptions", "Compression Options",
                                "Control the transformations Terser makes to your code in order to reduce file size."));
        rows.insert(rows.end(), compressor.begin(), compressor.end());
    }
    if (!output.empty()) {
        rows.push_back(groupRow("outputOptions", "Output Options", "Control how Terser formats minified code."));
        rows.insert(rows.end(), output.begin(), output.end());
    }
    return rows;
}

void storeTerserFlag(const LintSettingsTarget& target, const std::string& name, bool active, std::int64_t value) {
    if (target.mode == 0) {
        if (!target.settings) return;
        // Changes the first flag whose name matches, ignoring case; an unknown name changes
        // nothing. The setters run only for a real difference, and an absent stored value counts
        // as different.
        for (LPLintFlag* flag : target.settings->uglifyFlags()) {
            if (!sameName(flag->flagName(), name)) continue;
            if (flag->active() != active) flag->setActive(active);
            if (flag->flagValue() != value) flag->setFlagValue(value);
            return;
        }
        return;
    }
    if (!target.defaults) return;
    storeDefaultsEntry(*target.defaults, kTerserDefaultsKey, name,
                       Value::Dictionary{{"flagValue", Value(value)}, {"active", Value(active)}});
}

// Unlike the Terser and Babel builders, this one returns at least one row: when no rule is left, a
// "No Results" heading stands in for the list.
std::vector<LintSettingRow> esLintRows(const LintSettingsTarget& target, const std::string& search) {
    struct Group {
        const char* key;
        const char* title;
        const char* description;
        std::vector<LintSettingRow> rows;
    };
    // The position here is the rule category: 0 possible errors, 1 suggestions, 2 code styles.
    // Reordering the groups would file rules under the wrong heading.
    Group groups[] = {{"possibleErrors", "Possible Errors", "Rules that detect common mistakes.", {}},
                      {"suggestions", "Suggestions", "Rules that offer a better way of doing something.", {}},
                      {"styles", "Code Styles", "Rules that enforce a particular style of coding.", {}}};
    const Value::Dictionary master = masterList(target, kEsLintDefaultsKey);
    auto file = [&](std::int64_t category, LintSettingRow row) {
        // The range test has to come first, as the category then indexes groups directly. A rule
        // without a category arrives as -1 and is dropped here.
        if (category < 0 || category > 2 || !matches(row.name, search)) return;
        // Points into master, which lives until the function returns; the strings are copied into
        // the row.
        const Value::Dictionary* m = entryOf(master, row.name);
        row.description = stringIn(m, "description", "No description available.");
        row.documentationURL = stringIn(m, "docsURL");
        groups[category].rows.push_back(std::move(row));
    };
    if (target.mode == 0) {
        if (target.settings)
            for (LPESLintRule* rule : target.settings->esLintRules()) {
                LintSettingRow row;
                row.name = rule->ruleName().value_or("");
                row.optionString = rule->optionString().value_or("");
                row.active = rule->active().value_or(false);
                row.hasOptions = rule->hasOptions().value_or(false);
                file(rule->ruleCategory().value_or(-1), std::move(row));
            }
    } else {
        const Value::Dictionary chosen =
            target.defaults ? target.defaults->dictionaryForKey(kEsLintDefaultsKey).value_or(Value::Dictionary{})
                            : Value::Dictionary{};
        for (const auto& [name, value] : master) {
            const Value::Dictionary* m = value.dictionaryPtr();
            const Value::Dictionary* own = entryOf(chosen, name);
            const Value::Dictionary* from = own ? own : m;
            LintSettingRow row;
            row.name = name;
            row.optionString = stringIn(from, "optionString");
            row.active = boolIn(from, "active");
            // State and option text may come from the user's entry, but hasOptions and the
            // category are read from the master list, since storeEsLintRule does not save them.
            row.hasOptions = boolIn(m, "hasOptions");
            file(integerIn(m, "ruleCategory", -1), std::move(row));
        }
    }
    std::vector<LintSettingRow> rows;
    for (Group& g : groups) {
        if (g.rows.empty()) continue;
        sortByName(g.rows);
        rows.push_back(groupRow(g.key, g.title, g.description));
        rows.insert(rows.end(), g.rows.begin(), g.rows.end());
    }
    if (rows.empty()) rows.push_back(groupRow("", "No Results", "No options match your search for \"" + search + "\""));
    return rows;
}

void storeEsLintRule(const LintSettingsTarget& target, const std::string& name, bool active,
                     const std::string& optionString) {
    if (target.mode == 0) {
        if (!target.settings) return;
        for (LPESLintRule* rule : target.settings->esLintRules()) {
            if (!sameName(rule->ruleName(), name)) continue;
            if (rule->active() != active) rule->setActive(active);
            // An absent option counts as empty, so storing "" over it leaves it absent instead of
            // marking a change.
            if (rule->optionString().value_or("") != optionString) rule->setOptionString(optionString);
            return;
        }
        return;
    }
    if (!target.defaults) return;
    storeDefaultsEntry(*target.defaults, kEsLintDefaultsKey, name,
                       Value::Dictionary{{"optionString", Value(optionString)}, {"active", Value(active)}});
}

// The order is part of the stored format: an entry's index is its bit in the environments mask,
// from browser at 0 to greasemonkey at 24. Moving or removing an entry would change the meaning of
// saved masks. An addition belongs at the end, together with the upper limit in
// storeEsLintEnvironment and the page's array of check boxes.
const std::vector<EsLintEnvironment>& esLintEnvironments() {
    static const std::vector<EsLintEnvironment> all = {
        {"envCheckboxBrowser", "browser"},       {"envCheckboxNode", "node"},
        {"envCheckboxCommonJS", "commonjs"},     {"envCheckboxSharedNodeBrowser", "shared-node-browser"},
        {"envCheckboxES6", "es6"},               {"envCheckboxWorker", "worker"},
        {"envCheckboxAMD", "amd"},               {"envCheckboxMocha", "mocha"},
        {"envCheckboxJasmine", "jasmine"},       {"envCheckboxJest", "jest"},
        {"envCheckboxPhantomJS", "phantomjs"},   {"envCheckboxProtractor", "protractor"},
        {"envCheckboxQUnit", "qunit"},           {"envCheckboxJQuery", "jquery"},
        {"envCheckboxPrototypeJS", "prototypejs"}, {"envCheckboxShellJS", "shelljs"},
        {"envCheckboxMeteor", "meteor"},         {"envCheckboxMongo", "mongo"},
        {"envCheckboxApplescript", "applescript"}, {"envCheckboxNashorn", "nashorn"},
        {"envCheckboxServiceWorker", "serviceworker"}, {"envCheckboxAtomTest", "atomtest"},
        {"envCheckboxEmberTest", "embertest"},   {"envCheckboxWebExtensions", "webextensions"},
        {"envCheckboxGreaseMonkey", "greasemonkey"}};
    return all;
}

// Without settings or defaults the mask is 0, which means no environment is on.
std::int64_t esLintEnvironmentsMask(const LintSettingsTarget& target) {
    if (target.mode == 0) return target.settings ? target.settings->esLintEnvironmentsMask().value_or(0) : 0;
    return target.defaults ? target.defaults->integerForKey("esLintEnvironmentsMask") : 0;
}

void storeEsLintEnvironment(const LintSettingsTarget& target, int bit, bool on) {
    if (bit < 0 || bit > 24) return;
    // The new mask is built from the stored one so that the other bits survive. With 5 stored,
    // turning bit 1 on gives 5 | 2 = 7; turning bit 0 off after that gives 6.
    const std::int64_t mask = esLintEnvironmentsMask(target);
    const std::int64_t changed = on ? (mask | (std::int64_t{1} << bit)) : (mask & ~(std::int64_t{1} << bit));
    if (target.mode == 0) {
        if (target.settings) target.settings->setEsLintEnvironmentsMask(changed);
    } else if (target.defaults) {
        target.defaults->set("esLintEnvironmentsMask", Value(changed));
    }
}

std::vector<LintSettingRow> babelPluginRows(const LintSettingsTarget& target, const std::string& search) {
    struct Group {
        std::int64_t category;
        const char* title;
        std::vector<LintSettingRow> rows;
    };
    // The array order is the order of the headings in the table, while category is the stored
    // number. "Other Plugins" has to stay last because groupOf falls back to the last element.
    Group groups[] = {{3, "ES3 Plugins", {}},      {5, "ES5 Plugins", {}},       {2015, "ES2015 Plugins", {}},
                      {2016, "ES2016 Plugins", {}}, {2017, "ES2017 Plugins", {}}, {2018, "ES2018 Plugins", {}},
                      {2, "Module Plugins", {}},    {88888888, "Experimental Plugins", {}},
                      {1, "Minifying Plugins", {}}, {10, "React Plugins", {}},    {11, "Other Plugins", {}}};
    // Returns a reference so that add fills the group itself and not a copy. A number that no
    // group has, such as 2019, ends up in the last group.
    auto groupOf = [&](std::int64_t category) -> Group& {
        for (Group& g : groups)
            if (g.category == category) return g;
        return groups[std::size(groups) - 1];
    };
    const Value::Dictionary master = masterList(target, DefaultsKeys::babelPlugins);
    auto add = [&](const std::string& name, std::int64_t category, bool active) {
        if (!matches(name, search)) return;
        LintSettingRow row;
        row.name = name;
        row.active = active;
        row.description = stringIn(entryOf(master, name), "description", "No Description Available");
        groupOf(category).rows.push_back(std::move(row));
    };
    if (target.mode == 0) {
        if (target.settings)
            for (LPBabelPlugin* plugin : target.settings->babelPlugins()) {
                // A project's plug-in needs a name, a category and an entry in the master list to
                // be shown; an unknown one is skipped, not filed under "Other Plugins".
                if (!plugin->nameForUI() || !plugin->category() || !entryOf(master, *plugin->nameForUI())) continue;
                add(*plugin->nameForUI(), *plugin->category(), plugin->active().value_or(false));
            }
    } else if (target.defaults) {
        const std::optional<Value::Dictionary> chosen = target.defaults->dictionaryForKey(DefaultsKeys::babelPlugins);
        // No stored dictionary means no rows here, whereas the Terser and ESLint builders then go
        // on with the master list alone.
        if (!chosen) return {};
        for (const auto& [name, value] : master) {
            const Value::Dictionary* m = value.dictionaryPtr();
            const std::int64_t category = integerIn(m, "category", -1);
            // -1 can mean a missing category or a stored negative number. An entry without the key
            // is skipped; one that has the key is kept and, if the number fits no group, goes to
            // "Other Plugins".
            if (category < 0 && !(m && m->count("category"))) continue;
            const Value::Dictionary* own = entryOf(*chosen, name);
            add(name, category, boolIn(own ? own : m, "active"));
        }
    }
    std::vector<LintSettingRow> rows;
    for (Group& g : groups) {
        if (g.rows.empty()) continue;
        sortByName(g.rows);
        rows.push_back(groupRow("", g.title, ""));
        rows.insert(rows.end(), g.rows.begin(), g.rows.end());
    }
    return rows;
}

// In a project the first plug-in with this name, ignoring case, is switched; an unknown name
// changes nothing.
void storeBabelPlugin(const LintSettingsTarget& target, const std::string& name, bool active) {
    if (target.mode == 0) {
        if (!target.settings) return;
        for (LPBabelPlugin* plugin : target.settings->babelPlugins())
            if (sameName(plugin->nameForUI(), name)) {
                plugin->setActive(active);
                return;
            }
        return;
    }
    if (!target.defaults) return;
    std::optional<Value::Dictionary> all = target.defaults->dictionaryForKey(DefaultsKeys::babelPlugins);
    // Stops when there is no dictionary to extend: writing one with a single entry would put a
    // partial list in its place.
    if (!all) return;
    (*all)[name] = Value(Value::Dictionary{{"active", Value(active)}});
    // The saved entry holds just the state. babelPluginRows goes on taking category and
    // description from the master list.
    target.defaults->set(DefaultsKeys::babelPlugins, Value(std::move(*all)));
}

// Stored descriptions spell a line break as a backslash followed by the letter n. The four
// characters a, \, n, b become three: a, a line break, b.
std::string shownDescription(const std::string& stored) {
    std::string out;
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // The bounds test keeps a backslash at the very end from reading past the string; it is
        // copied as it is, like one before another letter.
        if (stored[i] == '\\' && i + 1 < stored.size() && stored[i + 1] == 'n') {
            out += '\n';
            // Steps over the n, which would otherwise be copied after the line break.
            ++i;
        } else {
            out += stored[i];
        }
    }
    return out;
}

}  // namespace pelorin
