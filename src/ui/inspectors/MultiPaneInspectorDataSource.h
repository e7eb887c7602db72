#pragma once
// Sectioned content with pages: the page titles, left to right, and the
// page the content answers for. The container writes indexOfActivePane
// before it asks for anything else.
#include <QString>
#include <vector>

#include "ui/inspectors/SectionedInspectorDataSource.h"

namespace pelorin {

class MultiPaneInspectorDataSource : public SectionedInspectorDataSource {
  public:
    virtual std::vector<QString> orderedPaneTitles() const = 0;
    virtual int indexOfActivePane() const = 0;
    virtual void setIndexOfActivePane(int index) = 0;
};

}  // namespace pelorin
