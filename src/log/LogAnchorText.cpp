/*
 * Gives a text row keyed access to its one string; names other than "text" go on to LogNode.
 */
#include "log/LogAnchorText.h"

namespace pelorin {

Value LogAnchorText::valueForKey(std::string_view key) const {
    if (key == "text") return Value(text_);
    return LogNode::valueForKey(key);
}

bool LogAnchorText::setValueForKey(std::string_view key, const Value& value) {
    if (key == "text") {
        if (auto s = value.toString()) {
            text_ = *s;
            return true;
        }
        // The old text stays as it was.
        return false;
    }
    return LogNode::setValueForKey(key, value);
}

}  // namespace pelorin
