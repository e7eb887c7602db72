#pragma once
// The table of a short editable list in a settings pane (with
// StaticListModel, or any model whose last row is the add row). It never
// scrolls: its height is always its rows' height (24 points a row) plus its
// header's, so the pane around it scrolls as a whole. It paints the
// secondary pane background, rows with a rounded selection and one-point
// separators, no grid, and its header with TableHeaderView.
//
// An entry's remove button and the add row's add button (or Return or Space
// on the add row) report through removeItemClicked and addItemClicked.
// Editing an entry ends with Return, a click elsewhere, or Tab / Shift+Tab,
// which go on editing the next / previous row (the add row counts as a row:
// Tab from the last entry lands on it).
//
// With setListModel the table acts on those reports itself: the add button
// appends the placeholder and edits it (its text selected), a remove button
// removes its entry; both finish a pending edit first.
#include <QTableView>

#include <optional>
#include <vector>

namespace pelorin {

class StaticListItemDelegate;
class StaticListModel;
class TableHeaderView;

class StaticListTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;

    explicit StaticListTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setListModel(StaticListModel* model);

    TableHeaderView* tableHeader() const;
    bool isAddRow(int row) const;

    // Starts editing the first column of `row`, its text selected.
    void editRow(int row);
    // Ends an edit in progress, keeping its text.
    void finishPendingEdit();

    // The height the rows and the header take, and making it the table's.
    int fittedHeight() const;
    void fitHeight();

    // The buttons, in the viewport's coordinates (empty for a row without).
    QRect removeButtonRect(int row) const;
    QRect addButtonRect() const;

    // Whether the selection shows in the accent colour: while the table
    // has the focus in the active window.
    virtual bool isEmphasized() const;

signals:
    void addItemClicked();
    void removeItemClicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    struct PressedButton {
        int row;  // the add row for the add button
        bool add;
    };
    std::optional<PressedButton> buttonAt(const QPoint& position) const;
    int rows() const;
    void showPressed(int row);

    StaticListItemDelegate* delegate_ = nullptr;
    std::optional<PressedButton> pressed_;
    QMetaObject::Connection addConnection_;
    QMetaObject::Connection removeConnection_;
    std::vector<QMetaObject::Connection> fitConnections_;
};

}  // namespace pelorin
