/*
 * Gathers what a file's result needs from its model item and the project above it, giving up
 * before anything is created when a required fact is missing.
 */
#include "pipeline/FileResultFactory.h"

#include "log/StandardResult.h"
#include "model/Entities.h"

namespace pelorin {

std::shared_ptr<StandardResult> makeFileResult(const LPFilesystemItem& item, int buildEnvironment) {
    LPProject* project = item.parentProject();
    if (!project) return nullptr;
    LPProjectRootFolder* root = project->rootFolder();
    if (!root) return nullptr;
    auto rootPath = root->inputFullPath();
    auto displayValue = project->displayValue();
    auto inputPath = item.inputFullPath();
    if (!rootPath || !displayValue || !inputPath) return nullptr;
    auto result = StandardResult::create(*inputPath, *rootPath, *displayValue, buildEnvironment);
    result->setFullPathOfOutputFile(item.outputFullPath());
    // An item without a type leaves the result's own default in place.
    if (auto type = item.fileType()) result->setTypeOfProcessedFile(*type);
    return result;
}

}  // namespace pelorin
