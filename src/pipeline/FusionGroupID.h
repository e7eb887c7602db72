#pragma once
// Steps of the same fusion group that follow each other in a chain run as one
// step. Only PostCSS steps are fused.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

enum class FusionGroupID : int { postCSS = 0 };

// "postCSS"; the match is exact (letter case included), anything else is
// no group.
std::optional<FusionGroupID> fusionGroupFromRawValue(std::string_view raw);
std::string rawValue(FusionGroupID group);

}  // namespace pelorin
