/*
 * Paints what lies behind a row's cell, choosing the marks by the type of the row's node. A text
 * row with siblings starts a vertical line at the connector column, issue rows carry it on through
 * their dots, and the last issue ends it, so the pieces of neighbouring rows must share one x to
 * look like one line. Nothing is kept between calls.
 */
#include "ui/log/LogOutlineRowView.h"

#include <QPainter>
#include <QPainterPath>
#include <QRect>

#include "log/LogAnchorEntry.h"
#include "log/LogAnchorText.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"
#include "ui/kit/Palette.h"

namespace pelorin {

namespace {

// The file row's chevron: pointing down when open, right when closed,
// centred on the connector column and on `middleY`.
void paintFileChevron(QPainter& painter, const QRect& row, bool open, double middleY, const QColor& colour) {
    // The two lengths swap with the direction. Open, the chevron is 8 wide and 5 high and spans
    // 22.5 to 30.5 from the row's left; closed, it is 5 wide and spans 24 to 29. Both centre on
    // 26.5, the middle of the one-pixel connector line.
    const double w = open ? LogOutlineRowView::kChevronLong : LogOutlineRowView::kChevronShort;
    const double h = open ? LogOutlineRowView::kChevronShort : LogOutlineRowView::kChevronLong;
    const double left = row.left() + LogOutlineRowView::kConnectorX + 0.5 - w / 2;
    const double top = row.top() + middleY - h / 2;
    QPainterPath path;
    if (open) {
        // The inset of 0.75 is half the pen's width, which keeps the stroke within the box at the
        // ends.
        path.moveTo(left + 0.75, top + 0.75);
        path.lineTo(left + w / 2, top + h - 0.75);
        path.lineTo(left + w - 0.75, top + 0.75);
    } else {
        path.moveTo(left + 0.75, top + 0.75);
        path.lineTo(left + w - 0.75, top + h / 2);
        path.lineTo(left + 0.75, top + h - 0.75);
    }
    QPen pen(colour, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace

bool LogOutlineRowView::drawsConnector(const LogNode& node) {
    if (!dynamic_cast<const LogAnchorText*>(&node)) return false;
    LogNodePtr parent = node.parent();
    // A node without a parent draws no elbow, and neither does a text that is its parent's only
    // child, as no rows follow it there.
    return parent && parent->childrenCount() > 1;
}

bool LogOutlineRowView::drawsSeparator(const LogNode& node) {
    if (dynamic_cast<const SyntaxFileSummaryEntry*>(&node) || dynamic_cast<const SyntaxErrorEntry*>(&node)) {
        return false;
    }
    if (drawsConnector(node)) return false;
    // A root keeps its hairline even when open; a row below a root loses it while open.
    return !(node.isExpanded() && node.parent());
}

void LogOutlineRowView::paint(QPainter& painter, const QRect& row, const LogNode* node, double markY,
                              const Palette& palette) {
    painter.fillRect(row, palette.appBackgroundColor);
    // The background is painted before this test, so a row without a node still covers what was
    // there.
    if (!node) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor line = palette.quaternaryLabelColor;
    const double x = row.left() + kConnectorX;

    if (dynamic_cast<const SyntaxFileSummaryEntry*>(node)) {
        paintFileChevron(painter, row, node->isExpanded(), markY, palette.tertiaryLabelColor);
    } else if (dynamic_cast<const SyntaxErrorEntry*>(node)) {
        // The line runs through the row to join the next issue's, or stops
        // at the dot on the last issue.
        const double dotY = row.top() + markY;
        const double bottom = node->isLastChild() ? dotY : row.top() + row.height();
        painter.fillRect(QRectF(x, row.top(), 1, bottom - row.top()), line);
        const QRectF dot(x + 0.5 - kDotDiameter / 2, dotY - kDotDiameter / 2, kDotDiameter, kDotDiameter);
        painter.setPen(QPen(line, 1));
        // The dot is filled with the background colour to hide the line behind it, so it has to be
        // drawn after the line.
        painter.setBrush(palette.appBackgroundColor);
        painter.drawEllipse(dot);
    } else if (drawsConnector(*node)) {
        // An elbow from beside the message down to the rows below it.
        const double elbowY = row.top() + markY;
        painter.fillRect(QRectF(x, elbowY, 1, row.top() + row.height() - elbowY), line);
        // The arm is 52 - 10 - 26 = 16 pixels long and stops 10 short of the text.
        painter.fillRect(QRectF(x, elbowY, kContentX - 10 - kConnectorX, 1), line);
    } else if (drawsSeparator(*node)) {
        painter.fillRect(QRectF(row.left() + kContentX, row.top() + row.height() - 1, row.width() - kContentX, 1),
                         line);
    }
    painter.restore();
}

}  // namespace pelorin
