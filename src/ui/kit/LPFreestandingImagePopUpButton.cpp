/*
 * Draws a menu button as a bare icon, borrowing the placement and colour rules of the freestanding
 * image button so that the two look alike. The tool button beneath still handles the mouse and the
 * menu; just the painting and the size are replaced.
 */
#include "ui/kit/LPFreestandingImagePopUpButton.h"

#include <QPainter>

#include "ui/kit/LPFreestandingImageButton.h"
#include "ui/kit/Palette.h"

namespace pelorin {

LPFreestandingImagePopUpButton::LPFreestandingImagePopUpButton(QWidget* parent) : QToolButton(parent) {
    // The menu opens at once on a press, with no hold delay.
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
}

void LPFreestandingImagePopUpButton::setImage(const KitImage& image) {
    image_ = image;
    updateGeometry();
    update();
}

QRectF LPFreestandingImagePopUpButton::imageRect() const {
    if (image_.isNull()) return {};
    using Placement = LPFreestandingImageButton::Placement;
    return LPFreestandingImageButton::placeImage(size(), image_.size(), Placement::centred, Placement::centred);
}

QColor LPFreestandingImagePopUpButton::imageColor() const {
    return LPFreestandingImageButton::glyphColor(Palette::current(), isEnabled(), isDown());
}

QSize LPFreestandingImagePopUpButton::sizeHint() const {
    // The fallback keeps a button with no image from shrinking to nothing in a layout.
    return image_.isNull() ? QSize(16, 16) : image_.size().toSize();
}

void LPFreestandingImagePopUpButton::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    image_.paintStencil(painter, imageRect(), imageColor());
}

}  // namespace pelorin
