#include "ui/settings/PSProjectIconItem.h"

#include <QPainter>

#include "ui/kit/Palette.h"
#include "ui/kit/ProjectIconImage.h"

namespace pelorin {

PSProjectIconListModel::PSProjectIconListModel(QObject* parent) : QAbstractListModel(parent) {
    // Tells the window's tree dump which role names a row's picture.
    setProperty("pictureRole", static_cast<int>(Qt::DisplayRole));
}

void PSProjectIconListModel::setItems(std::vector<PSProjectIconItem> items) {
    beginResetModel();
    items_ = std::move(items);
    endResetModel();
}

const PSProjectIconItem* PSProjectIconListModel::item(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= rowCount()) return nullptr;
    return &items_[static_cast<std::size_t>(index.row())];
}

int PSProjectIconListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant PSProjectIconListModel::data(const QModelIndex& index, int role) const {
    const PSProjectIconItem* choice = item(index);
    if (!choice) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole: return QString::fromStdString(choice->imageUID);
        default: return {};
    }
}

void PSProjectIconItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* model = dynamic_cast<const PSProjectIconListModel*>(index.model());
    const PSProjectIconItem* choice = model ? model->item(index) : nullptr;
    if (!choice) return;
    const Palette& colours = Palette::current();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(option.rect).adjusted(3.5, 3.5, -3.5, -3.5);
    painter->setPen(QPen(selected ? colours.accentColor : colours.controlBorderColor, selected ? 2 : 1));
    painter->setBrush(hovered && !selected ? Palette::shaded(colours.controlBackgroundColor, 0.06)
                                           : colours.controlBackgroundColor);
    painter->drawRoundedRect(tile, 7, 7);
    const QColor ink = selected ? colours.accentColor : colours.primaryLabelColor;
    choice->imageRepresentation.paintStencil(*painter, tile.adjusted(8, 8, -8, -8), ink);
    if (option.state.testFlag(QStyle::State_HasFocus) && option.state.testFlag(QStyle::State_Active)) {
        QPen focus(colours.accentColor, 1, Qt::DotLine);
        painter->setPen(focus);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 9, 9);
    }
    painter->restore();
}

QSize PSProjectIconItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {cellSide, cellSide};
}

}  // namespace pelorin
