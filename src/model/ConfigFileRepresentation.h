#pragma once
// The configuration-file dictionaries of the model's entities, and filling
// entities back from them. Each function works on store objects through
// their attribute and relationship names, so it serves every subclass the
// object model declares (a file of any kind, any language's defaults).
//
// Writers leave out every attribute that holds no value and never compare a
// value with a default. Readers assign every attribute they own on every
// call: a value of the attribute's kind from the first dictionary of the
// fallback chain that has one, else no value.
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/Value.h"

namespace pelorin {

class ManagedObject;

// The address that ends the warning text of "AAInfo".
inline constexpr const char* kProductWebAddress = "https://mirrowdale.com/pelorin";
// The warning text of "AAInfo", the address included.
std::string configFileWarningText();

// --- The project: the whole file ------------------------------------------

// The top-level dictionary of the project's configuration file: "AAInfo",
// "settingsFileVersion", "creatorBuild", "projectAttributes",
// "projectSettings" (when the project has settings), "hooks", "buildSteps",
// "files" and "manualImportLinks".
Value::Dictionary projectConfigFileRepresentation(const ManagedObject& project);

// The same without "files" and "manualImportLinks": the part that does not
// grow with the number of items.
Value::Dictionary projectConfigFileHeadRepresentation(const ManagedObject& project);

// The key of an item's entry under "files" (its abbreviated input path), or
// nothing when the item has no entry. Depends on the item's own attributes
// only.
std::optional<std::string> configFileEntryKey(const ManagedObject& item);

// The members of "projectAttributes".
Value::Dictionary projectAttributesRepresentation(const ManagedObject& project);

// --- Items -------------------------------------------------------------------

// An item's entry under "files": "ft", "oAP", "oA", "oF", then the options
// of the file's kind under their short keys.
Value::Dictionary filesystemItemConfigFileRepresentation(const ManagedObject& item);
// The same entry as text: what ConfigFileWriter::memberText gives for it,
// written without building the dictionary.
std::string filesystemItemConfigFileEntryText(const ManagedObject& item, int level);

// Seeds a file's options from its entry (short keys) and, option by option,
// from its language defaults. Items without options are left alone. When
// the file's project, settings or language defaults are missing, one line
// naming the missing relation goes to `errors` and nothing changes.
void applyTypeSpecificSettings(ManagedObject& file, const Value::Dictionary* entry,
                               std::ostream* errors = nullptr);

// Whether the item is of a kind that can have user-made import links.
bool isManualImportLinkable(const ManagedObject& item);

// The user-made import links of a JavaScript, TypeScript or CoffeeScript
// file, or nothing when it has none (or is of another kind).
std::optional<Value::Array> configFileRepresentationOfManualImportLinks(const ManagedObject& file);

// --- Project settings ---------------------------------------------------------

// Fills the settings object and the objects it owns (PurgeCSS settings, the
// nineteen language defaults, the user-defined languages, Terser flags,
// Babel plug-ins, ESLint rules and WebP presets) from the project's whole
// configuration dictionary (or none), the user's new-project defaults and
// the canonical dictionary. Missing owned objects are inserted into the
// settings object's context; objects the lists no longer name are deleted.
void populateProjectSettings(ManagedObject& settings, const Value::Dictionary* configuration,
                             const Value::Dictionary& userDefaults, const Value::Dictionary& canonical);

// The "projectSettings" dictionary.
Value::Dictionary projectSettingsConfigFileRepresentation(const ManagedObject& settings);

// One language-defaults object (any built-in language or a user-defined
// one): its dictionary from the file (or none), from the user defaults (or
// none) and from the canonical dictionary.
void populateLanguageDefaults(ManagedObject& language, const Value::Dictionary* project,
                              const Value::Dictionary* userDefaults, const Value::Dictionary& canonical);
Value::Dictionary languageDefaultsConfigFileRepresentation(const ManagedObject& language);

// The PurgeCSS settings object.
void populatePurgeCSSSettings(ManagedObject& purge, const Value::Dictionary* project,
                              const Value::Dictionary* userDefaults, const Value::Dictionary& canonical);
Value::Dictionary purgeCSSSettingsConfigFileRepresentation(const ManagedObject& purge);

// One WebP preset: every attribute but its identifier, under its own name.
void populateWebpPreset(ManagedObject& preset, const Value::Dictionary* project,
                        const Value::Dictionary* userDefaults, const Value::Dictionary& canonical);
Value::Dictionary webpPresetConfigFileRepresentation(const ManagedObject& preset);

// --- Hooks and build steps ---------------------------------------------------

Value::Dictionary hookConfigFileRepresentation(const ManagedObject& hook);
Value::Dictionary buildStepConfigFileRepresentation(const ManagedObject& step);

}  // namespace pelorin
