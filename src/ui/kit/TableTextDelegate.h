#pragma once
// Paints the cells of the application's tables: only their text (the
// tables paint the rows' background and selection themselves), in the
// colour of the row's state, elided at the end, 6 points in from the left.
#include <QStyledItemDelegate>

#include <functional>

#include "ui/kit/TableRowPainter.h"

namespace pelorin {

class TableTextDelegate : public QStyledItemDelegate {
public:
    using RowStates = std::function<TableRowState(int row)>;

    TableTextDelegate(RowStates rowStates, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int kTextInset = 6;

protected:
    TableRowState rowState(int row) const { return rowStates_(row); }
    // Paints the text of `index` inside `rect`.
    void paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                   const QRect& rect) const;

private:
    RowStates rowStates_;
};

}  // namespace pelorin
