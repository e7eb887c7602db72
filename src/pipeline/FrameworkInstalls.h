#pragma once
// The compiler's framework installs, each a task group of its own type
// whose end reaches the compiler's listener with the install's log entry:
// the Sass libraries (Bourbon, Bitters, Susy) into a chosen folder, and
// Foundation into the project's folder, which is held unwatched meanwhile.
// What an install wrote joins the project's model. Main thread only.
#include <memory>
#include <string>

#include "pipeline/BuildTaskGroupType.h"
#include "pipeline/PackageFrameworkActions.h"
#include "platform/LivenessToken.h"

namespace pelorin {

class BuildTaskGroup;
class FrameworkEngine;
class FoundationEngine;
class FolderWatch;
class FrameworkActionResult;
class CompilerListener;
class ModelController;
class LPProject;
class TaskGroupRunner;

class FrameworkInstalls {
public:
    // `watch` holds the project folder unwatched during a Foundation
    // install; the listener (the compiler's, read when needed) hears of the
    // spinners and ends. Callbacks run only while `alive` holds.
    FrameworkInstalls(ModelController& modelController, FolderWatch& watch, CompilerListener* const& listener,
                      LivenessToken::Watch alive, TaskGroupRunner& runner);
    ~FrameworkInstalls();
    FrameworkInstalls(const FrameworkInstalls&) = delete;
    FrameworkInstalls& operator=(const FrameworkInstalls&) = delete;

    bool bourbonInstallFiles(const std::string& folder, LPProject* project);
    bool bittersInstallFiles(const std::string& folder, LPProject* project);
    bool susyInstallFiles(SusyVersion version, const std::string& folder, LPProject* project);
    bool zurbInstallFoundation(FoundationInstallType kind, LPProject* project, bool deleteAllExistingItems);
    void finishedFrameworkActionFromTaskGroup(const std::shared_ptr<BuildTaskGroup>& group,
                                              const std::shared_ptr<FrameworkActionResult>& result);
    // Made on first use.
    FrameworkEngine& frameworksEngine();
    FoundationEngine& zurbEngine();

private:
    // A registered group of the type for the project, its spinner shown;
    // null without a project folder.
    std::shared_ptr<BuildTaskGroup> beginFrameworkGroup(BuildTaskGroupType type, LPProject* project);

    ModelController& modelController_;
    FolderWatch& watch_;
    CompilerListener* const& listener_;
    LivenessToken::Watch alive_;
    TaskGroupRunner& runner_;
    std::unique_ptr<FrameworkEngine> frameworksEngine_;
    std::unique_ptr<FoundationEngine> zurbEngine_;
};

}  // namespace pelorin
