#pragma once
// The key tables that drive the readers and writers of the configuration
// file: the scalar project settings with their storage kinds, every
// language-defaults dictionary with its options, and every file kind's
// per-file options with their short keys.
#include <cstdint>
#include <span>
#include <string_view>

#include "shared/LPConstants.h"

namespace pelorin {

// How a value is stored and which JSON values are accepted for it.
enum class SettingKind {
    Number,      // any JSON number, true and false included
    String,      // a string
    StringList,  // an array whose every element is a string
};

struct SettingKeySpec {
    const char* key;
    SettingKind kind;
};

// The scalar members of "projectSettings" (each one an attribute of the
// settings entity of the same name), in assignment order.
std::span<const SettingKeySpec> projectSettingsScalarKeys();

// The automatic-output members shared by every language-defaults dictionary,
// in reading order.
std::span<const SettingKeySpec> languageDefaultsBaseKeys();

struct LanguageDefaultsSpec {
    const char* entityName;  // "LPLanguageDefaultsLESS" ...
    const char* keyName;     // member of "projectSettings" and relation name
    std::span<const SettingKeySpec> options;  // the class's own, reading order
};

// The nineteen built-in languages, in the order they are read.
std::span<const LanguageDefaultsSpec> builtInLanguageDefaults();
// The user-defined language class ("fileExtension" is its last option).
const LanguageDefaultsSpec& userDefinedLanguageDefaults();
// The built-in language whose key name or entity name is given; nullptr when
// there is none.
const LanguageDefaultsSpec* languageDefaultsSpec(std::string_view keyOrEntityName);

// Where a per-file option takes its value from when the file's entry does
// not give it.
enum class FileOptionFallback {
    LanguageDefaults,  // the language defaults' attribute of the same name
    False,             // the flag false (optimisation state)
    InitialSize,       // kept when non-zero, else the entry's, else currentSize
};

struct FileOptionSpec {
    const char* attribute;  // attribute of the file and of its language defaults
    const char* shortKey;   // key in the file's entry under "files"
    SettingKind kind;       // Number or String
    FileOptionFallback fallback = FileOptionFallback::LanguageDefaults;
};

struct FileKindSpec {
    const char* entityName;        // "LPFileSCSS" ...
    LPFileType fileType;           // its bit
    const char* languageRelation;  // relation on the settings, "languageDefaultsSASS"
    bool usesUserDefinedLanguages; // other files: user-defined languages come first
    std::span<const FileOptionSpec> options;  // seeding order
};

// Every file class with options.
std::span<const FileKindSpec> fileKindSpecs();
// The file class of that entity name; nullptr for folders, items without
// options and unknown names.
const FileKindSpec* fileKindSpec(std::string_view entityName);

}  // namespace pelorin
