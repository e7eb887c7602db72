/*
 * Holds the facts about one checked file and opens them to access by key. The presentation flag
 * and the node's expanded state are coupled, so both the setter and the keyed write go through
 * setShouldPresentErrors.
 */
#include "log/SyntaxFileSummaryEntry.h"

namespace pelorin {

SyntaxFileSummaryEntry::SyntaxFileSummaryEntry(std::string fullFilePath)
    : fullFilePath_(std::move(fullFilePath)) {}

// Trailing slashes are dropped before the last component is taken: "/p/js/" gives "js", "a.js" is
// returned whole, and "/" stays "/" because the loop keeps at least one character.
std::string SyntaxFileSummaryEntry::filename() const {
    std::string_view path = fullFilePath_;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

void SyntaxFileSummaryEntry::setShouldPresentErrors(bool present) {
    shouldPresentErrors_ = present;
    setExpanded(present);
}

Value SyntaxFileSummaryEntry::valueForKey(std::string_view key) const {
    if (key == "fullFilePath") return Value(fullFilePath_);
    if (key == "filename") return Value(filename());
    if (key == "numberOfLines") return Value(numberOfLines_);
    if (key == "shouldPresentErrors") return Value(shouldPresentErrors_);
    if (key == "checkerStartedOverOnThisFile") return Value(checkerStartedOverOnThisFile_);
    return LogNode::valueForKey(key);
}

// The path and the filename derived from it are readable by key but not handled here, so writes to
// them go to LogNode.
bool SyntaxFileSummaryEntry::setValueForKey(std::string_view key, const Value& value) {
    if (key == "numberOfLines") {
        auto n = value.toInteger();
        if (!n) return false;
        numberOfLines_ = *n;
        return true;
    }
    if (key == "shouldPresentErrors" || key == "checkerStartedOverOnThisFile") {
        auto b = value.toBool();
        if (!b) return false;
        if (key == "shouldPresentErrors") setShouldPresentErrors(*b);
        else checkerStartedOverOnThisFile_ = *b;
        return true;
    }
    return LogNode::setValueForKey(key, value);
}

}  // namespace pelorin
