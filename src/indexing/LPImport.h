#pragma once
// One import statement path found by a scanner, before the import linker turns
// it into a link of the model.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/EntityEnums.h"
#include "shared/LPConstants.h"

namespace pelorin {

// How the statement pulls the linked file in (the same values as a link's type).
enum ImportLinkType : std::int64_t {
    ImportLinkTypePrepend = 0,
    ImportLinkTypeAppend = 1,
    ImportLinkTypeImport = 2,
};

// Tool libraries a project was found to use (the bits of the project's
// usesSpecialToolsMask); scanners only ever set bits.
using LPProjectUses = std::uint64_t;
inline constexpr LPProjectUses LPProjectUsesBourbon = static_cast<LPProjectUses>(ProjectUse::bourbon);
inline constexpr LPProjectUses LPProjectUsesBourbonNeat = static_cast<LPProjectUses>(ProjectUse::bourbonNeat);
inline constexpr LPProjectUses LPProjectUsesSusy = static_cast<LPProjectUses>(ProjectUse::susy);
inline constexpr LPProjectUses LPProjectUsesFoundation = static_cast<LPProjectUses>(ProjectUse::foundation);
inline constexpr LPProjectUses LPProjectUsesNib = static_cast<LPProjectUses>(ProjectUse::nib);
inline constexpr LPProjectUses LPProjectUsesJeet = static_cast<LPProjectUses>(ProjectUse::jeet);
inline constexpr LPProjectUses LPProjectUsesTailwindImport =
    static_cast<LPProjectUses>(ProjectUse::tailwindImport);
inline constexpr LPProjectUses LPProjectUsesTailwindDirective =
    static_cast<LPProjectUses>(ProjectUse::tailwindDirective);
inline constexpr LPProjectUses LPProjectUsesTailwindJIT = static_cast<LPProjectUses>(ProjectUse::tailwindJIT);

struct LPImport {
    LPImport() = default;
    LPImport(std::string baseFilePath, std::string rawStatementPath,
             std::optional<std::string> resolvedFullPath, LPFileType linkedFileType, std::int64_t linkType);

    std::string baseFilePath;
    std::string rawStatementPath;
    std::optional<std::string> resolvedFullPath;
    LPFileType linkedFileType = LPFileTypeNone;
    std::int64_t linkType = ImportLinkTypeImport;
    bool resolved = true;
    bool hasQuietKeyword = false;

    friend bool operator==(const LPImport&, const LPImport&) = default;
};

// What every scanner returns: the records in statement order, or nothing
// after a failure (which the linker treats like an empty list).
using LPImportList = std::optional<std::vector<LPImport>>;

}  // namespace pelorin
