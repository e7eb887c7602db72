/*
 * Rebuilds the tab bar from content with pages, or takes the content's own header when it has
 * none, then lays out header, sections and footer and shows the result in the frame. A tab change
 * comes back through segmentedControlAction, which records the page and presents the active
 * content again. lastActivePane_ carries the page from one content to the next.
 */
#include "ui/inspectors/MultiPaneInspectorPane.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QTabBar>

#include "ui/inspectors/InspectorBackgroundView.h"
#include "ui/inspectors/InspectorPaneSectionView.h"

namespace pelorin {

MultiPaneInspectorPane::MultiPaneInspectorPane(QObject* parent)
    : SectionedInspectorPane(parent),
      segmentsContainer_(new InspectorBackgroundView),
      segments_(new QTabBar) {
    segmentsContainer_->setObjectName("segmentedControlContainerView");
    segments_->setObjectName("segmentedControl");
    segments_->setExpanding(false);
    segments_->setDrawBase(false);
    segments_->setDocumentMode(true);
    auto* layout = new QHBoxLayout(segmentsContainer_);
    layout->setContentsMargins(15, 12, 15, 6);
    layout->addStretch(1);
    layout->addWidget(segments_);
    layout->addStretch(1);
    QObject::connect(segments_, &QTabBar::currentChanged, this,
                     [this](int index) { segmentedControlAction(index); });
}

// The layout made the tab bar a child of the container, so this deletes both.
MultiPaneInspectorPane::~MultiPaneInspectorPane() { delete segmentsContainer_; }

void MultiPaneInspectorPane::presentContentFromController(SectionedInspectorDataSource* content) {
    if (!content) return;
    if (auto* pages = dynamic_cast<MultiPaneInspectorDataSource*>(content)) {
        const std::vector<QString> titles = pages->orderedPaneTitles();
        const int n = static_cast<int>(titles.size());
        // With page 5 remembered and three titles, 5 >= 3 falls back to 0.
        if (lastActivePane_ >= n) lastActivePane_ = 0;
        pages->setIndexOfActivePane(lastActivePane_);
        {
            // Adding the first tab to an empty bar emits currentChanged(0); unblocked, that would
            // overwrite a remembered page 1 before it is selected below.
            const QSignalBlocker quiet(segments_);
            while (segments_->count() > 0) segments_->removeTab(0);
            for (const QString& title : titles) segments_->addTab(title);
            if (lastActivePane_ < n) segments_->setCurrentIndex(lastActivePane_);
        }
        setHeaderView(segmentsContainer_);
    } else {
        lastActivePane_ = 0;
        setHeaderView(content->headerView());
    }
    setPaneType(content->typeOfPane());
    sectionViewsToLayout() = content->mainContentViews();
    setFooterView(content->footerView());
    layoutContainerView();
    sectionViewsToLayout().clear();
    setActiveContentController(content);
    representInFrame();
}

void MultiPaneInspectorPane::segmentedControlAction(int selectedSegment) {
    // Minus one is what the tab bar reports when it has no current tab.
    if (selectedSegment == lastActivePane_ || selectedSegment < 0) return;
    lastActivePane_ = selectedSegment;
    if (auto* pages = dynamic_cast<MultiPaneInspectorDataSource*>(activeContentController()))
        presentContentFromController(pages);
}

}  // namespace pelorin
