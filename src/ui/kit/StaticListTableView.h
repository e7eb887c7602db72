#pragma once
// The table of a short editable list in a settings pane (with
// StaticListModel, or any model whose last row is the add row). It never
// scrolls: its height is always its rows' height (24 points a row) plus its
// header's, so the pane around it scrolls as a whole. It paints the
// secondary pane background, rows with a rounded selection and one-point
// separators, no grid, and its header with TableHeaderView.
//
// Each entry has a remove button (an XButton named "removeItemButton") at
// the right of its last column, and the add row an add button (an
// SimpleListAddItemsButton named "addItemsButton"); they and Return or
// Space on the add row report through removeItemClicked and addItemClicked.
// Editing an entry ends with Return, a click elsewhere, or Tab / Shift+Tab,
// which go on editing the next / previous row (the add row counts as a row:
// Tab from the last entry lands on it).
//
// With setListModel the table acts on those reports itself: the add button
// appends the placeholder and edits it (its text selected), a remove button
// removes its entry; both finish a pending edit first.
#include <QTableView>

#include <vector>

namespace pelorin {

class SimpleListAddItemsButton;
class StaticListItemDelegate;
class StaticListModel;
class TableHeaderView;
class XButton;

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
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    int rows() const;
    // Makes a remove button for each entry and puts the buttons on their rows.
    void placeButtons();

    StaticListItemDelegate* delegate_ = nullptr;
    SimpleListAddItemsButton* addButton_ = nullptr;
    std::vector<XButton*> removeButtons_;
    QMetaObject::Connection addConnection_;
    QMetaObject::Connection removeConnection_;
    std::vector<QMetaObject::Connection> fitConnections_;
};

}  // namespace pelorin
