/*
 * Paints one of two stencils, loaded once in the constructor, chosen by the checked flag and
 * coloured from the current palette at each paint.
 */
#include "ui/kit/LockButton.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

LockButton::LockButton(QWidget* parent)
    : QAbstractButton(parent),
      openLock_(KitImage::named(QStringLiteral("lock-open"))),
      closedLock_(KitImage::named(QStringLiteral("lock-closed"))) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LockButton::sizeHint() const { return {18, 18}; }

void LockButton::paintEvent(QPaintEvent*) {
    const Palette& p = Palette::current();
    // Disabled is tested first, so it wins over a press.
    const QColor color = !isEnabled() ? p.quaternaryLabelColor : isDown() ? p.accentColor : p.secondaryLabelColor;
    const KitImage& lock = isChecked() ? closedLock_ : openLock_;
    const QSizeF size = lock.size();
    QPainter painter(this);
    // The image keeps its own size: one 14 wide in a button 18 wide starts at 2.
    lock.paintStencil(painter, QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                      color);
}

}  // namespace pelorin
