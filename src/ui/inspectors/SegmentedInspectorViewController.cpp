/*
 * Stacks a category's sections in one column inside a scroll area, which is what the inspector
 * frame gets as center view. Presenting a category rebuilds the column, records the category as
 * active, then presents this container in the frame again if the frame is showing it. Title rows
 * are made and deleted here, while sections are only borrowed; elements_ records which is which,
 * so that clearing the column deletes the rows and merely detaches the sections.
 */
#include "ui/inspectors/SegmentedInspectorViewController.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

#include "ui/inspectors/RootInspectorViewController.h"
#include "ui/inspectors/SegmentedInspectorDataSource.h"
#include "ui/inspectors/SegmentedInspectorSectionHeaderView.h"
#include "ui/inspectors/SegmentedInspectorSectionView.h"
#include "ui/kit/AutoWidthColumnDocumentView.h"

namespace pelorin {

namespace {

// Margins are doubles but layout spacing is whole pixels. Halves round away from zero: 10.5 + 24 =
// 34.5 gives 35.
int points(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

SegmentedInspectorViewController::SegmentedInspectorViewController(QObject* parent)
    : QObject(parent), scroll_(new QScrollArea), document_(new AutoWidthColumnDocumentView) {
    scroll_->setObjectName("scrollableContainerView");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(document_);
    scroll_->viewport()->setAutoFillBackground(false);
    document_->setObjectName("scrollDocumentView");
    auto* column = new QVBoxLayout(document_->columnView());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

// The borrowed sections have to leave the column first, because deleting the scroll area deletes
// the widgets still inside it.
SegmentedInspectorViewController::~SegmentedInspectorViewController() {
    clearColumn();
    delete scroll_;
}

QWidget* SegmentedInspectorViewController::centerView() const { return scroll_; }

void SegmentedInspectorViewController::viewDidDisappear() {
    // The virtual setters are used so that a subclass overriding them also sees the reset. The
    // column keeps its sections until the next category or destruction.
    setHeaderView(nullptr);
    setFooterView(nullptr);
    active_ = nullptr;
}

void SegmentedInspectorViewController::presentContentFromController(SegmentedInspectorDataSource* content) {
    // Null content changes nothing: the current column and active content stay.
    if (!content) return;
    layoutContainerView(content->sectionViews());
    active_ = content;
    representInFrame();
}

void SegmentedInspectorViewController::representInFrame() {
    if (root_ && root_->activeContentController() == this) root_->presentContentFromController(this);
}

std::vector<QWidget*> SegmentedInspectorViewController::columnElements() const {
    std::vector<QWidget*> views;
    views.reserve(elements_.size());
    for (const Element& e : elements_)
        if (e.view) views.push_back(e.view);
    return views;
}

void SegmentedInspectorViewController::clearColumn() {
    // Deleting a layout item leaves its widget alive, so the widgets are handled afterwards
    // through elements_.
    QWidget* column = document_->columnView();
    while (QLayoutItem* item = column->layout()->takeAt(0)) delete item;
    for (Element& e : elements_) {
        // Null when the view has already been destroyed, for example by the category that owns it.
        QWidget* view = e.view.data();
        if (!view) continue;
        // A section is detached only while the column is still its parent; one that has been moved
        // elsewhere is left alone.
        if (e.owned) {
            delete view;
        } else if (view->parentWidget() == column) {
            view->hide();
            view->setParent(nullptr);
        }
    }
    elements_.clear();
}

void SegmentedInspectorViewController::layoutContainerView(
    const std::vector<SegmentedInspectorSectionView*>& sections) {
    const int scrolledTo = scroll_->verticalScrollBar()->value();
    clearColumn();
    QWidget* column = document_->columnView();
    auto* layout = static_cast<QVBoxLayout*>(column->layout());
    // The bottom margin of the element above; none before the first.
    std::optional<double> above;
    auto place = [&](QWidget* view, double marginTop, double marginBottom, bool owned) {
        // The gap is the sum of both margins, rounded once: a bottom margin of 10 before a title
        // row's 24 gives 34. The first element gets no gap, so its top margin has no effect.
        if (above) layout->addSpacing(points(*above + marginTop));
        layout->addWidget(view);
        // Qt hides a widget when its parent changes, so a section has to be shown again after
        // being moved into the column.
        view->show();
        elements_.push_back({view, owned});
        above = marginBottom;
    };
    for (SegmentedInspectorSectionView* section : sections) {
        if (!section) continue;
        if (section->title()) {
            auto* row = new SegmentedInspectorSectionHeaderView(*section, column);
            place(row, row->marginTop(), row->marginBottom(), true);
        }
        section->setParent(column);
        place(section, section->marginTop(), section->marginBottom(), false);
    }
    if (above) layout->addSpacing(points(*above));
    // A taller page leaves the room below the last section.
    layout->addStretch(1);
    // The layout is settled before the old scroll position is put back, since a scroll bar clamps
    // a value to its current range.
    layout->activate();
    document_->updateGeometry();
    if (preserveScroll_) scroll_->verticalScrollBar()->setValue(scrolledTo);
}

}  // namespace pelorin
