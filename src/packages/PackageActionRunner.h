#pragma once
// The build coordinator's entry point for npm actions. Each action runs as a
// task group of its own type (install 11, uninstall 12, update 13, prune
// 14): it shows in the activity area and among the active groups, the
// project folder is not watched while npm rewrites it, the action's log
// entry ("npm Action") is made at the start, npm runs through the project's
// npm queue (one action at a time per project), and at the end the entry is
// filled from npm's report, handed to the application, and the group ends
// with the notification of the entry. npm runs the packages' scripts only
// when the user approved running the project's (NpmScriptApproval), asked
// first when it names any. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "packages/PackageAction.h"
#include "platform/LivenessToken.h"

namespace pelorin {

class BuildTaskGroup;
class Compiler;
class LPProject;
class PackageActionResult;

class PackageActionRunner {
public:
    // Posted on the default notification centre, by the runner, when an
    // action has ended (its entry handed to the application, the folder
    // watched again, its group finished), whatever its outcome. User info:
    // "result" (std::shared_ptr<PackageActionResult>), "resultType"
    // (LPCompilerResultType), "actionType" (PackageActionType) and
    // "projectRootPath" (std::string, empty when the project had no folder).
    static constexpr const char* didPerformPackageActionNotification =
        "LPCompilerDidPerformPackageActionNotification";

    struct Hooks {
        // The application adds the finished action's entry to the log.
        std::function<void(const std::shared_ptr<PackageActionResult>&)> performedPackageAction;
        // The npm program; NpmTool::pathToNPMCLI() when empty.
        std::function<std::string()> npmPath;
    };

    PackageActionRunner(Compiler& compiler, Hooks hooks);
    ~PackageActionRunner();
    PackageActionRunner(const PackageActionRunner&) = delete;
    PackageActionRunner& operator=(const PackageActionRunner&) = delete;

    // Starts the action and returns at once; failures end up in the
    // action's log entry. An uninstall without packages does nothing.
    void performPackageAction(const PackageAction& action, LPProject* project);

private:
    struct Run;
    // Whether npm runs the packages' scripts: approved for the project
    // already, approved with the action, or approved when asked (the
    // project is looked up again after the question). False when the
    // project went meanwhile.
    bool decideOnScripts(PackageAction& action, LPProject*& project);
    void finishedPackageAction(const std::shared_ptr<Run>& run);

    Compiler& compiler_;
    Hooks hooks_;
    // Running actions by project root: the folder is watched again when the
    // last of them ends.
    std::map<std::string, int> unwatchedRoots_;
    LivenessToken alive_;
};

}  // namespace pelorin
