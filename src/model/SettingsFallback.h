#pragma once
// The fallback chain of every setting: a value is taken from the first level
// (the project's configuration dictionary, the user's new-project defaults,
// the shipped canonical dictionary) that holds the key with a value of the
// setting's kind. A value of another kind counts as absent at its level; when
// no level holds one, the setting is cleared. Nothing is converted, clamped
// or range-checked. These functions work on plain dictionaries; the entity
// code assigns their results to attributes.
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigFileKeyTables.h"
#include "platform/Value.h"

namespace pelorin {

// The preset a WebP file and the WebP language defaults start with, and the
// one earlier versions shipped for them, which is read as it.
inline constexpr const char* kWebpFileDefaultPreset = "lppnwebp-default";
inline constexpr const char* kRetiredWebpFilePreset = "lppnwebp-none";

// One attribute's new value: nullopt clears it.
struct SettingAssignment {
    std::string key;
    std::optional<Value> value;
    friend bool operator==(const SettingAssignment&, const SettingAssignment&) = default;
};
using SettingAssignments = std::vector<SettingAssignment>;

// Whether a value is of the kind: a number (true and false included), a
// string, or an array whose every element is a string.
bool hasSettingKind(const Value& value, SettingKind kind);

// The level's value under the key when it is of the kind; nullptr otherwise
// (also for a missing level).
const Value* settingAtLevel(const Value::Dictionary* level, std::string_view key, SettingKind kind);

// The first level's value of the kind, or nullopt.
std::optional<Value> fallbackValue(std::string_view key, SettingKind kind,
                                   std::initializer_list<const Value::Dictionary*> levels);

// The member under the key when it is a dictionary; nullptr otherwise.
const Value::Dictionary* dictionaryMember(const Value::Dictionary* dictionary, std::string_view key);

// Every key of the list through the chain of the three levels.
SettingAssignments resolveSettings(std::span<const SettingKeySpec> keys,
                                   const Value::Dictionary* project,
                                   const Value::Dictionary* userDefaults,
                                   const Value::Dictionary* canonical);

// A language-defaults object's attributes: the six automatic-output ones,
// then the language's own options, each through the chain.
SettingAssignments resolveLanguageDefaults(const LanguageDefaultsSpec& language,
                                           const Value::Dictionary* project,
                                           const Value::Dictionary* userDefaults,
                                           const Value::Dictionary* canonical);

// The dictionary of the keys whose getter yields a value (nothing is
// compared with a default; an empty string or list is a value).
Value::Dictionary representationOf(std::span<const SettingKeySpec> keys,
                                   const std::function<std::optional<Value>(const char* key)>& get);

// Seeding a file's options from its entry under "files" (short keys) and
// its language defaults. `languageValue` gives the language defaults' value
// of an attribute (for other files: the matching user-defined language's
// value first); `fileValue` gives the file's own current value (read for the
// initial size and the current size of images).
SettingAssignments seedFileOptions(const FileKindSpec& kind, const Value::Dictionary* entry,
                                   const std::function<std::optional<Value>(const char* attribute)>& languageValue,
                                   const std::function<std::optional<Value>(const char* attribute)>& fileValue);

}  // namespace pelorin
