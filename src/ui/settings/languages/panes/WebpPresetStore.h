#pragma once
// The WebP presets a settings page offers and edits: the built-in ones, and
// the custom ones of a project (its preset objects) or of new projects (the
// dictionaries of the user default "webpPresetsUserDefined"). Removing a
// custom preset of new projects makes the image languages' defaults that
// named it fall back to the default preset, as the model does for a
// project's.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelorin {

class LPProjectSettings;
class UserDefaults;

struct WebpPresetItem {
    std::string id;     // a built-in "lppnwebp-..." id or a custom preset's uuidString
    std::string title;  // what the menu shows
    bool lossless = false;
    bool custom = false;
};

namespace WebpPresetStore {

inline constexpr const char* defaultPreset = "lppnwebp-default";
inline constexpr const char* nonePreset = "lppnwebp-none";
inline constexpr const char* newProjectPresetsKey = "webpPresetsUserDefined";

// The preset menu: the built-in presets ("None" first when asked for), then
// the custom presets sorted by name. `settings` null: the presets of new
// projects, from `defaults`. For GIF images only the default and lossless
// built-in presets apply.
std::vector<WebpPresetItem> menuItems(const LPProjectSettings* settings, const UserDefaults& defaults,
                                      bool includeNone, bool forGIF);

// The custom presets of new projects, sorted by name: (id, name).
std::vector<std::pair<std::string, std::string>> newProjectPresets(const UserDefaults& defaults);
// Adds one from the shipped template, under a fresh id; returns the id.
std::string addNewProjectPreset(UserDefaults& defaults);
// Removes every preset with the id; the PNG, JPEG and GIF defaults'
// "webpOptimizationPresetUUID" and the WebP defaults'
// "optimizationPresetUUID" that named it become the default preset.
void removeNewProjectPreset(UserDefaults& defaults, const std::string& id);
// Renames the preset; an empty (or blank) name changes nothing and gives
// false.
bool renameNewProjectPreset(UserDefaults& defaults, const std::string& id, const std::string& name);

// kMin below kMax, at most 30 apart (kMax 0 keeps both 0).
std::pair<std::int64_t, std::int64_t> consistentKRange(std::int64_t kMin, std::int64_t kMax);

}  // namespace WebpPresetStore

}  // namespace pelorin
