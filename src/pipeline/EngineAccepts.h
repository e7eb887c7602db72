#pragma once
// Which live files an engine takes (a column of EngineTable.inc): any file,
// the files of one entity kind, or those whose class adopts a protocol; and
// the text that refuses the others.
#include <string>
#include <string_view>

#include "model/FileProtocols.h"

namespace pelorin {

class LPFile;

struct EngineAccepts {
    enum class By { anyFile, kind, protocol };

    By by = By::anyFile;
    const char* entityName = nullptr;                    // by kind
    FileProtocol fileProtocol = FileProtocol::SassFile;  // by protocol

    static constexpr EngineAccepts anyFile() { return {}; }
    static constexpr EngineAccepts kind(const char* entityName) { return {By::kind, entityName}; }
    static constexpr EngineAccepts protocol(FileProtocol fileProtocol) {
        return {By::protocol, nullptr, fileProtocol};
    }

    bool accepts(const LPFile& file) const;

    // "This file could not be <verb> because it <otherwise>. Refresh the
    // Project and try again."; with an empty verb, `otherwise` alone.
    static std::string refusal(std::string_view verb, std::string_view otherwise);
};

}  // namespace pelorin
