#include "ui/window/StatusBarView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

StatusBarView::StatusBarView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

void StatusBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colours = Palette::current();
    painter.fillRect(rect(), colours.statusBarBackgroundColor);
    // A hairline under the bar sets it off from what it heads.
    QColor line = colours.controlBorderColor;
    line.setAlphaF(0.45);
    painter.setPen(line);
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace pelorin
