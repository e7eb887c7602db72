#pragma once
// The languages and file kinds as rows of the language table, for the
// tables of the store, the configuration file, the agent and the window
// that are made from it.
#include <optional>
#include <span>
#include <string_view>

#include "shared/LPConstants.h"

namespace pelorin {

// A language with defaults, in the order of the table.
enum class LanguageID {
#define PELORIN_LANGUAGE(Id, ...) Id,
#include "shared/LanguageTable.inc"
};

namespace language_table {
// The Language column of the file kinds: a language, or None.
inline constexpr std::optional<LanguageID> None = std::nullopt;
#define PELORIN_LANGUAGE(Id, ...) inline constexpr std::optional<LanguageID> Id = LanguageID::Id;
#include "shared/LanguageTable.inc"
}  // namespace language_table

// Every kind whose Language column is `language`.
constexpr LPFileType fileTypesOfLanguage(LanguageID language) {
    LPFileType mask{};
#define PELORIN_FILE_TYPE(Name, bit, entity, display, category, Language, scanner) \
    if (language_table::Language == language) mask = mask | fileTypeFromBits(bit);
#include "shared/LanguageTable.inc"
    return mask;
}

struct LanguageRow {
    LanguageID id;
    const char* defaultsEntity;    // "LPLanguageDefaultsSASS"
    const char* defaultsKey;       // "languageDefaultsSASS": relation and configuration key
    const char* paneCode;          // "SASS"; nullptr when it has no pane
    const char* agentCode;         // "sass"
    const char* name;              // "Sass"
    const char* processingTerm;    // "Compile", "Process", "Optimize"; nullptr without a pane
    const char* documentationURL;  // nullptr without a pane
    LPFileType fileTypes;          // the kinds it applies to
};

inline constexpr LanguageRow kLanguageRows[] = {
#define PELORIN_LANGUAGE(Id, entity, key, pane, agent, name, term, url, filesOf)                            \
    {LanguageID::Id, "LPLanguageDefaults" entity, "languageDefaults" key, pane, agent, name, term, url, \
     fileTypesOfLanguage(LanguageID::filesOf)},
#include "shared/LanguageTable.inc"
};

// Every language, in the order of the table (the built-in ones in the order
// the configuration file writes them, the user-defined languages last).
constexpr std::span<const LanguageRow> languageRows() { return kLanguageRows; }
constexpr const LanguageRow& languageRow(LanguageID id) { return kLanguageRows[static_cast<int>(id)]; }

// How a kind's files are read for the files they import.
enum class ImportScannerID {
    none,  // they import nothing that is followed
    less,
    sass,
    scss,
    stylus,
    css,
    coffeeScript,
    javaScript,
    typeScript,
    pug,  // also the older extension "jade"
    slim,
    kit,
    markdown,
};

struct FileTypeRow {
    LPFileType type;
    const char* entityName;   // the file class; nullptr for kinds without one
    const char* displayName;  // nullptr: "Unknown"
    LPFileTypeCategory category;
    std::optional<LanguageID> language;
    ImportScannerID scanner;
};

inline constexpr FileTypeRow kFileTypeRows[] = {
#define PELORIN_FILE_TYPE(Name, bit, entity, display, category, Language, scanner)                     \
    {LPFileType##Name,        entity, display, LPFileTypeCategory##category, language_table::Language, \
     ImportScannerID::scanner},
#include "shared/LanguageTable.inc"
};

// Every kind whose files are read for their imports.
constexpr LPFileType fileTypesWithImportScanner() {
    LPFileType mask{};
    for (const FileTypeRow& row : kFileTypeRows)
        if (row.scanner != ImportScannerID::none) mask = mask | row.type;
    return mask;
}
static_assert(fileTypesWithImportScanner() == LPFileTypeMaskManagedImports,
              "the kinds with an import scanner are those whose imports are managed");

// Every kind, in the order of its bits.
constexpr std::span<const FileTypeRow> fileTypeRows() { return kFileTypeRows; }
// The row of exactly one listed kind; nullptr for anything else.
constexpr const FileTypeRow* fileTypeRow(LPFileType type) {
    for (const FileTypeRow& row : kFileTypeRows)
        if (row.type == type) return &row;
    return nullptr;
}

}  // namespace pelorin
