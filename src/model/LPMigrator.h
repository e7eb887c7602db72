#pragma once
// Conversion of the previous major version's project files ("config.pelorin")
// and preferences to this version's layout, and the upgrade of files
// written by older builds of this version (ConfigFileUpgrade).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "model/ProjectConfigFile.h"
#include "platform/Value.h"

namespace pelorin {

class UserDefaults;

class LPMigrator {
public:
    // A previous-version configuration dictionary in this version's layout
    // (long per-file keys to short ones, flat language keys to one
    // dictionary per language). The argument is not changed. Without
    // "projectSettings" the result has none either.
    static Value::Dictionary PN3SettingsFromPN2Settings(const Value::Dictionary& settings);

    // A previous-version dictionary converted, then upgraded from the build
    // it names. Converting comes first because the upgrade's steps read this
    // version's keys and dictionaries (a Sass output style, a script's
    // "minifyOutput"); upgrading the old layout first would leave those
    // values in their old meaning.
    static Value::Dictionary PN3SettingsFromPreviousVersionSettings(const Value::Dictionary& settings);

    // Flat per-language keys into one dictionary per language; the argument
    // is the working dictionary and the result.
    static Value::Dictionary& migrateLanguageDefaultsFromPN2ToPN3InDictionary(Value::Dictionary& dictionary);

    // The previous preferences' values to carry over.
    static Value::Dictionary PN3UserDefaultsFromPN2UserDefaults(const Value::Dictionary& preferences);

    // Once per user (flag "havePerformedPN2DefaultsMigration"): converts the
    // first readable preferences file among the candidates and merges it
    // into the user defaults (dictionaries entry by entry, arrays appended,
    // other values replaced), then sets the flag.
    static void migratePreviousPreferencesIfNeeded(UserDefaults& defaults,
                                                   const std::vector<std::filesystem::path>& candidates);
    // Where the previous version kept its preferences on this system.
    static std::vector<std::filesystem::path> previousPreferencesCandidates();
};

}  // namespace pelorin
