#pragma once
// A round button of the command pane: a thin circle and its icon (the
// button's icon, used as a stencil). The icon takes the accent colour while
// the button is on, the secondary label colour otherwise and the quaternary
// one while disabled; the circle is quaternary, or, when it is coloured
// (shouldColorOuterCircle, the default), secondary while pressed and the
// accent colour while on.
#include <QAbstractButton>

namespace pelorin {

class CommandButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CommandButton(QWidget* parent = nullptr);

    bool shouldColorOuterCircle() const { return colorOuterCircle_; }
    void setShouldColorOuterCircle(bool color);

    QSize sizeHint() const override;

    // The circle's square in a button of `size`: as large as the shorter
    // side, centred along the longer one.
    static QRectF circleRect(QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Draws the circle and the icon.
    void paintButton(QPainter& painter) const;

private:
    bool colorOuterCircle_ = true;
};

}  // namespace pelorin
