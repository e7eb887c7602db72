/*
 * Swaps the container's content: other direct child widgets are detached and returned, then the
 * new view enters a layout without margins, which is activated before the call returns so that its
 * geometry is already right.
 */
#include "ui/kit/AutoFillConstraintView.h"

#include <QVBoxLayout>

namespace pelorin {

AutoFillConstraintView::AutoFillConstraintView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QList<QWidget*> AutoFillConstraintView::addSubview(QWidget* view) {
    QList<QWidget*> removed;
    // Goes through the children rather than the layout, so widgets merely parented here are found
    // too.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child == view) continue;
        layout()->removeWidget(child);
        child->hide();
        child->setParent(nullptr);
        removed.push_back(child);
    }
    if (view) {
        // Adding the view already shown would otherwise leave it in the layout twice.
        layout()->removeWidget(view);
        layout()->addWidget(view);
        view->show();
    }
    layout()->activate();
    return removed;
}

QWidget* AutoFillConstraintView::subview() const {
    QLayoutItem* item = layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

}  // namespace pelorin
