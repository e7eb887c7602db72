#pragma once
// Content of a sectioned inspector: a header, the sections top to bottom
// and a footer, laid out scrolling, or the first section alone centred in
// the pane. The views belong to the content.
#include <optional>
#include <vector>

class QWidget;

namespace pelorin {

class InspectorPaneSectionView;

enum class SectionedInspectorPaneType : int { scrollable = 0, staticCentered = 2 };


class SectionedInspectorDataSource {
public:
    virtual ~SectionedInspectorDataSource() = default;
    virtual SectionedInspectorPaneType typeOfPane() { return SectionedInspectorPaneType::scrollable; }
    virtual QWidget* headerView() { return nullptr; }
    virtual std::vector<InspectorPaneSectionView*> mainContentViews() = 0;
    virtual QWidget* footerView() { return nullptr; }
};

// Content that wants to know when the container shows something else
// (also when the same content is presented again).
class SectionedInspectorListener {
public:
    virtual ~SectionedInspectorListener() = default;
    virtual void willResignActiveStatus() {}
};

}  // namespace pelorin
