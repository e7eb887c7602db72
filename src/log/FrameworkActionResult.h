/*
 * Adds a framework's name to the common action entry and builds the row title from it. Severity,
 * messages and finalising are all inherited, so the creator reports progress through
 * ActionResultEntry and finalises at the end.
 */
#pragma once
// The log entry of one framework install, titled with the framework's name
// followed by " Action".
#include <memory>
#include <string>

#include "log/ActionResultEntry.h"

namespace pelorin {

class FrameworkActionResult : public ActionResultEntry {
public:
    // All three arguments are strings, so the compiler will not notice a wrong order: the name
    // comes first, then the project's path and its display text.
    FrameworkActionResult(std::string frameworkName, std::string pathToProject, std::string projectDisplayValue)
        : ActionResultEntry(std::move(pathToProject), std::move(projectDisplayValue)),
          frameworkName_(std::move(frameworkName)) {}
    static std::shared_ptr<FrameworkActionResult> create(std::string frameworkName, std::string pathToProject,
                                                         std::string projectDisplayValue) {
        return makeLogNode<FrameworkActionResult>(std::move(frameworkName), std::move(pathToProject),
                                                  std::move(projectDisplayValue));
    }

    const std::string& frameworkName() const { return frameworkName_; }
    // Built on each call: "Susy" gives "Susy Action".
    std::string anchorRowPrimaryText() const override { return frameworkName_ + " Action"; }

private:
    std::string frameworkName_;
};

}  // namespace pelorin
