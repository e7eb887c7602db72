/*
 * Holds an application message and exposes its three texts both as log rows and by key. Finalising
 * copies the message into a text child, so later changes to the message do not reach that row.
 * Keys that are not its own go to LogAnchorEntry.
 */
#include "log/AppMessageEntry.h"

#include "log/LogAnchorText.h"
#include "log/LogText.h"

namespace pelorin {

AppMessageEntry::AppMessageEntry(std::string title, std::string message, std::string projectName)
    : title_(std::move(title)), message_(std::move(message)), projectName_(std::move(projectName)) {}

std::shared_ptr<AppMessageEntry> AppMessageEntry::resultWithTitle(std::string title, std::string message,
                                                                  std::string projectName) {
    return makeLogNode<AppMessageEntry>(std::move(title), std::move(message), std::move(projectName));
}

void AppMessageEntry::finalizeForDisplayInUI() {
    // Only the row gets the cut text; message_ keeps the whole, which the "message" key returns.
    addChild(LogAnchorText::create(LogText::bounded(message_)));
}

Value AppMessageEntry::valueForKey(std::string_view key) const {
    if (key == "title") return Value(title_);
    if (key == "message") return Value(message_);
    if (key == "projectName") return Value(projectName_);
    return LogAnchorEntry::valueForKey(key);
}

bool AppMessageEntry::setValueForKey(std::string_view key, const Value& value) {
    // Picks the target first so that the three keys share one conversion. A null pointer means the
    // key is not one of these and the base class decides.
    std::string* field = nullptr;
    if (key == "title") field = &title_;
    else if (key == "message") field = &message_;
    else if (key == "projectName") field = &projectName_;
    if (!field) return LogAnchorEntry::setValueForKey(key, value);
    auto text = value.toString();
    // Refused before the assignment, so a value that gives no string leaves the old text in place.
    if (!text) return false;
    *field = *text;
    return true;
}

}  // namespace pelorin
