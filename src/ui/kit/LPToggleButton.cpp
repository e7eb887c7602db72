/*
 * Picks the inherited icon or alternate_ by the checked flag at each paint and centres it at the
 * icon size.
 */
#include "ui/kit/LPToggleButton.h"

#include <QPainter>

namespace pelorin {

LPToggleButton::LPToggleButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setIconSize(QSize(16, 16));
}

void LPToggleButton::setAlternateImage(const QIcon& image) {
    alternate_ = image;
    update();
}

void LPToggleButton::setDimsImageInActiveState(bool dims) {
    dims_ = dims;
    update();
}

QSize LPToggleButton::sizeHint() const { return iconSize() + QSize(4, 4); }

void LPToggleButton::paintEvent(QPaintEvent*) {
    const bool on = isChecked();
    const QIcon& image = on ? alternate_ : icon();
    // An on button without an alternate image stays empty; it does not fall back to icon().
    if (image.isNull()) return;
    QPainter painter(this);
    // Disabled and on gives 0.5 with dims_ set and 1.0 without; disabled and off gives 0.5 either
    // way.
    painter.setOpacity(on && !dims_ ? 1.0 : isEnabled() ? 1.0 : 0.5);
    const QRect frame(QPoint((width() - iconSize().width()) / 2, (height() - iconSize().height()) / 2), iconSize());
    // The disabled look is the opacity alone, never the style's greying.
    image.paint(&painter, frame, Qt::AlignCenter, QIcon::Normal, on ? QIcon::On : QIcon::Off);
}

}  // namespace pelorin
