/*
 * Turns sectioned content into the header, centre and footer the frame asks for. Presenting reads
 * everything from the new content, tells the old one it resigns, rebuilds either the scrolling
 * document or the static container, and finally has the frame fetch the views again if it is
 * showing this container. Sections are only borrowed: they are detached, not deleted, when they
 * leave.
 */
#include "ui/inspectors/SectionedInspectorPane.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/inspectors/InspectorBackgroundView.h"
#include "ui/inspectors/InspectorDocumentView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"
#include "ui/inspectors/RootInspectorPane.h"

namespace pelorin {

SectionedInspectorPane::SectionedInspectorPane(QObject* parent)
    : QObject(parent),
      scroll_(new QScrollArea),
      document_(new InspectorDocumentView),
      static_(new InspectorBackgroundView) {
    scroll_->setObjectName("scrollableContainerView");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area owns the document from here on. The scroll area and the static view
    // themselves have no parent, so the destructor deletes them.
    scroll_->setWidget(document_);
    scroll_->viewport()->setAutoFillBackground(false);
    // The vertical bar, when shown, lies in the document's right inset.
    scroll_->verticalScrollBar()->installEventFilter(this);
    document_->setAutoFillBackground(false);
    static_->setObjectName("staticContainerView");
    auto* layout = new QVBoxLayout(static_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

// Emptying the frame calls back into viewDidDisappear(); during destruction this class's version
// runs, not a subclass's override.
SectionedInspectorPane::~SectionedInspectorPane() {
    // The frame lets go of a container that goes away while shown.
    if (root_ && root_->activeContentController() == this) root_->presentContentFromController(nullptr);
    // Sections go back to their panes; the views of this container go
    // with it unless the frame still holds them.
    document_->clear();
    while (QLayoutItem* item = static_->layout()->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w->parentWidget() == static_) {
            w->hide();
            w->setParent(nullptr);
        }
        delete item;
    }
    delete scroll_;
    delete static_;
}

QWidget* SectionedInspectorPane::centerView() const {
    return paneType_ == SectionedInspectorPaneType::staticCentered ? static_ : static_cast<QWidget*>(scroll_);
}

bool SectionedInspectorPane::eventFilter(QObject* watched, QEvent* event) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    // isVisibleTo() answers for the bar within the scroll area, even while the scroll area itself
    // is not on screen.
    if (watched == bar &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Resize))
        document_->setScrollBarWidth(bar->isVisibleTo(scroll_) ? bar->width() : 0);
    return QObject::eventFilter(watched, event);
}

// The sections stay laid out. With no active content left, the next presentation tells nobody to
// resign.
void SectionedInspectorPane::viewDidDisappear() {
    header_ = nullptr;
    footer_ = nullptr;
    active_ = nullptr;
}

// Null is ignored and leaves the present content in place.
void SectionedInspectorPane::presentContentFromController(SectionedInspectorDataSource* content) {
    if (!content) return;
    paneType_ = content->typeOfPane();
    header_ = content->headerView();
    toLayout_ = content->mainContentViews();
    footer_ = content->footerView();
    // This is a plain pointer, so the active content must still exist when the next is presented.
    if (active_)
        if (auto* resigning = dynamic_cast<SectionedInspectorListener*>(active_))
            resigning->willResignActiveStatus();
    layoutContainerView();
    toLayout_.clear();
    active_ = content;
    representInFrame();
}

void SectionedInspectorPane::representInFrame() {
    // The frame sees the same content as before and therefore does not call viewDidDisappear(),
    // which would drop the header and footer just set.
    if (root_ && root_->activeContentController() == this) root_->presentContentFromController(this);
}

void SectionedInspectorPane::layoutContainerView() {
    QLayout* staticLayout = static_->layout();
    // Done for both pane types, so a switch to scrolling leaves no section behind. takeAt() hands
    // over the layout item but not its widget, which must be unparented separately.
    while (QLayoutItem* item = staticLayout->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w->parentWidget() == static_) {
            w->hide();
            w->setParent(nullptr);
        }
        delete item;
    }
    if (paneType_ == SectionedInspectorPaneType::staticCentered) {
        document_->clear();
        if (!toLayout_.empty()) {
            auto* box = static_cast<QVBoxLayout*>(staticLayout);
            // Equal stretches above and below centre the section.
            box->addStretch(1);
            box->addWidget(toLayout_.front());
            // Needed because detaching a section hides it.
            toLayout_.front()->show();
            box->addStretch(1);
        }
        return;
    }
    // Read before the rebuild, which can move the bar. It is set again only after the document has
    // its new size, since a scroll bar clamps values to its range.
    const int scrolledTo = scroll_->verticalScrollBar()->value();
    document_->setSections(toLayout_, topPadding_, insets_.left(), insets_.right());
    scroll_->widget()->adjustSize();
    if (preserveScroll_) scroll_->verticalScrollBar()->setValue(scrolledTo);
}

}  // namespace pelorin
