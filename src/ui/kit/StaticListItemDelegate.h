#pragma once
// The cells of a StaticListTableView: an entry's text, leaving room for the
// table's remove button at the right of its last column (the add row's
// cell is left to the table's add button), and the line edit that edits
// an entry (its text in the primary label colour whatever the row's state).
#include "ui/kit/TableTextDelegate.h"

class QAbstractItemView;

namespace pelorin {

class StaticListItemDelegate : public TableTextDelegate {
public:
    StaticListItemDelegate(RowStates rowStates, QAbstractItemView* view);

    // The buttons inside a cell's rectangle.
    static QRect removeButtonRect(const QRect& cell);
    static QRect addButtonRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    bool isAddRow(const QModelIndex& index) const;
    bool hasRemoveButton(const QModelIndex& index) const;
    QRect textRect(const QRect& cell, const QModelIndex& index) const;
};

}  // namespace pelorin
