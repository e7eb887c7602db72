#include "ui/settings/PSSectionDivider.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

PSSectionDivider::PSSectionDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PSSectionDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dense = devicePixelRatioF() > 1;
    const QRectF line = dense ? QRectF(0.5, 0, width() - 1, 0.5) : QRectF(1, 0, width() - 2, 1);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(line, Palette::current().quaternaryLabelColor);
}

}  // namespace pelorin
