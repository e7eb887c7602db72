#pragma once
// Steps of the same fusion group that follow each other in a chain run as one
// step. Only PostCSS steps are fused.

namespace pelorin {

enum class FusionGroupID : int { postCSS = 0 };

}  // namespace pelorin
