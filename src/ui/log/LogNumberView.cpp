/*
 * Draws an entry's badge as a rounded box holding either the number or a chevron, with three
 * colours picked from the palette by the result type. The setters only store values and repaint
 * nothing, so the owner must call paint again after a change.
 */
#include "ui/log/LogNumberView.h"

#include <QFont>
#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

bool LogNumberView::setDrawChevron(bool draw) {
    if (drawChevron_ == draw) return false;
    drawChevron_ = draw;
    return true;
}

// Clamping on the way in means text() needs no check of its own.
void LogNumberView::setLogEntryNumber(std::int64_t number) { logEntryNumber_ = number < 1 ? 1 : number; }

LogNumberView::Colours LogNumberView::coloursFor(LPCompilerResultType type, const Palette& palette) {
    switch (type) {
    case LPCompilerResultType::error:
        return {palette.appBackgroundColor, palette.statusRedStrokeColor, palette.statusRedFillColor};
    case LPCompilerResultType::warning:
        return {palette.appBackgroundColor, palette.statusYellowStrokeColor, palette.statusYellowFillColor};
    default:
        return {palette.statusGreenStrokeColor, palette.statusGreenStrokeColor, palette.appBackgroundColor};
    }
}

QPainterPath LogNumberView::chevronPath(double width, double height) {
    QPainterPath path;
    path.moveTo(1, 1);
    // In the 10 x 6 box the arms run from (1, 1) and (9, 1) to the point at (5, 5).
    path.lineTo(width / 2, height - 1);
    path.lineTo(width - 1, 1);
    return path;
}

void LogNumberView::paint(QPainter& painter, const QRectF& frame, const Palette& palette) const {
    const Colours colours = coloursFor(resultType_, palette);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);

    // A one-point border inside the frame, corners of three points.
    const QRectF box = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    // The pen is centred on its outline, so a 32 x 18 frame gives a 31 x 17 box whose border just
    // fills the frame's outer point.
    painter.setPen(QPen(colours.border, 1));
    painter.setBrush(colours.fill);
    painter.drawRoundedRect(box, 3, 3);

    if (drawChevron_) {
        // Centres the chevron: in a 32 x 18 frame its box starts 11 across and 6 down.
        const QPointF origin(frame.x() + (frame.width() - kChevronWidth) / 2,
                             frame.y() + (frame.height() - kChevronHeight) / 2);
        QPen stroke(colours.text, 1.6);
        stroke.setCapStyle(Qt::RoundCap);
        stroke.setJoinStyle(Qt::RoundJoin);
        painter.setPen(stroke);
        // With the box's brush still set, the area between the arms would be filled too.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevronPath(kChevronWidth, kChevronHeight).translated(origin));
    } else {
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(colours.text);
        // A number too long for the frame ends in an ellipsis, with a point kept free at either
        // side.
        const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, qRound(frame.width() - 2));
        painter.drawText(frame, Qt::AlignCenter, shown);
    }
    painter.restore();
}

}  // namespace pelorin
