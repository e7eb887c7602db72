/*
 * Decides by one of three rules whether an engine takes a live file, and words the refusal.
 */
#include "pipeline/EngineAccepts.h"

#include "model/Entities.h"

namespace pelorin {

bool EngineAccepts::accepts(const LPFile& file) const {
    switch (by) {
        case By::anyFile:
            return true;
        case By::kind:
            return file.isKindOf(entityName);
        case By::capability:
            return hasCapability(file, fileCapability);
    }
    // Reached only when `by` holds a value outside the three enumerators; the file is then
    // refused.
    return false;
}

std::string EngineAccepts::refusal(std::string_view verb, std::string_view otherwise) {
    if (verb.empty()) return std::string(otherwise);
    std::string text = "This file could not be ";
    text.append(verb).append(" because it ").append(otherwise);
    text.append(". Refresh the Project and try again.");
    return text;
}

}  // namespace pelorin
