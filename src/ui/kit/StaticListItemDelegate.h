#pragma once
// The cells of a StaticListTableView: an entry's text with a remove button
// at the right of its last column, the add row's add button, and the line
// edit that edits an entry (its text in the primary label colour whatever
// the row's state).
#include "ui/kit/TableTextDelegate.h"

class QAbstractItemView;

namespace pelorin {

class StaticListItemDelegate : public TableTextDelegate {
public:
    StaticListItemDelegate(RowStates rowStates, QAbstractItemView* view);

    // The buttons inside a cell's rectangle.
    static QRect removeButtonRect(const QRect& cell);
    static QRect addButtonRect(const QRect& cell);
    // The row whose button is held down (-1: none), drawn darker.
    void setPressedRow(int row) { pressedRow_ = row; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    bool isAddRow(const QModelIndex& index) const;
    bool hasRemoveButton(const QModelIndex& index) const;
    QRect textRect(const QRect& cell, const QModelIndex& index) const;

    int pressedRow_ = -1;
};

}  // namespace pelorin
