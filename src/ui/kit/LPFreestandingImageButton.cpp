/*
 * Draws an icon with no bezel as a stencil, so that its colour alone tells the button's state.
 * Position and colour are worked out anew at each paint from the size, the alignment and the
 * state. The placement and colour rules take all they need as arguments, which lets other buttons
 * reuse them without an instance.
 */
#include "ui/kit/LPFreestandingImageButton.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

LPFreestandingImageButton::LPFreestandingImageButton(QWidget* parent) : QAbstractButton(parent) {
    // Tab reaches the button, but a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
}

void LPFreestandingImageButton::setImage(const KitImage& image) {
    image_ = image;
    updateGeometry();
    update();
}

// Each call sets one axis and leaves the other, so left followed by top puts the image in the
// corner. An unknown edge changes nothing.
void LPFreestandingImageButton::alignImageToEdge(int edge) {
    switch (edge) {
    case edgeLeft: horizontal_ = Placement::start; break;
    case edgeRight: horizontal_ = Placement::end; break;
    case edgeTop: vertical_ = Placement::start; break;
    case edgeBottom: vertical_ = Placement::end; break;
    default: return;
    }
    update();
}

QRectF LPFreestandingImageButton::placeImage(QSizeF bounds, QSizeF image, Placement horizontal,
                                             Placement vertical) {
    auto along = [](double room, double length, Placement placement) {
        switch (placement) {
        case Placement::start: return 0.0;
        case Placement::end: return room - length;
        case Placement::centred: break;
        }
        // With 16 of room and a length of 6 the offsets are 0, 5 and 10 for start, centred and
        // end. An image longer than the room gets a negative offset: a length of 20 centred starts
        // at -2.
        return (room - length) / 2;
    };
    return {along(bounds.width(), image.width(), horizontal), along(bounds.height(), image.height(), vertical),
            image.width(), image.height()};
}

QRectF LPFreestandingImageButton::imageRect() const {
    if (image_.isNull()) return {};
    return placeImage(size(), image_.size(), horizontal_, vertical_);
}

QColor LPFreestandingImageButton::glyphColor(const Palette& palette, bool enabled, bool pressed) {
    // Tested first, so a disabled button never shows the pressed colour.
    if (!enabled) return palette.controlDisabledBorderColor;
    return pressed ? palette.freestandingControlStrokePressedColor : palette.freestandingControlStrokeColor;
}

QColor LPFreestandingImageButton::imageColor() const {
    return glyphColor(Palette::current(), isEnabled(), isDown());
}

QSize LPFreestandingImageButton::sizeHint() const {
    return image_.isNull() ? QSize(16, 16) : image_.size().toSize();
}

void LPFreestandingImageButton::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    image_.paintStencil(painter, imageRect(), imageColor());
}

}  // namespace pelorin
