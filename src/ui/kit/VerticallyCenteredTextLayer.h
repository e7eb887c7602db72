#pragma once
// One line of text centred vertically in its frame: drawn from the frame's
// top, moved down by downwardShift(frame height, font size).
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace pelorin {

class VerticallyCenteredTextLayer {
public:
    QRectF frame;
    QString text;
    QFont font;  // its pixel size is the font size
    QColor foregroundColor = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool hidden = false;

    // How far the text moves down from the frame's top: half the room the
    // font leaves, less a tenth of the font size.
    static double downwardShift(double height, double fontSize);
    void paint(QPainter& painter) const;
};

}  // namespace pelorin
