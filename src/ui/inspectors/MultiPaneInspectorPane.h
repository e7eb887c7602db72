#pragma once
// A sectioned container for content with pages: above the sections a
// segmented control with one segment per page; a click shows that page.
// The page shown last is remembered across contents with pages (falling
// back to the first page when the new content has fewer), and forgotten
// when content without pages is shown, which gets its own header.
#include "ui/inspectors/MultiPaneInspectorDataSource.h"
#include "ui/inspectors/SectionedInspectorPane.h"

class QTabBar;

namespace pelorin {

class MultiPaneInspectorPane : public SectionedInspectorPane {
    Q_OBJECT
public:
    explicit MultiPaneInspectorPane(QObject* parent = nullptr);
    ~MultiPaneInspectorPane() override;

    QWidget* segmentedControlContainerView() const { return segmentsContainer_; }
    QTabBar* segmentedControl() const { return segments_; }

    void presentContentFromController(SectionedInspectorDataSource* content) override;
    // The segmented control's action.
    void segmentedControlAction(int selectedSegment);

private:
    QWidget* segmentsContainer_;
    QTabBar* segments_;
    int lastActivePane_ = 0;
};

}  // namespace pelorin
