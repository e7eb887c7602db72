#include "ui/kit/TableTextDelegate.h"

#include <QPainter>

#include <utility>

#include "ui/kit/Palette.h"

namespace pelorin {

TableTextDelegate::TableTextDelegate(RowStates rowStates, QObject* parent)
    : QStyledItemDelegate(parent), rowStates_(std::move(rowStates)) {}

void TableTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    paintText(painter, option, index, option.rect.adjusted(kTextInset, 0, -kTextInset, 0));
}

void TableTextDelegate::paintText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                  const QRect& rect) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || rect.width() <= 0) return;
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment horizontal =
        alignment.isValid() ? Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(TableRowPainter::textColour(rowState(index.row()), Palette::current()));
    painter->drawText(rect, int(horizontal | Qt::AlignVCenter),
                      option.fontMetrics.elidedText(text, Qt::ElideRight, rect.width()));
    painter->restore();
}

}  // namespace pelorin
