#include "ui/kit/StyleKitResizing.h"

#include <algorithm>
#include <cmath>

namespace pelorin {

QRectF styleKitResizingBehaviorApply(ResizingBehavior behavior, const QRectF& rect, const QRectF& target) {
    if (rect == target || target == QRectF()) return rect;
    const QRectF r = rect.normalized();
    double sx = r.width() != 0 ? std::abs(target.width() / r.width()) : 1.0;
    double sy = r.height() != 0 ? std::abs(target.height() / r.height()) : 1.0;
    switch (behavior) {
    case ResizingBehavior::aspectFit: sx = sy = std::min(sx, sy); break;
    case ResizingBehavior::aspectFill: sx = sy = std::max(sx, sy); break;
    case ResizingBehavior::stretch: break;
    case ResizingBehavior::center: sx = sy = 1.0; break;
    }
    const QSizeF size(r.width() * sx, r.height() * sy);
    return {target.x() + (target.width() - size.width()) / 2, target.y() + (target.height() - size.height()) / 2,
            size.width(), size.height()};
}

}  // namespace pelorin
