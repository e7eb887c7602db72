/*
 * Fills the full rectangle on each paint, whatever part was asked for, with style-sheet
 * backgrounds switched off.
 */
#include "ui/window/StatusBarView.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

StatusBarView::StatusBarView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground, false); }

void StatusBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().statusBarBackgroundColor);
}

}  // namespace pelorin
