#pragma once
// A shape drawn by a control: a path in its own frame, stroked and filled
// with colours the control sets before each paint. Controls build their
// shapes when their size is known and afterwards only recolour, scale, show
// or hide them; paint() draws the shape with the painter's current
// transform, in the owner's coordinates.
#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace pelorin {

class ShapeLayer {
public:
    virtual ~ShapeLayer();

    QRectF frame;       // where the shape sits, in the owner's coordinates
    QPainterPath path;  // in the frame's coordinates (origin at its top left)
    QColor strokeColor; // invalid: not stroked
    QColor fillColor;   // invalid: not filled
    double lineWidth = 1.0;
    Qt::PenCapStyle capStyle = Qt::FlatCap;
    Qt::PenJoinStyle joinStyle = Qt::MiterJoin;
    double opacity = 1.0;
    double scale = 1.0;  // about the frame's centre
    bool hidden = false;

    void paint(QPainter& painter) const;

protected:
    // Draws in the frame's coordinates, the frame's transform and opacity
    // already applied.
    virtual void paintContents(QPainter& painter) const;
};

}  // namespace pelorin
