#pragma once
// The pop-up twin of LPFreestandingImageButton: a bezel-less icon that
// shows its menu when pressed, coloured like the icon button and always
// centred. The menu is the tool button's (setMenu); no arrow is drawn.
#include <QToolButton>

#include "ui/kit/KitImage.h"

namespace pelorin {

class LPFreestandingImagePopUpButton : public QToolButton {
    Q_OBJECT
public:
    explicit LPFreestandingImagePopUpButton(QWidget* parent = nullptr);

    void setImage(const KitImage& image);
    const KitImage& image() const { return image_; }
    QRectF imageRect() const;
    QColor imageColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitImage image_;
};

}  // namespace pelorin
