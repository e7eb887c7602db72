/*
 * Lays one stack view edge to edge in the pane and fills it with the three views of the current
 * content. The content pointer is kept, so widths are asked for afresh on each call.
 */
#include "ui/inspectors/RootInspectorPane.h"

#include <QVBoxLayout>

#include "ui/inspectors/InspectablePaneDataSource.h"
#include "ui/inspectors/InspectorStackView.h"

namespace pelorin {

RootInspectorPane::RootInspectorPane(QWidget* parent)
    : QWidget(parent), stack_(new InspectorStackView(this)) {
    setObjectName("inspector");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(stack_);
}

void RootInspectorPane::presentContentFromController(InspectablePaneDataSource* content) {
    InspectablePaneDataSource* previous = active_;
    active_ = content;
    if (content)
        stack_->setViews(content->headerView(), content->centerView(), content->footerView());
    else
        stack_->setViews(nullptr, nullptr, nullptr);
    stack_->update();
    for (QWidget* child : stack_->findChildren<QWidget*>()) child->update();
    // Told last, once the stack has taken the new views, so the old content may drop its own
    // pointers to them.
    if (previous && previous != content) previous->viewDidDisappear();
}

PaneWidth RootInspectorPane::widthsForPane() const {
    if (active_) {
        // Content may answer with no widths, which falls through to the default below.
        if (std::optional<PaneWidth> widths = active_->widthsForPane()) return *widths;
    }
    return defaultPaneWidth();
}

}  // namespace pelorin
