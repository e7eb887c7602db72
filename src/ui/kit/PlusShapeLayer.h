#pragma once
// A plus sign of two strokes, each as long as the line length given; turned
// 45 degrees it is a close cross. Strokes 1 wide with round caps; the owner
// sets the colour.
#include "ui/kit/ShapeLayer.h"

namespace pelorin {

class PlusShapeLayer : public ShapeLayer {
public:
    explicit PlusShapeLayer(double lineLength);
};

}  // namespace pelorin
