#pragma once
// A check mark for a check box area: the visible stroke over a faint black
// shadow one point lower. Setting the stroke colour recolours the visible
// check only; the owner changes the shadow's opacity.
#include <array>

#include "ui/kit/ShapeLayer.h"

namespace pelorin {

// The size class of a control: the check's stroke is 2.0 wide for regular
// controls and 1.8 for the smaller ones.
enum class ControlSize { regular = 0, small = 1, mini = 2 };

class CheckShapeLayer : public ShapeLayer {
public:
    CheckShapeLayer(QSizeF checkboxSize, ControlSize controlSize);

    void setStrokeColor(const QColor& color);
    ShapeLayer& checkmarkShadowLayer() { return shadow_; }
    const ShapeLayer& checkmarkShadowLayer() const { return shadow_; }
    const ShapeLayer& checkmarkLayer() const { return white_; }

    // The check's three points (left, bottom, right) in a box of `size`,
    // y growing downwards.
    static std::array<QPointF, 3> points(QSizeF size);

protected:
    void paintContents(QPainter& painter) const override;

private:
    ShapeLayer white_;
    ShapeLayer shadow_;
};

}  // namespace pelorin
