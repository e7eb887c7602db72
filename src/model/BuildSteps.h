#pragma once
// A project's build steps: replaced by the "buildSteps" list of its
// configuration file, kept when that list is missing or unreadable, the
// default step for a project without any, and single steps the user makes
// and deletes.
//
// A "Run Script" step's script arrives from elsewhere just as a hook's does,
// so it follows the same approval rule: it is switched on only when the
// approved hash of the script's identifier equals the SHA-256 text of its
// script (an empty script, our own placeholder, and a script the project
// already had unchanged while autoDisableUnknown is off need none).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/HookApprovals.h"
#include "platform/Value.h"

namespace pelorin {

class LPBuildStep;
class LPProject;

class BuildSteps {
public:
    enum Type : std::int64_t { processListedItems = 0, processAllRemaining = 1, runScript = 2 };

    static constexpr const char* defaultStepName = "Process All Remaining Files and Folders";
    static constexpr const char* fileScriptPlaceholder = "# Paste your script source code here.";
    static constexpr const char* newScriptPlaceholder = "# Paste your script here.";

    // Returns the names of the steps whose scripts were switched off for
    // want of approval, in the file's order.
    static std::vector<std::string> syncBuildSteps(LPProject& project, const Value::Dictionary* configuration,
                                                   const HookApprovals::Map& approvedHashes = {},
                                                   bool autoDisableUnknown = true);
    // A new step of the type at index `at` of the project's steps (past the
    // end: the last); null when the project is in no context.
    static LPBuildStep* makeBuildStep(std::int64_t type, LPProject& project, std::size_t at = 0);
    static void deleteBuildStep(LPBuildStep& step);
    // Adds the default step to a project that has no step.
    static void installDefaultBuildStep(LPProject& project);
};

}  // namespace pelorin
