/*
 * Shows up to three borrowed views in a vertical layout without gaps. setViews() releases the old
 * views, stores the new ones in the slots and has establishConstraints() rebuild the layout from
 * them.
 */
#include "ui/inspectors/InspectorStackView.h"

#include <QVBoxLayout>

namespace pelorin {

InspectorStackView::InspectorStackView(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName("inspectorStackView");
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

// Runs before the QWidget destructor, which would delete borrowed views that are still children.
InspectorStackView::~InspectorStackView() { releaseViews(); }

void InspectorStackView::releaseViews() {
    while (QLayoutItem* item = layout_->takeAt(0)) delete item;
    for (QPointer<QWidget>* slot : {&header_, &center_, &footer_}) {
        // Deleting a layout item leaves its widget alive, so each view is detached here, unless
        // another parent has already taken it.
        if (QWidget* view = slot->data(); view && view->parentWidget() == this) {
            view->hide();
            view->setParent(nullptr);
        }
        *slot = nullptr;
    }
}

void InspectorStackView::setViews(QWidget* header, QWidget* center, QWidget* footer) {
    // A view passed in again is hidden and detached first, then adopted and shown anew below.
    releaseViews();
    header_ = header;
    center_ = center;
    footer_ = footer;
    establishConstraints();
    update();
}

void InspectorStackView::establishConstraints() {
    while (QLayoutItem* item = layout_->takeAt(0)) delete item;
    auto add = [this](QWidget* view, int stretch) {
        if (!view) return;
        if (view->parentWidget() != this) view->setParent(this);
        layout_->addWidget(view, stretch);
        view->show();
    };
    add(header_, 0);
    // Only the centre stretches; without one, a spacer takes the spare height and keeps the footer
    // at the bottom.
    if (center_)
        add(center_, 1);
    else
        layout_->addStretch(1);
    add(footer_, 0);
    // Applies the geometry now instead of at the next layout event.
    layout_->activate();
}

}  // namespace pelorin
