/*
 * Presents a borrowed tree of items as a one-column Qt model and draws it with a custom delegate.
 * Model indexes carry bare item pointers, and itemAt() turns an index back into its item for the
 * view and the delegate alike. The items must therefore outlive the indexes, and setItems() is the
 * point where old indexes are dropped. Expansion is kept in the items: reloadData() rebuilds the
 * view's state from it, and the delegate reads it again to pick the marker.
 */
#include "ui/settings/SettingsIndexOutlineView.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <functional>

#include "ui/kit/Palette.h"
#include "ui/settings/PSIndexTableItem.h"

namespace pelorin {

SettingsIndexModel::SettingsIndexModel(QObject* parent) : QAbstractItemModel(parent) {}

void SettingsIndexModel::setItems(Items* items) {
    // The pointer changes between the two reset calls, so that attached views drop their indexes,
    // selection and expansion before they ask about the new rows. Passing the list already shown
    // is useful too: it forces that same rebuild.
    beginResetModel();
    items_ = items;
    endResetModel();
}

PSIndexTableItem* SettingsIndexModel::itemAt(const QModelIndex& index) {
    // The cast is unchecked, so the index must come from this model. An invalid index, which
    // stands for the root, gives null.
    return index.isValid() ? static_cast<PSIndexTableItem*>(index.internalPointer()) : nullptr;
}

QModelIndex SettingsIndexModel::indexOf(PSIndexTableItem* item) const {
    if (!item || !items_) return {};
    // Items don't know their row, so it is found by a linear search for the pointer among the
    // siblings. A top-level item is looked for in items_, and one that belongs to another list
    // gives an invalid index.
    if (PSIndexTableItem* parent = item->parent()) {
        const auto& siblings = parent->children();
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == item) return createIndex(static_cast<int>(i), 0, item);
        return {};
    }
    for (std::size_t i = 0; i < items_->size(); ++i)
        if ((*items_)[i].get() == item) return createIndex(static_cast<int>(i), 0, item);
    return {};
}

QModelIndex SettingsIndexModel::index(int row, int column, const QModelIndex& parent) const {
    if (!items_ || column != 0 || row < 0) return {};
    const Items& list = parent.isValid() ? itemAt(parent)->children() : *items_;
    // With three children, rows 0 to 2 are accepted and row 3 gives an invalid index.
    if (row >= static_cast<int>(list.size())) return {};
    return createIndex(row, 0, list[static_cast<std::size_t>(row)].get());
}

QModelIndex SettingsIndexModel::parent(const QModelIndex& child) const {
    PSIndexTableItem* item = itemAt(child);
    // A top-level item has no parent item, and indexOf(null) gives the invalid index that Qt takes
    // as the root.
    return item ? indexOf(item->parent()) : QModelIndex();
}

int SettingsIndexModel::rowCount(const QModelIndex& parent) const {
    if (!items_) return 0;
    if (!parent.isValid()) return static_cast<int>(items_->size());
    return static_cast<int>(itemAt(parent)->children().size());
}

int SettingsIndexModel::columnCount(const QModelIndex&) const { return 1; }

QVariant SettingsIndexModel::data(const QModelIndex& index, int role) const {
    PSIndexTableItem* item = itemAt(index);
    if (!item) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(item->name());
    return {};
}

Qt::ItemFlags SettingsIndexModel::flags(const QModelIndex& index) const {
    PSIndexTableItem* item = itemAt(index);
    if (!item) return Qt::NoItemFlags;
    // A group is enabled but not selectable, so it can't become the chosen category. The flag on
    // leaves tells the view not to look for children there.
    return item->isLeaf() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::ItemIsEnabled;
}

SettingsIndexOutlineView::SettingsIndexOutlineView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(12);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // The view doesn't take ownership of a delegate through this call; passing the view as parent
    // is what frees it.
    setItemDelegate(new SettingsIndexOutlineRowDelegate(this));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Applies the palette colours at once. Null stands for "no event", and changeEvent() then
    // skips the base class.
    changeEvent(nullptr);
}

void SettingsIndexOutlineView::reloadData() {
    auto* m = qobject_cast<SettingsIndexModel*>(model());
    if (!m) return;
    // Setting the same list again resets the model, which collapses all groups in the view; the
    // loop below opens the marked ones again.
    m->setItems(m->items());
    // Expanding adds rows: the count is read again each turn.
    for (int row = 0;; ++row) {
        QModelIndex index;
        // The row-th visible row, walking expanded groups.
        int seen = 0;
        // Counts the visible rows depth first until it reaches the wanted one. With group A
        // (marked expanded, children a1 and a2) and then leaf B, turn 0 expands A, turns 1 to 3
        // reach a1, a2 and B, and turn 4 finds nothing and ends the loop.
        std::function<bool(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < m->rowCount(parent); ++r) {
                QModelIndex child = m->index(r, 0, parent);
                if (seen++ == row) {
                    index = child;
                    return true;
                }
                // Children of a collapsed group aren't counted. A group expanded on an earlier
                // turn is entered here, so marked groups nested inside it are reached too.
                if (isExpanded(child) && walk(child)) return true;
            }
            return false;
        };
        if (!walk(QModelIndex())) break;
        PSIndexTableItem* item = SettingsIndexModel::itemAt(index);
        if (item && !item->isLeaf() && item->isExpanded()) expand(index);
    }
}

bool SettingsIndexOutlineView::isEmphasized() const {
    return hasFocus() && window() && window()->isActiveWindow();
}

// Left empty so that Qt draws no branch lines or arrows; the delegate paints its own marker at the
// right of a heading.
void SettingsIndexOutlineView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {}

void SettingsIndexOutlineView::changeEvent(QEvent* event) {
    if (event) QTreeView::changeEvent(event);
    QPalette p = palette();
    p.setColor(QPalette::Base, Palette::current().appBackgroundColor);
    p.setColor(QPalette::Window, Palette::current().appBackgroundColor);
    // Setting the palette makes Qt send a palette change event, which comes back into this
    // function. The colours set here must therefore be the same on the second pass.
    setPalette(p);
    viewport()->setAutoFillBackground(true);
}

SettingsIndexOutlineRowDelegate::SettingsIndexOutlineRowDelegate(SettingsIndexOutlineView* view)
    : QStyledItemDelegate(view), view_(view) {}

QRectF SettingsIndexOutlineRowDelegate::selectionRect(const QRect& row) {
    // In a view 300 wide, paint() passes a row from x 6 with width 294; the selection is then 279
    // wide and ends at 285.
    return QRectF(row.left(), row.top(), row.width() - 15, row.height());
}

QSize SettingsIndexOutlineRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    PSIndexTableItem* item = SettingsIndexModel::itemAt(index);
    size.setHeight(item && !item->isLeaf() ? 28 : 24);
    return size;
}

void SettingsIndexOutlineRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const Palette& colours = Palette::current();
    PSIndexTableItem* item = SettingsIndexModel::itemAt(index);
    // Returns before save(), so the painter's state stack stays balanced.
    if (!item) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The row reaches from the view's left edge, whatever the indentation.
    QRect row = option.rect;
    row.setLeft(6);
    // QRect::right() is inclusive, hence the 1 taken off the width.
    row.setRight(view_->viewport()->width() - 1);
    painter->fillRect(option.rect, colours.appBackgroundColor);
    const bool selected = option.state & QStyle::State_Selected;
    const bool emphasized = view_->isEmphasized();
    QColor text = colours.primaryLabelColor;
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(selectionRect(row), 4, 4);
        painter->fillPath(path, emphasized ? colours.emphasizedSelectionBackgroundColor : colours.unemphasizedSelectionBackgroundColor);
        text = emphasized ? colours.emphasizedSelectionTextColor : colours.primaryLabelColor;
    }
    QFont font = option.font;
    QRect textRect = option.rect.adjusted(8, 0, -18, 0);
    if (!item->isLeaf()) {
        font.setBold(true);
        // A 10 point font gives 8.5 point headings.
        font.setPointSizeF(font.pointSizeF() * 0.85);
        text = colours.secondaryLabelColor;
        textRect = row.adjusted(4, 6, -18, 0);
        // The marker follows the item's flag and not the view's state, so whoever expands or
        // collapses a row must also update the item.
        const QString marker = item->isExpanded() ? QStringLiteral("\u25BE") : QStringLiteral("\u25B8");
        painter->setPen(colours.tertiaryLabelColor);
        painter->setFont(font);
        painter->drawText(QRect(row.right() - 30, row.top() + 6, 14, row.height() - 6),
                          Qt::AlignLeft | Qt::AlignVCenter, marker);
    }
    painter->setFont(font);
    painter->setPen(text);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
    painter->restore();
}

}  // namespace pelorin
