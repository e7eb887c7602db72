/*
 * Sets a label's text in capitals, in a smaller, spaced font fixed once by the constructor, and
 * adds a faint line at each paint.
 */
#include "ui/window/PaneHeader.h"

#include <QPainter>

namespace pelorin {

PaneHeader::PaneHeader(const QString& text, QWidget* parent) : QLabel(text.toUpper(), parent) {
    setTextFormat(Qt::PlainText);
    setContentsMargins(14, 10, 14, 8);
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    setFont(f);
    setForegroundRole(QPalette::PlaceholderText);
}

void PaneHeader::paintEvent(QPaintEvent* event) {
    // The label paints first, so the line lies on top; at a height of 30 it runs along y = 29, the
    // last row.
    QLabel::paintEvent(event);
    QPainter painter(this);
    QColor line = palette().color(QPalette::Mid);
    line.setAlphaF(0.5);
    painter.setPen(line);
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace pelorin
