/*
 * Builds browser commands, each a short code with optional named payloads, and writes them as one
 * flat JSON object. The code goes under "c" beside the payload entries, so
 * browserSyncEventsChange(5) yields "c": "sUP" and "pnSEF": 5.
 */
#include "preview/BrowserCommand.h"

#include "platform/Json.h"
#include "platform/Utf8.h"
#include "platform/Value.h"

namespace pelorin {

BrowserCommand::BrowserCommand(BrowserRefreshType type, std::optional<std::string> rootResetPath)
    : commandCode(rawValue(type)) {
    // Without a path `payloads` stays unset, and the JSON holds the code alone.
    if (rootResetPath) payloads = std::map<std::string, Payload>{{"rtrppa", std::move(*rootResetPath)}};
}

BrowserCommand::BrowserCommand(std::string code, std::optional<std::map<std::string, Payload>> payloads)
    : commandCode(std::move(code)), payloads(std::move(payloads)) {}

BrowserCommand BrowserCommand::heartbeat() { return BrowserCommand("pnhb"); }

BrowserCommand BrowserCommand::browserSyncEventsChange(std::int32_t newEventsMask) {
    return BrowserCommand("sUP", std::map<std::string, Payload>{{"pnSEF", newEventsMask}});
}


std::string BrowserCommand::jsonData() const {
    // Keys, text values and the code all pass through here; invalid UTF-8 throws
    // std::invalid_argument before any JSON is written.
    auto checked = [](const std::string& text) -> const std::string& {
        if (!isValidUtf8(text)) throw std::invalid_argument("a browser command holds text that is not UTF-8");
        return text;
    };
    Value::Dictionary object;
    if (payloads)
        for (const auto& [key, payload] : *payloads) {
            if (const auto* text = std::get_if<std::string>(&payload))
                object[checked(key)] = checked(*text);
            else
                object[checked(key)] = static_cast<long long>(std::get<std::int32_t>(payload));
        }
    // Set after the payloads, so a payload keyed "c" can't replace the code.
    object["c"] = checked(commandCode);
    JsonWriteOptions options;
    options.escapeSlashes = true;
    return writeJson(Value(std::move(object)), options);
}

}  // namespace pelorin
