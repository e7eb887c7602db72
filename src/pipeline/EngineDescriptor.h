#pragma once
// The fixed facts about one kind of step: its name in the interface, the file
// kinds it takes, what it leaves behind and whether it is fused with like
// neighbours. Also the two file-kind masks the pipeline adds.
#include <optional>
#include <string>

#include "pipeline/FusionGroupID.h"
#include "pipeline/StepProduct.h"
#include "shared/LPConstants.h"

namespace pelorin {

// Every content kind that can run through a chain: Less (0x1) to PNG
// (0x8000), literate CoffeeScript, JSON, SVG, GIF and WebP. HTML and the
// configuration file are not in it.
inline constexpr LPFileType LPFileTypeMaskProcessableContent =
    LPFileTypeMaskStylesheet | LPFileTypeMaskScript | LPFileTypeHaml | LPFileTypePug | LPFileTypeSlim |
    LPFileTypeKit | LPFileTypeMarkdown | LPFileTypeOther | LPFileTypeJSON | LPFileTypeMaskImage |
    LPFileTypeSVG;
static_assert(fileTypeBits(LPFileTypeMaskProcessableContent) == 0xECFFFF);
// Every bit set: steps that take any kind of file.
inline constexpr LPFileType LPFileTypeMaskAnyContent = ~LPFileTypeNone;

struct EngineDescriptor {
    std::string displayName;
    LPFileType accepts = LPFileTypeMaskAnyContent;
    StepProduct produces;
    std::optional<FusionGroupID> fusionGroup;

    // True when a file of `type` has no bit outside `accepts`.
    bool canAccept(LPFileType type) const { return !hasAnyFileType(type, ~accepts); }

    friend bool operator==(const EngineDescriptor&, const EngineDescriptor&) = default;
};

}  // namespace pelorin
