/*
 * Maps a fusion group to its text and back; any text other than "postCSS" gives no group, not a
 * default.
 */
#include "pipeline/FusionGroupID.h"

namespace pelorin {

std::optional<FusionGroupID> fusionGroupFromRawValue(std::string_view raw) {
    if (raw == "postCSS") return FusionGroupID::postCSS;
    return std::nullopt;
}

std::string rawValue(FusionGroupID group) {
    switch (group) {
        case FusionGroupID::postCSS:
            return "postCSS";
    }
    return {};
}

}  // namespace pelorin
