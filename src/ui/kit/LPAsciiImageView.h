#pragma once
// An image drawn in the palette's primary label colour (only its opaque
// pixels take the colour), scaled down to fit the view with its aspect
// kept, never scaled up, and centred.
#include <QImage>
#include <QRectF>
#include <QWidget>

namespace pelorin {

class LPAsciiImageView : public QWidget {
    Q_OBJECT
public:
    explicit LPAsciiImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    // Where an image of `image` size is drawn in a view of `bounds` size.
    static QRectF drawnRect(QSizeF bounds, QSizeF image);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

}  // namespace pelorin
