#pragma once
// A settings category as the settings container shows it: its sections,
// top to bottom. The sections belong to the category.
#include <vector>

namespace pelorin {

class SegmentedInspectorSectionView;

class SegmentedInspectorDataSource {
  public:
    virtual ~SegmentedInspectorDataSource() = default;
    virtual std::vector<SegmentedInspectorSectionView*> sectionViews() = 0;
};

}  // namespace pelorin
