#pragma once
// Fitting a design rectangle into a target rectangle, as the drawn
// controls' shapes are fitted into their frames.
#include <QRectF>

namespace pelorin {

enum class ResizingBehavior {
    aspectFit = 0,   // the whole rectangle shows, scaled by the lesser factor
    aspectFill = 1,  // the target is covered, scaled by the greater factor
    stretch = 2,     // each side scaled to the target's
    center = 3,      // not scaled
};

// `rect` resized by `behavior` and centred in `target`. A rectangle equal
// to the target, or an empty (all zero) target, comes back unchanged.
QRectF styleKitResizingBehaviorApply(ResizingBehavior behavior, const QRectF& rect, const QRectF& target);

}  // namespace pelorin
