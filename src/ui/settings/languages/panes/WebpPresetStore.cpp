/*
 * Keeps the custom WebP presets of new projects in one array of the user defaults and puts
 * together the preset menu for projects and new projects alike. Each change reads the whole array,
 * edits the copy and writes it back, so nothing is stored until the final set. Entries are
 * identified by their "uuidString"; those without a string there are neither listed nor matched.
 * Removing a preset also repairs the image languages' defaults that refer to it.
 */
#include "ui/settings/languages/panes/WebpPresetStore.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "model/Entities.h"
#include "model/SettingsSyncer.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"

namespace pelorin::WebpPresetStore {

namespace {

struct BuiltIn {
    const char* id;
    const char* title;
    bool lossless;
};
// The menu shows the presets in this order. The ids of the first two are repeated in the GIF
// filter of menuItems, and the first must equal defaultPreset.
constexpr BuiltIn kBuiltIns[] = {
    {"lppnwebp-default", "Default", false}, {"lppnwebp-lossless", "Lossless", true},
    {"lppnwebp-photo", "Photo", false},     {"lppnwebp-picture", "Picture", false},
    {"lppnwebp-drawing", "Drawing", false}, {"lppnwebp-icon", "Icon", false},
    {"lppnwebp-text", "Text", false},
};

// For "  Hi " the first kept character is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters
// remain. Text made of blanks alone gives an empty string, and the early return keeps npos out of
// that sum.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Returns an array of the caller's own, empty when the key is absent, so a first preset needs no
// special case.
Value::Array storedPresets(const UserDefaults& defaults) {
    return defaults.arrayForKey(newProjectPresetsKey).value_or(Value::Array{});
}

}  // namespace

// A missing name, or one that is not a string, is returned as an empty string for the caller to
// replace, and such presets sort first. Names compare byte by byte, and equal ones keep their
// stored order.
std::vector<std::pair<std::string, std::string>> newProjectPresets(const UserDefaults& defaults) {
    std::vector<std::pair<std::string, std::string>> presets;
    for (const Value& entry : storedPresets(defaults)) {
        const Value* id = entry.find("uuidString");
        if (!id || !id->isString()) continue;
        const Value* name = entry.find("name");
        presets.emplace_back(*id->stringPtr(), name && name->isString() ? *name->stringPtr() : std::string());
    }
    std::stable_sort(presets.begin(), presets.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return presets;
}

std::vector<WebpPresetItem> menuItems(const LPProjectSettings* settings, const UserDefaults& defaults,
                                      bool includeNone, bool forGIF) {
    std::vector<WebpPresetItem> items;
    if (includeNone) items.push_back({nonePreset, "Do Not Create a WebP Image", false, false});
    for (const BuiltIn& b : kBuiltIns) {
        // As a string_view the id is compared by its characters; comparing the plain pointers with
        // != would compare addresses.
        const std::string_view id = b.id;
        if (forGIF && id != "lppnwebp-default" && id != "lppnwebp-lossless") continue;
        items.push_back({b.id, b.title, b.lossless, false});
    }
    // Collected apart from the built-in presets, so that the sort below leaves those in their
    // fixed order. The GIF filter does not apply to custom presets.
    std::vector<WebpPresetItem> custom;
    if (settings) {
        for (LPWebpPreset* preset : settings->webpPresets()) {
            if (!preset->uuidString()) continue;
            custom.push_back({*preset->uuidString(), preset->name().value_or("Unknown Preset"),
                              preset->lossless().value_or(false), true});
        }
    } else {
        for (const Value& entry : storedPresets(defaults)) {
            const Value* id = entry.find("uuidString");
            if (!id || !id->isString()) continue;
            const Value* name = entry.find("name");
            const Value* lossless = entry.find("lossless");
            custom.push_back({*id->stringPtr(), name && name->isString() ? *name->stringPtr() : "Unknown Preset",
                              lossless && lossless->toBool().value_or(false), true});
        }
    }
    // The placeholder titles are already in place, so unnamed presets sort under "Unknown Preset"
    // here, not first as in newProjectPresets.
    std::stable_sort(custom.begin(), custom.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    items.insert(items.end(), custom.begin(), custom.end());
    return items;
}

// Without a template in the canonical defaults, the new preset holds just its id and name.
std::string addNewProjectPreset(UserDefaults& defaults) {
    Value::Dictionary preset;
    const Value::Dictionary& canonical = SettingsSyncer::canonicalDefaults();
    if (auto it = canonical.find("webpPresetCanonicalTemplate"); it != canonical.end() && it->second.dictionaryPtr())
        preset = *it->second.dictionaryPtr();
    std::string id = makeUuidString();
    // Replaces any id the template brings along, so that presets made from it stay distinct.
    preset["uuidString"] = Value(id);
    if (!preset.count("name")) preset["name"] = Value(std::string("New Custom Preset"));
    Value::Array all = storedPresets(defaults);
    all.emplace_back(std::move(preset));
    defaults.set(newProjectPresetsKey, Value(std::move(all)));
    return id;
}

// Compares ids exactly, with regard to case, and writes the array back even when nothing matched.
// The second half then replaces references to the removed id, which would otherwise name a preset
// that no longer exists.
void removeNewProjectPreset(UserDefaults& defaults, const std::string& id) {
    Value::Array all = storedPresets(defaults);
    std::erase_if(all, [&](const Value& entry) {
        const Value* e = entry.find("uuidString");
        return e && e->isString() && *e->stringPtr() == id;
    });
    defaults.set(newProjectPresetsKey, Value(std::move(all)));
    // The WebP defaults keep their preset under a different key from the other three.
    const std::pair<const char*, const char*> languages[] = {{"languageDefaultsPNG", "webpOptimizationPresetUUID"},
                                                             {"languageDefaultsJPG", "webpOptimizationPresetUUID"},
                                                             {"languageDefaultsGIF", "webpOptimizationPresetUUID"},
                                                             {"languageDefaultsWEBP", "optimizationPresetUUID"}};
    for (const auto& [language, key] : languages) {
        std::optional<Value::Dictionary> d = defaults.dictionaryForKey(language);
        if (!d) continue;
        auto it = d->find(key);
        // Defaults that name another preset, or none, are not written.
        if (it == d->end() || it->second.toString() != std::optional<std::string>(id)) continue;
        it->second = Value(std::string(defaultPreset));
        defaults.set(language, Value(std::move(*d)));
    }
}

// The result is false for a blank name or an unknown id, and otherwise what the defaults report
// for the write. The first entry with the id is the one renamed.
bool renameNewProjectPreset(UserDefaults& defaults, const std::string& id, const std::string& name) {
    const std::string text = trimmed(name);
    if (text.empty()) return false;
    Value::Array all = storedPresets(defaults);
    for (Value& entry : all) {
        const Value* e = entry.find("uuidString");
        if (!e || !e->isString() || *e->stringPtr() != id) continue;
        (*entry.dictionaryPtr())["name"] = Value(text);
        return defaults.set(newProjectPresetsKey, Value(std::move(all)));
    }
    return false;
}

// A maximum of 0 wins over the minimum: (5, 0) becomes (0, 0). Otherwise the minimum wins and the
// maximum moves: (5, 3) becomes (5, 6).
std::pair<std::int64_t, std::int64_t> consistentKRange(std::int64_t kMin, std::int64_t kMax) {
    if (kMin >= kMax) {
        if (kMax == 0)
            kMin = 0;
        else
            kMax = kMin + 1;
    }
    // A distance of 30 is kept, so (3, 33) stays, while (0, 60) becomes (0, 30).
    if (kMax - kMin >= 31) kMax = kMin + 30;
    return {kMin, kMax};
}

}  // namespace pelorin::WebpPresetStore
