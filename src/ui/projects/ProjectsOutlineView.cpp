#include "ui/projects/ProjectsOutlineView.h"

#include <QHeaderView>
#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {

ProjectsOutlineView::ProjectsOutlineView(QWidget* parent) : QTreeView(parent) {
    setObjectName("projectsOutlineView");
    header()->hide();
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void ProjectsOutlineView::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Palette::current().appSecondaryPaneBackgroundColor);
    }
    QTreeView::paintEvent(event);
}

QItemSelectionModel::SelectionFlags ProjectsOutlineView::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const {
    if (index.isValid() && !model()->flags(index).testFlag(Qt::ItemIsSelectable))
        return QItemSelectionModel::NoUpdate;
    if (!index.isValid()) {
        int rows = 0;
        for (QModelIndex row = model() ? model()->index(0, 0) : QModelIndex(); row.isValid() && rows < 3;
             row = indexBelow(row))
            ++rows;
        if (rows >= 3) return QItemSelectionModel::NoUpdate;
    }
    return QTreeView::selectionCommand(index, event);
}

void ProjectsOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QStyleOptionViewItem row = option;
    row.rect = QRect(0, option.rect.y(), viewport()->width(), option.rect.height());
    row.state.setFlag(QStyle::State_Selected, selectionModel() && selectionModel()->isSelected(index));
    // A selection is emphasized while the list has the focus.
    row.state.setFlag(QStyle::State_HasFocus, hasFocus());
    itemDelegateForIndex(index)->paint(painter, row, index);
}

}  // namespace pelorin
