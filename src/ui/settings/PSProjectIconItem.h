#pragma once
// One choice of the project icon chooser (a stock picture and the name the
// project stores for it), the chooser's list of them, and the way a choice
// is drawn: the picture on a tile, in the palette's colours at paint time,
// so the grid follows a switch of look while it is open. Main thread.
#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

#include "ui/kit/KitImage.h"

namespace pelorin {

struct PSProjectIconItem {
    PSProjectIconItem(KitImage image, std::string uid) : imageUID(std::move(uid)), imageRepresentation(std::move(image)) {}
    std::string imageUID;
    KitImage imageRepresentation;
};

// The choices in order; a row's text (and tool tip) is its name.
class PSProjectIconListModel : public QAbstractListModel {
public:
    explicit PSProjectIconListModel(QObject* parent = nullptr);

    void setItems(std::vector<PSProjectIconItem> items);
    const std::vector<PSProjectIconItem>& items() const { return items_; }
    const PSProjectIconItem* item(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<PSProjectIconItem> items_;
};

class PSProjectIconItemDelegate : public QStyledItemDelegate {
public:
    static constexpr int cellSide = 44;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace pelorin
