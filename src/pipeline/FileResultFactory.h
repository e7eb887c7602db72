#pragma once
// The result of one file in one task group, made from its model item.
#include <memory>

namespace pelorin {

class LPFilesystemItem;
class StandardResult;

// Reads the item's project, that project's root folder path and display
// name, and the item's input path; null when any of them is missing.
// Otherwise the result carries the item's output path (when it has one) and
// file type. `buildEnvironment`: 0 production, 1 development. Main thread.
std::shared_ptr<StandardResult> makeFileResult(const LPFilesystemItem& item, int buildEnvironment);

}  // namespace pelorin
