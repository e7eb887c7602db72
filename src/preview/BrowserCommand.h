#pragma once
// One command pushed to the pages connected to the refresh server: a JSON
// object whose key "c" holds the command code and whose other keys hold the
// payload. The page script (resources/engines/server/pnrp.js) is the other
// end of this format.
#include "preview/BrowserRefreshType.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace pelorin {

struct BrowserCommand {
    using Payload = std::variant<std::string, std::int32_t>;

    std::string commandCode;
    std::optional<std::map<std::string, Payload>> payloads;

    // The refresh of the type; a path, when given, travels as "rtrppa".
    BrowserCommand(BrowserRefreshType type, std::optional<std::string> rootResetPath = std::nullopt);
    BrowserCommand(std::string code, std::optional<std::map<std::string, Payload>> payloads = std::nullopt);

    static BrowserCommand heartbeat();                                          // "pnhb"
    static BrowserCommand browserSyncEventsChange(std::int32_t newEventsMask);  // "sUP" with "pnSEF"

    // Compact JSON, "/" written as "\/"; the command code wins over a payload
    // key "c". Throws std::invalid_argument when a text is not UTF-8.
    std::string jsonData() const;

    friend bool operator==(const BrowserCommand&, const BrowserCommand&) = default;
};

}  // namespace pelorin
