#pragma once
// What the log model asks of the outline that shows it. Rows are the model's
// shown roots (LogModel::shownEntries()), each with its children below it.
// All calls arrive on the main thread.
#include "log/LogAnchorEntry.h"

namespace pelorin {

class LogModelView {
public:
    virtual ~LogModelView() = default;

    virtual void beginUpdates() = 0;
    virtual void endUpdates() = 0;
    // A top-level row appeared or went, at `index` of the shown roots.
    virtual void insertRow(std::size_t index) = 0;
    virtual void removeRow(std::size_t index) = 0;
    // Collapse the entry's row (its children stay as they are).
    virtual void collapseItem(const LogAnchorEntryPtr& entry) = 0;
    // Scroll the entry's row into view when its row is greater than 0.
    virtual void scrollEntryIntoView(const LogAnchorEntryPtr& entry) = 0;
    // Rebuild every row; rows take their expansion from their nodes.
    virtual void reloadData() = 0;
    // Expand or collapse the entry's row and its child rows to match their
    // nodes' isExpanded.
    virtual void updateExpandStateForFirstTwoLevels(const LogAnchorEntryPtr& entry) = 0;
};

}  // namespace pelorin
