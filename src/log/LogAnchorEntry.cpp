/*
 * Supplies what the log's root entries share: a creation time, the text of their leading row, and
 * access by key to severity, notification texts, timestamp and entry number. Writes go through the
 * setters, so a subclass's own rules hold for them too. Keys not handled here pass to LogNode.
 */
#include "log/LogAnchorEntry.h"

#include "log/LogAnchorText.h"
#include "platform/Dates.h"

namespace pelorin {

// The time is that of construction, not of finalising.
LogAnchorEntry::LogAnchorEntry() : timestamp_(dateNow()) {}

LogAnchorEntry::~LogAnchorEntry() = default;

// Looks at the first child only. A text row further back is not found, and the result is then
// nullopt, as it is for an entry without children.
std::optional<std::string> LogAnchorEntry::associatedAnchorText() const {
    const auto& kids = children();
    if (kids.empty()) return std::nullopt;
    if (auto text = std::dynamic_pointer_cast<LogAnchorText>(kids.front())) return text->text();
    return std::nullopt;
}

namespace {

// Unset text becomes a null value, which keeps it distinct from an empty string.
Value optionalStringValue(const std::optional<std::string>& text) {
    return text ? Value(*text) : Value();
}

// A string sets the text, null clears it; other kinds are refused.
bool readOptionalString(const Value& value, std::optional<std::string>& out) {
    if (value.isNull()) {
        out.reset();
        return true;
    }
    if (auto s = value.toString()) {
        out = *s;
        return true;
    }
    return false;
}

}  // namespace

Value LogAnchorEntry::valueForKey(std::string_view key) const {
    if (key == "resultType") return Value(static_cast<std::int64_t>(toInt(resultType())));
    if (key == "uiNotificationTitle") return optionalStringValue(uiNotificationTitle());
    if (key == "uiNotificationMessage") return optionalStringValue(uiNotificationMessage());
    if (key == "timestamp") return Value(timestamp());
    if (key == "logEntryNumber") return Value(logEntryNumber());
    return LogNode::valueForKey(key);
}

bool LogAnchorEntry::setValueForKey(std::string_view key, const Value& value) {
    if (key == "resultType") {
        auto number = value.toInteger();
        if (!number) return false;
        // Virtual call: in an ActionResultEntry a lower severity is ignored, and true is still
        // returned because the value was a valid number. Numbers outside the scale are passed on
        // too.
        setResultType(resultTypeFromInt(*number));
        return true;
    }
    if (key == "uiNotificationTitle" || key == "uiNotificationMessage") {
        // Read into a local first, so a refused value leaves the stored text untouched.
        std::optional<std::string> text;
        if (!readOptionalString(value, text)) return false;
        if (key == "uiNotificationTitle") {
            setUiNotificationTitle(std::move(text));
        } else {
            setUiNotificationMessage(std::move(text));
        }
        return true;
    }
    // "timestamp" and "logEntryNumber" also arrive here: this class reads them by key but does not
    // set them.
    return LogNode::setValueForKey(key, value);
}

}  // namespace pelorin
