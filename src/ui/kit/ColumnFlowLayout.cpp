/*
 * Arranges the non-empty items in a grid of equal cells, sized by the widest and the tallest size
 * hint among them. One routine, place, does both the measuring and the laying out: heightForWidth
 * runs it without applying, setGeometry applies it, so the height promised for a width is the
 * height then used. The class stores no measurements, so an item that is hidden or shown counts
 * from the next call on.
 */
#include "ui/kit/ColumnFlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace pelorin {

// A maximum below one is raised to one, which gives the clamp in columnsFor valid bounds and keeps
// place from dividing by zero.
ColumnFlowLayout::ColumnFlowLayout(int maximumColumns, QWidget* parent)
    : QLayout(parent), maximumColumns_(std::max(1, maximumColumns)) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt gives null once the list is empty, which ends the loop.
ColumnFlowLayout::~ColumnFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ColumnFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int ColumnFlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* ColumnFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ColumnFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations ColumnFlowLayout::expandingDirections() const { return {}; }

bool ColumnFlowLayout::hasHeightForWidth() const { return true; }

QList<QLayoutItem*> ColumnFlowLayout::shownItems() const {
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.append(item);
    return shown;
}

QSize ColumnFlowLayout::cellSize() const {
    QSize cell(0, 0);
    for (QLayoutItem* item : shownItems()) cell = cell.expandedTo(item->sizeHint());
    return cell;
}

int ColumnFlowLayout::columnsFor(int width) const {
    const int cell = cellSize().width();
    const QMargins m = contentsMargins();
    const int inner = width - m.left() - m.right();
    // Without a shown item of some width there is nothing to fit, so the maximum stands.
    if (cell <= 0) return maximumColumns_;
    // n columns take n cells and n - 1 gaps.
    const int fit = (inner + kHorizontalSpacing) / (cell + kHorizontalSpacing);
    return std::clamp(fit, 1, maximumColumns_);
}

int ColumnFlowLayout::place(const QRect& rect, bool apply) const {
    const QList<QLayoutItem*> shown = shownItems();
    const QMargins m = contentsMargins();
    const QRect inner = rect.marginsRemoved(m);
    const QSize cell = cellSize();
    // Takes the full width, not the inner one, because columnsFor subtracts the margins itself.
    const int columns = columnsFor(rect.width());
    // Spare width goes to the columns, so that they line up with the page.
    const int columnWidth =
        std::max(cell.width(), (inner.width() - (columns - 1) * kHorizontalSpacing) / std::max(columns, 1));
    // Rounded up: 7 items in 3 columns make (7 + 2) / 3 = 3 rows, and no items make none.
    const int rows = (static_cast<int>(shown.size()) + columns - 1) / columns;
    if (apply)
        for (int i = 0; i < shown.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            shown[i]->setGeometry(QRect(inner.x() + column * (columnWidth + kHorizontalSpacing),
                                        inner.y() + row * (cell.height() + kVerticalSpacing), columnWidth,
                                        cell.height()));
        }
    // Gaps lie only between rows; without the case for zero an empty layout would come out 4 too
    // low.
    const int used = rows == 0 ? 0 : rows * cell.height() + (rows - 1) * kVerticalSpacing;
    return used + m.top() + m.bottom();
}

int ColumnFlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize ColumnFlowLayout::sizeHint() const {
    const QSize cell = cellSize();
    const QMargins m = contentsMargins();
    // Two items under a maximum of three ask for two columns, so the hint holds no empty ones.
    const int columns = std::min(maximumColumns_, std::max(1, static_cast<int>(shownItems().size())));
    const int width = columns * cell.width() + (columns - 1) * kHorizontalSpacing + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize ColumnFlowLayout::minimumSize() const {
    // One column: as narrow as the widest item.
    const QMargins m = contentsMargins();
    const int width = cellSize().width() + m.left() + m.right();
    return {width, heightForWidth(width)};
}

void ColumnFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

}  // namespace pelorin
