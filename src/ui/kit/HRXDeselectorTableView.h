#pragma once
// A table that drops its selection when the focus moves to another part of
// its window, lets the view behind it show through, and hands Delete and
// Backspace and its context menu to its delegate. Clicking where there is
// no row clears the selection, as a click on a table's empty space does.
//
// Focus going to a popup (the table's own context menu) or away with the
// whole window keeps the selection, so a menu acts on the rows it was
// opened for and switching windows loses nothing.
#include <QTableView>
#include <functional>

class QMenu;

namespace pelorin {

class HRXDeselectorTableView : public QTableView {
    Q_OBJECT
public:
    // What the table asks of the code that owns it; each part is optional.
    struct Delegate {
        // Whether to show the menu for a click on `row` (-1: no row).
        // Without it the menu always shows.
        std::function<bool(HRXDeselectorTableView& table, int row)> shouldShowContextualMenuForClickedRow;
        // Delete or Backspace was pressed; the keys go to the table's own
        // handling when this is not set.
        std::function<void(HRXDeselectorTableView& table)> didReceiveBackspaceOrDeleteKeyDown;
    };

    explicit HRXDeselectorTableView(QWidget* parent = nullptr);

    void setDelegate(Delegate delegate);
    // The menu shown on a right click (not owned).
    void setMenu(QMenu* menu);
    QMenu* menu() const { return menu_; }
    // The menu for a click at `point` in the viewport: the table's menu, or
    // none when the delegate refuses the row there.
    QMenu* menuForPoint(const QPoint& point);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Delegate delegate_;
    QMenu* menu_ = nullptr;
};

}  // namespace pelorin
