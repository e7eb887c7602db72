#pragma once
// The rows of the Terser option table and the ESLint rule table, and how an
// edit of a row is stored: in a project's flag and rule objects, or in the
// user defaults that new projects start from. The options that exist, their
// groups, descriptions and documentation addresses come from the master list
// (the registered "uglifyFlags" and "esLintRules").
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

class LPProjectSettings;
class UserDefaults;

struct LintSettingRow {
    bool isGroup = false;
    // Group rows.
    std::string groupKey;
    std::string groupTitle;
    std::string groupDescription;
    // Setting rows.
    std::string name;
    std::string description;
    bool active = false;
    std::int64_t flagValue = -1;  // Terser: negative when the option takes no number
    bool hasOptions = false;      // ESLint: the rule takes an option text
    std::string optionString;
    std::string documentationURL;
};

// Where the rows' values are read from and edits written: a project's
// settings (mode 0) or the user defaults (mode 1).
struct LintSettingsTarget {
    int mode = 0;
    LPProjectSettings* settings = nullptr;
    UserDefaults* defaults = nullptr;
};

// The Terser table: "Compression Options" then "Output Options", each sorted
// by name and shown only when not empty; `search` keeps the names that hold
// it (case-insensitive). `generalValues`, when given, receives the general
// options' states by name.
std::vector<LintSettingRow> terserRows(const LintSettingsTarget& target, const std::string& search,
                                       std::map<std::string, bool>* generalValues = nullptr);
// Stores a Terser flag's state and number (general options: number -1).
void storeTerserFlag(const LintSettingsTarget& target, const std::string& name, bool active, std::int64_t value);

// The ESLint table: possible errors, suggestions, code styles; a single
// "No Results" group row when nothing matches.
std::vector<LintSettingRow> esLintRows(const LintSettingsTarget& target, const std::string& search);
void storeEsLintRule(const LintSettingsTarget& target, const std::string& name, bool active,
                     const std::string& optionString);

// The ESLint environments, bit by bit: check box name and environment.
struct EsLintEnvironment {
    const char* outlet;
    const char* name;
};
const std::vector<EsLintEnvironment>& esLintEnvironments();
std::int64_t esLintEnvironmentsMask(const LintSettingsTarget& target);
void storeEsLintEnvironment(const LintSettingsTarget& target, int bit, bool on);

// The Babel plug-in table: groups in their fixed order ("ES3 Plugins" ...
// "Other Plugins"), each sorted by name, shown only when not empty.
std::vector<LintSettingRow> babelPluginRows(const LintSettingsTarget& target, const std::string& search);
void storeBabelPlugin(const LintSettingsTarget& target, const std::string& name, bool active);

// A description as shown: each backslash-n pair becomes a line break.
std::string shownDescription(const std::string& stored);

}  // namespace pelorin
