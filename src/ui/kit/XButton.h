#pragma once
// The small close cross of list rows. Its colour follows its state and,
// when it sits in a row of a table or list, that row's selection: on a
// selected row the label colour, a dimmed selection colour while pressed or
// disabled; elsewhere the command buttons' icon colour, the accent colour
// while pressed and a faint grey while disabled. Rows painted by a delegate
// draw the same cross with paintCross and crossColor.
#include <QAbstractButton>

class QPainter;

namespace pelorin {

struct Palette;

class XButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit XButton(QWidget* parent = nullptr);

    // The row the button sits in, as far as it matters for its colour.
    struct Row {
        bool inRow = false;
        bool selected = false;
        bool emphasized = false;  // the list has the focus in the active window
    };
    // The row under the button in the nearest table or list above it.
    Row row() const;

    static QColor crossColor(const Palette& palette, const Row& row, bool enabled, bool pressed);
    QColor crossColor() const;

    // The cross of a button with `bounds`: a plus of the bounds inset by 4,
    // turned by 45 degrees about its middle.
    static void paintCross(QPainter& painter, const QRectF& bounds, const QColor& colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelorin
