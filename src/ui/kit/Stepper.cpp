#include "ui/kit/Stepper.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

namespace pelorin {

Stepper::Stepper(QWidget* parent) : QDoubleSpinBox(parent) {
    lineEdit()->hide();
    lineEdit()->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::TabFocus);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Stepper::stepBy(int steps) {
    const double before = value();
    QDoubleSpinBox::stepBy(steps);
    if (value() != before) emit stepped();
}

// As wide as the style's arrows and their frame, as tall as a field.
QSize Stepper::sizeHint() const {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, 100, QDoubleSpinBox::sizeHint().height());
    const QRect up = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this);
    const int frame = style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, &option, this);
    return {up.width() + 2 * frame + 2, option.rect.height()};
}

}  // namespace pelorin
