#pragma once
// The drag of a reorderable row widget: a left-button press arms it, and a
// move with the button held beyond the drag distance starts a move drag
// carrying the row's identity as text and the row's picture, held where it
// was grabbed. The row forwards its mouse press and move events here.
#include <QPoint>
#include <QString>
#include <functional>

class QMouseEvent;
class QWidget;

namespace pelorin {

class RowDragStarter {
public:
    void press(QMouseEvent* event);
    // False when no press is armed or the button is no longer held: the row
    // passes the event on. canDrag (when set) may refuse the drag; identity
    // is asked only when a drag starts.
    bool move(QWidget* row, QMouseEvent* event, const std::function<bool()>& canDrag,
              const std::function<QString()>& identity);

private:
    QPoint pressedAt_;
    bool pressed_ = false;
};

}  // namespace pelorin
