#pragma once
// One import statement path found by a scanner, before the import linker turns
// it into a link of the model.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// How the statement pulls the linked file in (the same values as a link's type).
enum ImportLinkType : std::int64_t {
    ImportLinkTypePrepend = 0,
    ImportLinkTypeAppend = 1,
    ImportLinkTypeImport = 2,
};

// Tool libraries a project was found to use; scanners only ever set bits.
using LPProjectUses = std::uint64_t;
inline constexpr LPProjectUses LPProjectUsesBourbon = 0x2;
inline constexpr LPProjectUses LPProjectUsesBourbonNeat = 0x4;
inline constexpr LPProjectUses LPProjectUsesSusy = 0x8;
inline constexpr LPProjectUses LPProjectUsesFoundation = 0x10;
inline constexpr LPProjectUses LPProjectUsesNib = 0x20;
inline constexpr LPProjectUses LPProjectUsesJeet = 0x40;
inline constexpr LPProjectUses LPProjectUsesTailwindImport = 0x80;
inline constexpr LPProjectUses LPProjectUsesTailwindDirective = 0x100;
inline constexpr LPProjectUses LPProjectUsesTailwindJIT = 0x200;

struct LPImport {
    LPImport() = default;
    LPImport(std::string baseFilePath, std::string rawStatementPath,
             std::optional<std::string> resolvedFullPath, std::int64_t linkedFileType,
             std::int64_t linkType);

    std::string baseFilePath;
    std::string rawStatementPath;
    std::optional<std::string> resolvedFullPath;
    std::int64_t linkedFileType = 0;
    std::int64_t linkType = ImportLinkTypeImport;
    bool resolved = true;
    bool hasQuietKeyword = false;

    // "LPImport from baseFile '<name>' with rawImportPath '<raw>' resolved to
    // path '<path>' with link type: <n>"
    std::string description() const;

    friend bool operator==(const LPImport&, const LPImport&) = default;
};

// What every scanner returns: the records in statement order, or nothing
// after a failure (which the linker treats like an empty list).
using LPImportList = std::optional<std::vector<LPImport>>;

}  // namespace pelorin
