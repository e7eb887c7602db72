#pragma once
// An icon button without a bezel: its image is a stencil shown in the
// palette's freestanding-control colour, darker while pressed and in the
// disabled-border colour while disabled. The image sits centred unless it
// is aligned to an edge. Without an image the button shows nothing.
#include <QAbstractButton>

#include "ui/kit/KitImage.h"

namespace pelorin {

struct Palette;

class FreestandingImageButton : public QAbstractButton {
    Q_OBJECT
public:
    // Edges for alignImageToEdge: the left, bottom, right and top edge.
    enum Edge { edgeLeft = 0, edgeBottom = 1, edgeRight = 2, edgeTop = 3 };
    // Where the image sits along one axis.
    enum class Placement { centred, start, end };

    explicit FreestandingImageButton(QWidget* parent = nullptr);

    void setImage(const KitImage& image);
    const KitImage& image() const { return image_; }

    // Moves the image against one edge, keeping its size and its place
    // along the other axis; any other number leaves it where it is.
    void alignImageToEdge(int edge);
    // Where the image is drawn now (empty without an image).
    QRectF imageRect() const;
    // The colour the image shows in now.
    QColor imageColor() const;

    // The colour of a freestanding control's glyph in a state.
    static QColor glyphColor(const Palette& palette, bool enabled, bool pressed);
    // An image of `image` size placed in `bounds` along each axis.
    static QRectF placeImage(QSizeF bounds, QSizeF image, Placement horizontal, Placement vertical);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitImage image_;
    Placement horizontal_ = Placement::centred;
    Placement vertical_ = Placement::centred;
};

}  // namespace pelorin
