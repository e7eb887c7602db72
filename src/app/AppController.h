#pragma once
// The application's hub, without a window: owns the agent log ring, the
// log, the model controller and (made on first use) the agent activity
// monitor, command broker and server. It is the command layer's only view
// of the application (AgentAppOperations). Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent/answers/AgentAppOperations.h"
#include "app/WindowAppOperations.h"
#include "log/LPCompilerResultType.h"
#include "pipeline/CompilerListener.h"
#include "platform/Subscription.h"

namespace pelorin {

class AgentActivityMonitor;
class AppCompilerListener;
class AgentCommandBroker;
class AgentCommandExecutor;
class AgentLogRing;
class AgentReadModel;
class AgentServer;
class AppControllerBridge;
class ApplicationInterface;
class BrowserRefreshServer;
class BuildTaskGroup;
class Compiler;
class ModelController;
class LogModel;
struct ModelSpinnerItem;
class PackageActionResult;
class PackageActionRunner;
class PreviewTLSManager;
class ProjectBatchRunner;
class RefreshDispatch;
class SpinnerItem;
class SpinnerItemListener;
class SpinnerStack;
class StandardResult;
class ServerController;
class UserDefaults;
class UserNotifier;

class AppController : public AgentAppOperations,
                      public WindowAppOperations,
                      public BrowserRefreshListener,
                      public std::enable_shared_from_this<AppController> {
public:
    static constexpr std::size_t agentLogRingCapacity = 20000;

    struct Options {
        // Start from an empty store (--safe-start).
        bool safeStart = false;
        // The agent socket; AgentSocketPath::standard() when empty.
        std::string socketPath;
        // Whether the preview verb opens the address in a browser; a run
        // without a window only answers with it.
        bool opensPreviewBrowsers = false;
    };

    // Use make(): the activity monitor and the executor hold the controller
    // weakly.
    static std::shared_ptr<AppController> make(Options options, UserDefaults& defaults);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The interface the model controller's requests for it go to (the
    // activity area, errors, help, quitting, the selection, text editing);
    // null, the default, for a run without a window, which does them as
    // HeadlessAppBridge does. Main thread.
    void setApplicationInterface(std::shared_ptr<ApplicationInterface> interface) override;
    std::shared_ptr<ApplicationInterface> applicationInterface() const override;

    ModelController& modelController() override { return *modelController_; }
    Compiler& appCompiler() override { return *appCompiler_; }
    AppCompilerListener& compilerListener() { return *compilerListener_; }
    AgentLogRing& agentLogRing() { return *agentLogRing_; }
    LogModel& log() override { return *log_; }
    UserDefaults& defaults() override { return defaults_; }

    AgentActivityMonitor& agentActivityMonitor();
    AgentCommandBroker& agentCommandBroker();
    AgentServer& agentServer();
    std::shared_ptr<AgentCommandExecutor> makeAgentCommandExecutor();

    // Every enabled project and framework is refreshed after `delay` (the
    // refresh that follows the start); pending until then.
    void refreshEverythingAfter(std::chrono::milliseconds delay);

    // Starts listening on the agent socket; a failure becomes an error entry
    // "Agent Access Unavailable" in the log.
    void startAgentServer();
    // Stops the server and removes its socket file.
    void stopAgentServer();

    // The live preview, made on first use. startPreviewServers() starts its
    // servers; the project it serves is activePreviewProject().
    ServerController& serverController() override;
    void startPreviewServers();
    // The current project, which the preview serves and scripts act on: the
    // one selected last ("lastSelectedProjectUUID"), else the first project
    // in sidebar order; null without projects.
    LPProject* activePreviewProject();
    // Makes the project (or framework) current and remembers it; the
    // preview follows at once. Nothing changes for null.
    void selectProjectOrFramework(LPProject* project) override;
    // Pages connected to the refresh server follow what work changed: a
    // swap of the changed stylesheets when `allowInjection` (its sources
    // were stylesheets only), else a reload, after the active project's
    // refresh delay.
    void changedFilesShouldReachBrowsers(const std::vector<std::string>& changedPaths,
                                         bool allowInjection) override;
    // The preview server sent it to a page since it started.
    bool pagesShowStylesheet(const std::string& path) const override;
    FetchWait whenPagesFetched(const std::vector<std::string>& stylesheets,
                               std::function<void()> fetched) override;
    // Pages connected to the refresh server refresh now, or after
    // `delaySeconds` (a script asked).
    void refreshBrowsers(bool allowInjection, std::optional<double> delaySeconds);

    // A message for the user that is not about one file.
    void logAppMessage(const std::string& title, const std::string& message, const std::string& projectName,
                       LPCompilerResultType resultType = LPCompilerResultType::none);

    // The activity entries of long tasks (builds, task groups, model work).
    SpinnerStack& spinnerStack() override { return *spinnerStack_; }
    void pushSpinnerItem(const std::shared_ptr<SpinnerItem>& item);
    void popSpinnerItem(const std::shared_ptr<SpinnerItem>& item, bool removeImmediately);

    // Beeps, focus and desktop notifications by the user's event masks.
    UserNotifier& userNotifier() override { return *userNotifier_; }
    // A file a task group processed: its result goes into the log, then
    // beep and focus by its severity.
    void reportProcessedFile(BuildTaskGroup& group, const std::shared_ptr<StandardResult>& result);
    // A finished task group outside a build: its summary as a notification.
    void reportFinishedTaskGroup(BuildTaskGroup& group);
    // The compiler's npm actions (made on first use), and the end of one:
    // its entry goes into the log, then beep and focus by its result.
    PackageActionRunner& packageActionRunner() override;
    void compilerPerformedPackageAction(const std::shared_ptr<PackageActionResult>& result);
    // The model controller's activity entry, mirrored into the stack.
    void showModelSpinnerItem(const ModelSpinnerItem& item, bool push, bool removeImmediately);

    // AgentActivitySource
    bool isModelBusy() const override;
    std::optional<AgentActiveBuild> activeBuild() const override;
    bool isCompiling(const std::string& projectRootPath) const override;
    bool isCompilingAnything() const override;
    bool hasQueuedWork() const override;
    void whenModelIdle(std::function<void()> then) override;
    bool isStartRefreshPending() const override { return startRefreshPending_; }
    void whenStartRefreshBegun(std::function<void()> then) override;
    bool isSettingUpWatches() const override;
    void whenWatchesSetUp(std::function<void()> then) override;

    // AgentAppOperations
    bool isFileWatchingPaused() const override;
    void setFileWatchingPaused(bool paused) override;
    bool canBuild() const override { return true; }
    AgentBuildStart startBuild(LPProject* project, bool allowingInactiveBuildFolder,
                               std::optional<bool> cleaning) override;
    bool processFiles(const std::set<LPFile*>& files, AgentProcessMode mode) override;
    std::uint64_t taskGroupMark() const override;
    bool isWorkingOnFiles(const std::vector<std::string>& paths, std::uint64_t from,
                          std::uint64_t until) const override;
    bool checkSyntax(const std::set<LPFile*>& javascriptFiles) override;
    bool optimizeImages(const std::set<LPFile*>& files) override;
    bool canIndexProjects() const override;
    bool removeProject(LPProject* project) override;
    std::optional<bool> setProjectEnabled(LPProject* project, bool enabled) override;
    std::optional<std::string> previewURL(int addressType, const std::optional<std::string>& relativePath) override;
    void selectProjectToPreview(LPProject* project) override;
    bool previewInBrowser(const std::optional<std::string>& browserID, int addressType,
                          const std::optional<std::string>& relativePath) override;
    bool performPackageAction(const PackageAction& action, LPProject* project) override;

    // The window's commands that fill a project from what ships with the
    // application, for scripts. Each answers 0 when the work started, 1 when
    // it was refused (the log says why).
    // A Sass library ("bourbon", "bitters", "susy") into a folder of the
    // project that holds `projectPath`; Susy 3 for version 3, else Susy 2.
    int installSassLibrary(const std::string& library, const std::string& projectPath, const std::string& folder,
                           SusyVersion susyVersion);
    // Foundation into the project whose root folder is `projectPath`.
    int installFoundation(const std::string& projectPath, FoundationInstallType installType,
                          bool deleteAllExistingItems);
    // A new project in `folder` from a starter kit ("foundation",
    // "tailwindcss" or "bootstrap"). Without a window every question is
    // answered with its first button: a folder that is not empty is left
    // alone.
    int makeNewProjectFromTemplate(const std::string& kind, const std::string& folder) override;
    // The script checker's reserved names with "$" among them: names split
    // at commas, trimmed, empty ones dropped, joined with ", ".
    static std::string withDollarReserved(const std::string& names);

private:
    AppController(Options options, UserDefaults& defaults);
    void observeTemplateProjects();
    // Beeps, focuses and notifies as the masks say when watching is paused
    // or resumed.
    void observeFileWatchingPause();
    void templateProjectAdded(const std::string& notificationName, LPProject* project);
    // After Foundation was installed: once the model is idle, the project
    // builds into its build folder, which the preview serves, its
    // "scss/app.scss" and "js/app.js" get their outputs and script options,
    // and it is built.
    void setUpFoundationProject(const std::string& projectPath, FoundationInstallType installType);

    Options options_;
    UserDefaults& defaults_;
    std::unique_ptr<AgentLogRing> agentLogRing_;
    std::unique_ptr<LogModel> log_;
    std::shared_ptr<AppControllerBridge> bridge_;
    std::unique_ptr<ModelController> modelController_;
    std::shared_ptr<ProjectBatchRunner> batchRunner_;
    std::unique_ptr<Compiler> appCompiler_;
    std::unique_ptr<AppCompilerListener> compilerListener_;
    std::unique_ptr<PackageActionRunner> packageActionRunner_;
    std::unique_ptr<AgentActivityMonitor> agentActivityMonitor_;
    std::unique_ptr<AgentCommandBroker> agentCommandBroker_;
    std::unique_ptr<AgentServer> agentServer_;
    // What the agent server's network threads answer without the main
    // thread; its status is renewed at the end of every turn of the loop.
    std::shared_ptr<AgentReadModel> agentReadModel_;
    std::uint64_t agentStatusObserver_ = 0;
    AgentReadModel& agentReadModel();
    void publishAgentStatus();
    std::unique_ptr<SpinnerStack> spinnerStack_;
    std::unique_ptr<UserNotifier> userNotifier_;
    std::shared_ptr<SpinnerItem> modelSpinnerItem_;
    std::shared_ptr<SpinnerItemListener> modelSpinnerListener_;
    std::shared_ptr<ServerController> serverController_;
    // Shared with the server controller's worker, which makes the material.
    std::shared_ptr<PreviewTLSManager> tlsManager_;
    std::unique_ptr<BrowserRefreshServer> refreshServer_;
    std::unique_ptr<RefreshDispatch> refreshDispatch_;
    std::vector<Subscription> templateObservations_;
    Subscription pauseObservation_;
    bool startRefreshPending_ = false;
    std::vector<std::function<void()>> startRefreshWaiters_;
};

}  // namespace pelorin
