#pragma once
// A stepper: the two small arrows that raise or lower a number by a fixed
// step, without a text of its own (a field beside it shows the number).
// It is a spin box whose text is hidden, so the keyboard's Up and Down,
// the wheel and a binding work as on any spin box. A step the user takes
// (an arrow, a key, the wheel) is also told through stepped(), after the
// value has changed; a value set by code is not.
#include <QDoubleSpinBox>

namespace pelorin {

class Stepper : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit Stepper(QWidget* parent = nullptr);
    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void stepped();
};

}  // namespace pelorin
