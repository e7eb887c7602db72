#pragma once
// What the window sees of the running application: its parts (the model,
// the compiler, the log, the preview server, the activity stack, the
// notifier, the defaults) and the commands it gives it. The application
// controller implements it; the window never reaches the controller any
// other way. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "agent/answers/AgentAppOperations.h"

namespace pelorin {

class ApplicationInterface;
class Compiler;
class ModelController;
class LPProject;
class LogModel;
class PackageActionRunner;
class ServerController;
class SpinnerStack;
class UserDefaults;
class UserNotifier;
struct PackageAction;

class WindowAppOperations {
public:
    // Notification names posted once a starter kit's project exists; the
    // notification's "project" is the new project.
    static constexpr const char* didCreateFoundationProjectNotification =
        "LPModelControllerDidCreateNewZurbFoundationProject";
    static constexpr const char* didCreateTailwindCSSProjectNotification =
        "LPModelControllerDidCreateNewTailwindCSSProject";
    static constexpr const char* didCreateBootstrapProjectNotification =
        "LPModelControllerDidCreateNewBootstrapProject";

    virtual ~WindowAppOperations() = default;

    virtual UserDefaults& defaults() = 0;
    virtual ModelController& modelController() = 0;
    virtual Compiler& appCompiler() = 0;
    virtual LogModel& log() = 0;
    virtual ServerController& serverController() = 0;
    virtual SpinnerStack& spinnerStack() = 0;
    virtual UserNotifier& userNotifier() = 0;
    virtual PackageActionRunner& packageActionRunner() = 0;

    // The window's side of the model controller's requests; null without
    // a window.
    virtual void setApplicationInterface(std::shared_ptr<ApplicationInterface> interface) = 0;
    virtual std::shared_ptr<ApplicationInterface> applicationInterface() const = 0;

    // Makes the project (or framework) current and remembers it.
    virtual void selectProjectOrFramework(LPProject* project) = 0;
    // A new project in `folder` from a starter kit; 0 when the work started.
    virtual int makeNewProjectFromTemplate(const std::string& kind, const std::string& folder) = 0;
    virtual bool isFileWatchingPaused() const = 0;
    virtual void setFileWatchingPaused(bool paused) = 0;
    virtual bool isCompilingAnything() const = 0;
    virtual AgentBuildStart startBuild(LPProject* project, bool allowingInactiveBuildFolder,
                                       std::optional<bool> cleaning) = 0;
    virtual bool performPackageAction(const PackageAction& action, LPProject* project) = 0;
};

}  // namespace pelorin
