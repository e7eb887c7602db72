/*
 * Resolves settings from plain dictionaries into lists of assignments. Each lookup rests on
 * settingAtLevel, which yields a value only when its kind fits; fallbackValue tries the levels in
 * order, and resolveSettings does so for a list of keys. Language defaults and file options build
 * on these and finish by replacing the retired WebP preset. No state is kept between calls.
 */
#include "model/SettingsFallback.h"

#include <algorithm>

namespace pelorin {

namespace {

// Earlier versions shipped "lppnwebp-none" as the preset of WebP files, which
// only PNG, JPEG and GIF files offer (no WebP copy); a WebP file re-encoded
// with it fell back to the default preset with a warning. Read as what it
// stood for.
void mapRetiredWebpPreset(std::string_view entityName, SettingAssignments& assignments) {
    // For other entities the same preset is a valid choice and must stay as it is.
    if (entityName != "LPFileWEBP" && entityName != "LPLanguageDefaultsWEBP") return;
    for (SettingAssignment& assignment : assignments) {
        if (assignment.key != "optimizationPresetUUID" || !assignment.value) continue;
        const std::string* text = assignment.value->stringPtr();
        if (text && *text == kRetiredWebpFilePreset)
            assignment.value = Value(std::string(kWebpFileDefaultPreset));
    }
}

}  // namespace

// Judges the type alone, never the size or content of a value.
bool hasSettingKind(const Value& value, SettingKind kind) {
    switch (kind) {
        case SettingKind::Number: return value.isNumber() || value.isBool();
        case SettingKind::String: return value.isString();
        case SettingKind::StringList: {
            const Value::Array* array = value.arrayPtr();
            // An empty array passes, so a stored empty list hides the lists of later levels.
            return array && std::all_of(array->begin(), array->end(),
                                        [](const Value& element) { return element.isString(); });
        }
    }
    return false;
}

// The result points into the level's dictionary and is good only while that entry exists
// unchanged.
const Value* settingAtLevel(const Value::Dictionary* level, std::string_view key, SettingKind kind) {
    if (!level) return nullptr;
    auto it = level->find(std::string(key));
    if (it == level->end() || !hasSettingKind(it->second, kind)) return nullptr;
    return &it->second;
}

// Returns a copy, independent of the levels. With "1" in the first level and 0 in the second, a
// Number setting gets 0, as the string is skipped and not converted.
std::optional<Value> fallbackValue(std::string_view key, SettingKind kind,
                                   std::initializer_list<const Value::Dictionary*> levels) {
    for (const Value::Dictionary* level : levels) {
        if (const Value* value = settingAtLevel(level, key, kind)) return *value;
    }
    return std::nullopt;
}

// A nullptr result can be passed on as a level or to another call of this function, since both
// accept one.
const Value::Dictionary* dictionaryMember(const Value::Dictionary* dictionary, std::string_view key) {
    if (!dictionary) return nullptr;
    auto it = dictionary->find(std::string(key));
    return it == dictionary->end() ? nullptr : it->second.dictionaryPtr();
}

// Yields one assignment for each key, in the order of the keys, including those without a value,
// so that the receiver clears them.
SettingAssignments resolveSettings(std::span<const SettingKeySpec> keys,
                                   const Value::Dictionary* project,
                                   const Value::Dictionary* userDefaults,
                                   const Value::Dictionary* canonical) {
    SettingAssignments assignments;
    assignments.reserve(keys.size());
    for (const SettingKeySpec& spec : keys) {
        assignments.push_back({spec.key, fallbackValue(spec.key, spec.kind, {project, userDefaults, canonical})});
    }
    return assignments;
}

SettingAssignments resolveLanguageDefaults(const LanguageDefaultsSpec& language,
                                           const Value::Dictionary* project,
                                           const Value::Dictionary* userDefaults,
                                           const Value::Dictionary* canonical) {
    SettingAssignments assignments =
        resolveSettings(languageDefaultsBaseKeys(), project, userDefaults, canonical);
    SettingAssignments own = resolveSettings(language.options, project, userDefaults, canonical);
    assignments.insert(assignments.end(), own.begin(), own.end());
    // Done after the chain, so the retired preset is replaced whichever level it came from.
    mapRetiredWebpPreset(language.entityName, assignments);
    return assignments;
}

Value::Dictionary representationOf(std::span<const SettingKeySpec> keys,
                                   const std::function<std::optional<Value>(const char* key)>& get) {
    Value::Dictionary dictionary;
    for (const SettingKeySpec& spec : keys) {
        std::optional<Value> value = get(spec.key);
        // Null is left out like no value; a dictionary read back later then falls through to the
        // next level for that key.
        if (value && !value->isNull()) dictionary[spec.key] = std::move(*value);
    }
    return dictionary;
}

namespace {

// Strings, lists and null count as zero, so they never pass for a known size.
bool isNonZeroNumber(const Value& value) {
    if (const bool* b = value.boolPtr()) return *b;
    if (const std::int64_t* i = value.integerPtr()) return *i != 0;
    if (const double* d = value.realPtr()) return *d != 0;
    return false;
}

}  // namespace

// Produces one assignment for each option of the kind, in the order of its options. The entry is
// read by short key, the assignment is written under the attribute's full name, and an entry value
// of the wrong kind counts as missing.
SettingAssignments seedFileOptions(const FileKindSpec& kind, const Value::Dictionary* entry,
                                   const std::function<std::optional<Value>(const char* attribute)>& languageValue,
                                   const std::function<std::optional<Value>(const char* attribute)>& fileValue) {
    // An empty entry behaves like no entry.
    if (entry && entry->empty()) entry = nullptr;
    SettingAssignments assignments;
    for (const FileOptionSpec& option : kind.options) {
        const Value* fromEntry = settingAtLevel(entry, option.shortKey, option.kind);
        std::optional<Value> value;
        switch (option.fallback) {
            case FileOptionFallback::LanguageDefaults:
                value = fromEntry ? std::optional<Value>(*fromEntry) : languageValue(option.attribute);
                break;
            case FileOptionFallback::False:
                // The language defaults are not asked: without a fitting entry value the flag is
                // switched off, even if the file has it on.
                value = fromEntry ? *fromEntry : Value(false);
                break;
            case FileOptionFallback::InitialSize: {
                // A non-zero initial size is never replaced.
                std::optional<Value> current = fileValue(option.attribute);
                // The file's own size comes first, then the entry's, then the current size. With
                // 90000 in the file and 70000 in the entry, 90000 stays.
                if (current && isNonZeroNumber(*current)) {
                    value = std::move(current);
                } else if (fromEntry && isNonZeroNumber(*fromEntry)) {
                    // An entry size of 0 is passed over, although it is of the right kind.
                    value = *fromEntry;
                } else {
                    value = fileValue("currentSize");
                }
                break;
            }
        }
        // The callbacks may hand back a null Value; it becomes nullopt so that clearing has a
        // single form.
        if (value && value->isNull()) value.reset();
        assignments.push_back({option.attribute, std::move(value)});
    }
    // Covers a preset taken from the language defaults as well as one from the entry.
    mapRetiredWebpPreset(kind.entityName, assignments);
    return assignments;
}

}  // namespace pelorin
