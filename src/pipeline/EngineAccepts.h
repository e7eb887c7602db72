#pragma once
// Which live files an engine takes (a column of EngineTable.inc): any file,
// the files of one entity kind, or those whose class has a capability; and
// the text that refuses the others.
#include <string>
#include <string_view>

#include "model/FileCapabilities.h"

namespace pelorin {

class LPFile;

struct EngineAccepts {
    enum class By { anyFile, kind, capability };

    By by = By::anyFile;
    const char* entityName = nullptr;                    // by kind
    FileCapability fileCapability = FileCapability::SassFile;  // by capability

    static constexpr EngineAccepts anyFile() { return {}; }
    static constexpr EngineAccepts kind(const char* entityName) { return {By::kind, entityName}; }
    static constexpr EngineAccepts capability(FileCapability fileCapability) {
        return {By::capability, nullptr, fileCapability};
    }

    bool accepts(const LPFile& file) const;

    // "This file could not be <verb> because it <otherwise>. Refresh the
    // Project and try again."; with an empty verb, `otherwise` alone.
    static std::string refusal(std::string_view verb, std::string_view otherwise);
};

}  // namespace pelorin
