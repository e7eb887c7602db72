#pragma once
// The check box's shield: a gently waved top edge, straight sides and a
// rounded point at the bottom. Designed in a 14 x 14 square, scaled to fit
// the size given (about the origin, not centred); stroked 1 wide.
#include "ui/kit/ShapeLayer.h"

namespace pelorin {

class ShieldShapeLayer : public ShapeLayer {
public:
    explicit ShieldShapeLayer(QSizeF size);

    static constexpr double designSize = 14.0;
};

}  // namespace pelorin
