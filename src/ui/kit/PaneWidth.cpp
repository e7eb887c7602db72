/*
 * Builds pane widths through the setters, so constructor arguments are clamped just as later
 * changes are.
 */
#include "ui/kit/PaneWidth.h"

#include <algorithm>

namespace pelorin {

PaneWidth::PaneWidth(int minWidth, int maxWidth, int preferredWidth) {
    setMinWidth(minWidth);
    setMaxWidth(maxWidth);
    setPreferredWidth(preferredWidth);
}

PaneWidth PaneWidth::zero() {
    PaneWidth widths;
    widths.minWidth_ = 0;
    widths.maxWidth_ = 0;
    widths.preferredWidth_ = 0;
    return widths;
}

// Takes a wider type and limits it before narrowing, so 3000000000 becomes 20000 instead of
// overflowing an int.
int PaneWidth::clamp(long long width) {
    return static_cast<int>(std::clamp<long long>(width, 0, greatestWidth));
}

std::string PaneWidth::debugDescription() const {
    return "PaneWidth(min: " + std::to_string(minWidth_) + ", max: " + std::to_string(maxWidth_) +
           ", preferred: " + std::to_string(preferredWidth_) + ")";
}

}  // namespace pelorin
