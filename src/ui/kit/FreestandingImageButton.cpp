/*
 * Draws an icon button in a single colour taken from the palette. The setters only store the image
 * or its placement and ask for a repaint; painting then works out the image's place and colour
 * afresh from the button's size, its state and the current palette, so no derived value can go
 * stale.
 */
#include "ui/kit/FreestandingImageButton.h"

#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

FreestandingImageButton::FreestandingImageButton(QWidget* parent) : QAbstractButton(parent) {
    // Tab reaches the button, but a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
}

void FreestandingImageButton::setImage(const KitImage& image) {
    image_ = image;
    // The size hint comes from the image, so the layout has to ask for it again.
    updateGeometry();
    update();
}

// The last edge given for an axis wins: right then left ends at the left, right then top in the
// corner. No edge brings back the centred placement.
void FreestandingImageButton::alignImageToEdge(int edge) {
    switch (edge) {
    case edgeLeft: horizontal_ = Placement::start; break;
    case edgeRight: horizontal_ = Placement::end; break;
    case edgeTop: vertical_ = Placement::start; break;
    case edgeBottom: vertical_ = Placement::end; break;
    default: return;
    }
    update();
}

QRectF FreestandingImageButton::placeImage(QSizeF bounds, QSizeF image, Placement horizontal,
                                           Placement vertical) {
    // For a 16-point image in 30 points of room, start gives 0, end 14 and centred 7. An image
    // longer than the room gets a negative offset when centred or at the end.
    auto along = [](double room, double length, Placement placement) {
        switch (placement) {
        case Placement::start: return 0.0;
        case Placement::end: return room - length;
        case Placement::centred: break;
        }
        return (room - length) / 2;
    };
    return {along(bounds.width(), image.width(), horizontal), along(bounds.height(), image.height(), vertical),
            image.width(), image.height()};
}

QRectF FreestandingImageButton::imageRect() const {
    if (image_.isNull()) return {};
    return placeImage(size(), image_.size(), horizontal_, vertical_);
}

QColor FreestandingImageButton::glyphColor(const Palette& palette, bool enabled, bool pressed) {
    // Disabled comes first, so it wins even if the button is also pressed.
    if (!enabled) return palette.controlDisabledBorderColor;
    return pressed ? palette.freestandingControlStrokePressedColor : palette.freestandingControlStrokeColor;
}

QColor FreestandingImageButton::imageColor() const {
    return glyphColor(Palette::current(), isEnabled(), isDown());
}

QSize FreestandingImageButton::sizeHint() const {
    return image_.isNull() ? QSize(16, 16) : image_.size().toSize();
}

void FreestandingImageButton::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    image_.paintStencil(painter, imageRect(), imageColor());
}

}  // namespace pelorin
