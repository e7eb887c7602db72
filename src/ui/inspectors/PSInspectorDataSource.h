#pragma once
// A settings category as the settings container shows it: its sections,
// top to bottom. The sections belong to the category.
#include <vector>

namespace pelorin {

class PSSectionView;

class PSInspectorDataSource {
public:
    virtual ~PSInspectorDataSource() = default;
    virtual std::vector<PSSectionView*> sectionViews() = 0;
};

}  // namespace pelorin
