#pragma once
// The log entry of one npm action in one project, titled "npm Action".
#include <memory>
#include <string>

#include "log/ActionResultEntry.h"

namespace pelorin {

class PackageActionResult : public ActionResultEntry {
public:
    using ActionResultEntry::ActionResultEntry;
    static std::shared_ptr<PackageActionResult> create(std::string pathToProject, std::string projectDisplayValue) {
        return makeLogNode<PackageActionResult>(std::move(pathToProject), std::move(projectDisplayValue));
    }

    std::string anchorRowPrimaryText() const override { return "npm Action"; }
};

}  // namespace pelorin
