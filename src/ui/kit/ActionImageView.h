#pragma once
// A circular picture that acts as a button (the project's icon in its
// settings): it darkens under the pointer, darker still while pressed,
// shows a small downward triangle in its lower right corner while the
// pointer is over it, and emits triggered() when the button is released,
// wherever the pointer is then. Disabled, it shows the plain picture and
// emits nothing.
#include <QImage>
#include <QPolygonF>
#include <QWidget>

namespace pelorin {

class ActionImageView : public QWidget {
    Q_OBJECT
public:
    explicit ActionImageView(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

    bool isHovering() const { return hovering_; }
    bool isPressed() const { return pressed_; }

    // The circle the picture fills: the bounds inset by 3.
    static QRectF circleRect(QSizeF bounds);
    // The corner triangle of a view of that size, pointing down.
    static QPolygonF cornerTriangle(QSizeF bounds);

signals:
    void triggered(pelorin::ActionImageView* view);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool hovering_ = false;
    bool pressed_ = false;
};

}  // namespace pelorin
