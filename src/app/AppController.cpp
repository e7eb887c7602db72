/*
 * Builds and connects the log, the model controller, the compiler, the preview servers and the
 * agent server, and carries requests between them. The constructor makes the core parts in the
 * order they depend on each other, while the servers, brokers and package runner wait for their
 * first use. Requests from the model come in through AppControllerBridge, compiler results come in
 * through hooks and go to the log and then to the notifier, and agent commands end at a broker on
 * the main thread unless a published status or listing can answer them. Controllers come from
 * make(), because much of the code hands out weak references to a shared owner.
 */
#include "app/AppController.h"

#include <filesystem>
#include <iostream>

#include "agent/AgentCommandExecutor.h"
#include "agent/AgentServer.h"
#include "agent/AgentServerError.h"
#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentCommandBroker.h"
#include "agent/answers/AgentFilesBroker.h"
#include "agent/answers/AgentReadModel.h"
#include "agent/wire/AgentSocketPath.h"
#include "app/AppCompilerListener.h"
#include "app/SpinnerStack.h"
#include "app/TaskGroupNotifications.h"
#include "app/UserNotifier.h"
#include "indexing/FolderWatcher.h"
#include "indexing/ProjectBatchRunner.h"
#include "log/AppMessageEntry.h"
#include "log/LogModel.h"
#include "log/PackageActionResult.h"
#include "log/StandardResult.h"
#include "log/agentlog/AgentLogRing.h"
#include "model/ApplicationLink.h"
#include "model/Entities.h"
#include "model/HeadlessAppBridge.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectBatchSteps.h"
#include "model/ProjectConfigFile.h"
#include "model/ProjectLifecycle.h"
#include "model/SettingsSyncer.h"
#include "packages/PackageActionRunner.h"
#include "pipeline/Build.h"
#include "pipeline/Compiler.h"
#include "platform/AlertService.h"
#include "platform/EnvironmentDelay.h"
#include "platform/LivenessToken.h"
#include "platform/MainLoop.h"
#include "platform/MainLoopWorkQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "preview/BrowserRefreshServer.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewHostLedger.h"
#include "preview/PreviewServerSnapshotFactory.h"
#include "preview/PreviewTLSManager.h"
#include "preview/RefreshDispatch.h"
#include "preview/ServerController.h"
#include "shared/DefaultsKeys.h"
#include "shared/SpinnerItem.h"

#include <algorithm>

namespace pelorin {

// The model controller's view of the application: application messages go
// into the log; alerts go to AlertService (without a window: logged with
// their first answer taken); watching goes to the compiler. What belongs to
// the interface goes to the application interface when one is set, else is
// done as without a window (HeadlessAppBridge).
class AppControllerBridge : public HeadlessAppBridge, public std::enable_shared_from_this<AppControllerBridge> {
public:
    // The owner is held as a plain pointer because the owner itself keeps this bridge. It stays
    // valid until detach() clears it in the owner's destructor.
    explicit AppControllerBridge(AppController* owner) : owner_(owner) {}
    // Main thread.
    void setInterface(std::shared_ptr<ApplicationInterface> interface) { interface_ = std::move(interface); }
    const std::shared_ptr<ApplicationInterface>& interface() const { return interface_; }

    void showAppMessage(const ModelAppMessage& message) override {
        // The log's entry is also the console's line.
        if (owner_) owner_->logAppMessage(message.title, message.message, message.projectName, resultType(message));
        else
            HeadlessAppBridge::showAppMessage(message);
        // The message is captured by value: called from another thread, the lambda runs on a later
        // turn of the main loop, after the caller's reference may have ended.
        onInterface([message](ApplicationInterface& ui) { ui.showAppMessage(message); });
    }
    void presentError(const std::string& description) override {
        HeadlessAppBridge::presentError(description);
        onInterface([description](ApplicationInterface& ui) { ui.presentError(description); });
    }
    void openHelpPage(ModelHelpTopic topic) override {
        onInterface([topic](ApplicationInterface& ui) { ui.openHelpPage(topic); });
    }
    void terminateApplication() override {
        HeadlessAppBridge::terminateApplication();
        onInterface([](ApplicationInterface& ui) { ui.terminateApplication(); });
    }
    void beginDataMigrationProgress() override {
        onInterface([](ApplicationInterface& ui) { ui.beginDataMigrationProgress(); });
    }
    void endDataMigrationProgress() override {
        onInterface([](ApplicationInterface& ui) { ui.endDataMigrationProgress(); });
    }
    void rearrangeProjectAndFileTrees() override {
        onInterface([](ApplicationInterface& ui) { ui.rearrangeProjectAndFileTrees(); });
    }
    // The caller needs the answer at once, so the question cannot be posted like the other
    // interface calls. Other threads, and an application without an interface, get false.
    bool isTextEditInProgress() override {
        return MainLoop::isMain() && interface_ && interface_->isTextEditInProgress();
    }
    void endTextEditing() override {
        if (MainLoop::isMain() && interface_) interface_->endTextEditing();
    }
    // Without a window an alert is answered at once; what it said goes into
    // the log, where the user (or an agent) can read it.
    int runModalAlert(const ModelAlert& alert) override {
        // The answer comes from the headless bridge alone, and the log entry follows it. The two
        // strings are copied into the lambda because it may be posted and run after the alert has
        // gone.
        const int answer = HeadlessAppBridge::runModalAlert(alert);
        onOwner([title = alert.messageText, text = alert.informativeText](AppController& owner) {
            owner.logAppMessage(title, text, "", LPCompilerResultType::warning);
        });
        return answer;
    }
    void skipNextChange(const std::string& path) override {
        HeadlessAppBridge::skipNextChange(path);
        onCompiler([path](Compiler& c) { c.skipNextChange(path); });
    }
    // The headless bridge is told the path alone; the digest goes to the compiler, which has a
    // separate overload for it.
    void skipNextChange(const std::string& path, const std::string& contentDigest) override {
        HeadlessAppBridge::skipNextChange(path);
        onCompiler([path, contentDigest](Compiler& c) { c.skipNextChange(path, contentDigest); });
    }
    void watchFolder(const std::string& path) override {
        HeadlessAppBridge::watchFolder(path);
        onCompiler([path](Compiler& c) { c.watchFolder(path); });
    }
    void stopWatchingFolders(const std::vector<std::string>& paths) override {
        HeadlessAppBridge::stopWatchingFolders(paths);
        onCompiler([paths](Compiler& c) { c.stopWatchingFolders(paths); });
    }
    // The two receivers are told different things: the headless bridge stops watching the folder,
    // while the compiler is asked to hold its changes until endRefreshHolds().
    void holdChangesDuringRefresh(const std::string& path) override {
        HeadlessAppBridge::stopWatchingFolders({path});
        onCompiler([path](Compiler& c) { c.holdChangesDuringRefresh(path); });
    }
    void endRefreshHolds() override {
        onCompiler([](Compiler& c) { c.endRefreshHolds(); });
    }
    // These calls carry plain pointers to model items, so they are not posted for later, when an
    // item might be gone. Off the main thread, or after detach(), the request is dropped.
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) override {
        if (MainLoop::isMain() && hasCompiler()) compiler_->autoBuildItemsAffectedDuringProjectRefresh(items);
    }
    void buildImportersOf(const std::vector<LPFilesystemItem*>& items) override {
        if (MainLoop::isMain() && hasCompiler()) compiler_->buildImportersOf(items);
    }
    // The current project is the application controller's.
    // The current project is the application controller's; the interface
    // shows it selected.
    void selectProjectOrFramework(LPProject* project) override {
        // The owner stores the selection before the interface is told, so whatever reads the
        // current project back during the interface's call gets the new one. Null and deleted
        // projects change nothing in either place.
        if (!MainLoop::isMain() || !owner_) return;
        owner_->selectProjectOrFramework(project);
        if (interface_ && project && !project->isDeleted()) interface_->selectProjectOrFramework(project);
    }
    // The interface's own selection wins when there is an interface, and may differ from the
    // remembered project. Without one, the project the preview would serve stands in for it.
    LPProject* selectedProjectOrFramework() override {
        if (!MainLoop::isMain() || !owner_) return nullptr;
        return interface_ ? interface_->selectedProjectOrFramework() : owner_->activePreviewProject();
    }
    LPProject* projectCurrentlyBuilding() override {
        if (!MainLoop::isMain() || !hasCompiler()) return nullptr;
        const std::shared_ptr<Build>& build = compiler_->activeBuild();
        return build ? build->associatedProject() : nullptr;
    }
    // The model's activity entry shows in the activity stack like any other.
    void pushSpinnerItem(ModelSpinnerItem& item) override {
        HeadlessAppBridge::pushSpinnerItem(item);
        // The false is the removeImmediately argument, which has no effect on a push. The item is
        // copied because the model may change or drop its own entry before a posted call runs.
        onOwner([copy = item](AppController& owner) { owner.showModelSpinnerItem(copy, true, false); });
        onInterface([copy = item](ApplicationInterface& ui) mutable { ui.pushSpinnerItem(copy); });
    }
    void popSpinnerItem(ModelSpinnerItem& item, bool removeImmediately) override {
        HeadlessAppBridge::popSpinnerItem(item, removeImmediately);
        onOwner([copy = item, removeImmediately](AppController& owner) {
            owner.showModelSpinnerItem(copy, false, removeImmediately);
        });
        onInterface([copy = item, removeImmediately](ApplicationInterface& ui) mutable {
            ui.popSpinnerItem(copy, removeImmediately);
        });
    }
    // Once, on the main thread, before any other thread asks for the compiler.
    void setCompiler(Compiler* compiler) {
        // The pointer and its watch are set together, and other threads read both without a lock.
        // That is why this must be done before a second thread can reach onCompiler().
        compiler_ = compiler;
        compilerWatch_ = compilerAttached_.watch();
    }
    // Cuts the bridge off from a controller that is going away. Tasks already posted find owner_
    // and interface_ empty or the compiler's watch ended, and do nothing. compiler_ keeps its old
    // value, so code must ask hasCompiler() before using it.
    void detach() {
        owner_ = nullptr;
        interface_.reset();
        compilerAttached_.end();
    }

private:
    static LPCompilerResultType resultType(const ModelAppMessage& message) {
        // A notice maps to none, which logAppMessage() takes as "leave the entry's own result
        // type". A warning or an error is set on the entry explicitly.
        switch (message.severity) {
            case ModelAppMessage::Severity::warning: return LPCompilerResultType::warning;
            case ModelAppMessage::Severity::error: return LPCompilerResultType::error;
            case ModelAppMessage::Severity::notice: break;
        }
        return LPCompilerResultType::none;
    }

    // The compiler lives on the main thread; a request from the indexing
    // thread (a configuration file written during a refresh) is posted there,
    // where it arrives before the watcher reports the write.
    void onCompiler(std::function<void(Compiler&)> fn) {
        // On the main thread the function runs before this returns, so the compiler knows of a
        // skipped change by the time the caller goes on to write the file. From other threads it
        // is queued.
        if (!compiler_) return;
        if (MainLoop::isMain()) {
            if (hasCompiler()) fn(*compiler_);
            return;
        }
        // The watch is copied into the task and tested when the task runs, on the thread that ends
        // it. The compiler cannot go away between that test and the call.
        MainLoop::post([alive = compilerWatch_, compiler = compiler_, fn = std::move(fn)] {
            if (alive) fn(*compiler);
        });
    }

    // Runs at once on the main thread, and is posted from others. Callers therefore capture their
    // arguments by value and cannot count on the work being done when this returns.
    void onOwner(std::function<void(AppController&)> fn) {
        if (MainLoop::isMain()) {
            if (owner_) fn(*owner_);
            return;
        }
        std::weak_ptr<AppControllerBridge> weak = weak_from_this();
        MainLoop::post([weak, fn = std::move(fn)] {
            // Both tests are needed: the bridge may have been destroyed since the post, or it may
            // still be held elsewhere, as by the model controller's options, with its owner
            // already detached.
            if (auto self = weak.lock(); self && self->owner_) fn(*self->owner_);
        });
    }

    // Interface calls run on the main thread (posted there from others).
    void onInterface(std::function<void(ApplicationInterface&)> fn) {
        if (MainLoop::isMain()) {
            if (interface_) fn(*interface_);
            return;
        }
        std::weak_ptr<AppControllerBridge> weak = weak_from_this();
        MainLoop::post([weak, fn = std::move(fn)] {
            if (auto self = weak.lock(); self && self->interface_) fn(*self->interface_);
        });
    }

    // True from setCompiler() until detach(). The watch matters as well as the pointer, since the
    // pointer is not cleared.
    bool hasCompiler() const { return compiler_ && compilerWatch_.isAlive(); }

    AppController* owner_;
    std::shared_ptr<ApplicationInterface> interface_;
    // Null until setCompiler(), which the constructor can call only after the model controller
    // exists. Requests the model makes before that are dropped by onCompiler().
    Compiler* compiler_ = nullptr;
    // Ends when the application controller detaches; other threads check
    // the watch taken when the compiler was set, never the token itself.
    LivenessToken compilerAttached_;
    LivenessToken::Watch compilerWatch_;
};

// The cancel button of the model's activity entry goes to the model
// controller.
class ModelSpinnerListener : public SpinnerItemListener {
public:
    // The pointer may be null. The controller's destructor clears it through model_, since the
    // listener is shared and may live longer than the model.
    explicit ModelSpinnerListener(ModelController* model) : model_(model) {}
    void cancelRequestedForSpinnerItem(SpinnerItem&) override {
        if (model_) model_->batches().cancelSpinnerItem(model_->app().spinnerItem());
    }
    ModelController* model_;
};

// Construction takes two steps because weak_from_this() gives an empty pointer until a shared_ptr
// owns the object. Observing the pause from the constructor would leave a callback that could
// never find its controller.
std::shared_ptr<AppController> AppController::make(Options options, UserDefaults& defaults) {
    std::shared_ptr<AppController> controller(new AppController(std::move(options), defaults));
    controller->observeFileWatchingPause();
    return controller;
}

void AppController::observeFileWatchingPause() {
    // Whoever switched it (a menu, the shortcut, the client, an agent), the
    // user hears of it as the masks say, once the switching code is through.
    std::weak_ptr<AppController> weak = weak_from_this();
    // The value passed to the observer is ignored. The task reads the state when it runs, so a
    // pause that is undone before the loop turns is reported as resumed, not as a pause that no
    // longer holds.
    pauseObservation_ = appCompiler_->observePathWatcherIsPaused([weak](bool) {
        MainLoop::post([weak] {
            std::shared_ptr<AppController> self = weak.lock();
            // The controller may have been released between the switch and this turn; the lock
            // then fails and nobody is notified.
            if (!self || !self->userNotifier_ || !self->appCompiler_) return;
            using E = UserNotificationEvent;
            const bool paused = self->appCompiler_->pathWatcherIsPaused();
            const E::Mask event = paused ? E::fileWatchingPaused : E::fileWatchingResumed;
            self->userNotifier_->beepAndFocusApp(event);
            self->userNotifier_->notifyUser(
                event, paused ? "File-Watching Paused" : "File-Watching Resumed",
                paused ? "Changes to files will be ignored" : "Changes to files will be processed");
        });
    });
}

// The order follows the references: the log needs the ring, the model controller needs the bridge,
// the compiler needs the model controller, and the bridge then gets the compiler. The log comes
// before the bridge because a message from the model goes straight into it, even while the model
// controller is still being made.
AppController::AppController(Options options, UserDefaults& defaults)
    : options_(std::move(options)), defaults_(defaults) {
    agentLogRing_ = std::make_unique<AgentLogRing>(agentLogRingCapacity);
    log_ = std::make_unique<LogModel>(*agentLogRing_, defaults_);
    bridge_ = std::make_shared<AppControllerBridge>(this);
    ModelController::Options modelOptions;
    modelOptions.safeStart = options_.safeStart;
    modelOptions.appBridge = bridge_;
    // The environment can override the delay in milliseconds. The value already in modelOptions is
    // handed in as the fallback, so the model controller's default stays defined in one place.
    modelOptions.settingsFileRewriteDelay =
        delayFromEnvironment("PELORIN_CONFIG_REWRITE_DELAY_MS", modelOptions.settingsFileRewriteDelay);
    modelController_ = std::make_unique<ModelController>(std::move(modelOptions));
    // Kept as a member because canIndexProjects() answers by whether there is a runner.
    batchRunner_ = ProjectBatchRunner::install(*modelController_);
    appCompiler_ = std::make_unique<Compiler>(*modelController_);
    bridge_->setCompiler(appCompiler_.get());
    AppCompilerListener::Hooks compilerHooks;
    // Handed over as a function, not a pointer, because agentActivityMonitor() calls
    // shared_from_this(), which throws while the constructor is still running.
    compilerHooks.monitor = [this] { return &agentActivityMonitor(); };
    // These hooks capture a plain this. The destructor therefore takes the listener off the
    // compiler before the members the hooks use are released.
    compilerHooks.processedFile = [this](BuildTaskGroup& group, const std::shared_ptr<StandardResult>& result) {
        reportProcessedFile(group, result);
    };
    compilerHooks.taskGroupFinished = [this](BuildTaskGroup& group) { reportFinishedTaskGroup(group); };
    compilerHooks.pushSpinnerItem = [this](const std::shared_ptr<SpinnerItem>& item) { pushSpinnerItem(item); };
    compilerHooks.popSpinnerItem = [this](const std::shared_ptr<SpinnerItem>& item, bool removeImmediately) {
        popSpinnerItem(item, removeImmediately);
    };
    compilerHooks.foundationInstalled = [this](const std::string& projectPath, FoundationInstallType installType) {
        setUpFoundationProject(projectPath, installType);
    };
    compilerListener_ = std::make_unique<AppCompilerListener>(*log_, std::move(compilerHooks));
    // The compiler has two listeners: file results and builds go to the AppCompilerListener, while
    // browser refreshes come directly to this controller.
    appCompiler_->setListener(compilerListener_.get());
    appCompiler_->setBrowserRefreshListener(this);

    // What reading and applying a project's configuration file has to say
    // (a path leading outside the project ignored, an unreadable file kept)
    // goes into the log as a warning: each line is a problem with the file.
    // Those readers may run on the indexing thread.
    std::weak_ptr<AppControllerBridge> weakBridge = bridge_;
    // The line is posted even from the main thread, so it is logged after the reader is through.
    // The sinks are set through static functions and may outlast this controller, so they hold the
    // bridge weakly and drop the line once it is gone.
    auto settingsLine = [weakBridge](const std::string& line) {
        MainLoop::post([weakBridge, line] {
            if (auto bridge = weakBridge.lock())
                bridge->showAppMessage({"Project Settings", line, {}, ModelAppMessage::Severity::warning});
        });
    };
    SettingsSyncer::setLogSink(settingsLine);
    ProjectConfigFile::setLogSink(settingsLine);

    spinnerStack_ = std::make_unique<SpinnerStack>();
    userNotifier_ = std::make_unique<UserNotifier>(defaults_);
    compilerListener_->setUserNotifier(userNotifier_.get());
}

void AppController::setApplicationInterface(std::shared_ptr<ApplicationInterface> interface) {
    bridge_->setInterface(std::move(interface));
}

std::shared_ptr<ApplicationInterface> AppController::applicationInterface() const {
    return bridge_->interface();
}

void AppController::pushSpinnerItem(const std::shared_ptr<SpinnerItem>& item) { spinnerStack_->push(item); }

void AppController::popSpinnerItem(const std::shared_ptr<SpinnerItem>& item, bool removeImmediately) {
    spinnerStack_->pop(item, removeImmediately);
}

// Shows the model's entry through one SpinnerItem that is made on first use and then reused. Push
// and pop must pass the same object for the stack to match them, which a new item for each call
// would break.
void AppController::showModelSpinnerItem(const ModelSpinnerItem& item, bool push, bool removeImmediately) {
    if (!modelSpinnerItem_) {
        modelSpinnerItem_ = SpinnerItem::make();
        modelSpinnerListener_ = std::make_shared<ModelSpinnerListener>(modelController_.get());
        modelSpinnerItem_->setListener(modelSpinnerListener_);
    }
    // The fields are copied on a pop as well as on a push, so the entry shows its last message and
    // its finished state while it leaves the stack.
    modelSpinnerItem_->setMessage(item.message);
    modelSpinnerItem_->setCanCancel(item.canCancel);
    modelSpinnerItem_->setIsFinished(item.isFinished);
    if (push) spinnerStack_->push(modelSpinnerItem_);
    else spinnerStack_->pop(modelSpinnerItem_, removeImmediately);
}

// The result is in the log before the notifier hears of it, so a user who follows the notification
// finds the entry there. A null result is neither logged nor notified.
void AppController::reportProcessedFile(BuildTaskGroup& group,
                                        const std::shared_ptr<StandardResult>& result) {
    if (!result) return;
    log_->addEntry(result);
    userNotifier_->fileProcessed(group, *result);
}

// The user's notification goes first. The posted notification carries this controller as its
// sender, so observers can tell whose group has finished.
void AppController::reportFinishedTaskGroup(BuildTaskGroup& group) {
    userNotifier_->taskGroupFinished(group);
    NotificationCenter::defaultCenter().post(kDidFinishTaskGroupNotification, this);
}

// Made on first use. The runner keeps a reference to the compiler, which is why the destructor
// releases the runner first.
PackageActionRunner& AppController::packageActionRunner() {
    if (!packageActionRunner_) {
        PackageActionRunner::Hooks hooks;
        hooks.performedPackageAction = [this](const std::shared_ptr<PackageActionResult>& result) {
            compilerPerformedPackageAction(result);
        };
        packageActionRunner_ = std::make_unique<PackageActionRunner>(*appCompiler_, std::move(hooks));
    }
    return *packageActionRunner_;
}

// The runner's results end here through its hook. Log first, then one sound or focus event chosen
// by the result type.
void AppController::compilerPerformedPackageAction(const std::shared_ptr<PackageActionResult>& result) {
    if (!result) return;
    log_->addEntry(result);
    using E = UserNotificationEvent;
    switch (result->resultType()) {
        // A result without a type counts as a success, so it leads to the same event as an
        // explicit one.
        case LPCompilerResultType::none:
        case LPCompilerResultType::success:
            userNotifier_->beepAndFocusApp(E::packageActionSuccess);
            break;
        case LPCompilerResultType::warning:
            userNotifier_->beepAndFocusApp(E::packageActionWithWarnings);
            break;
        case LPCompilerResultType::error:
            userNotifier_->beepAndFocusApp(E::packageActionFailure);
            break;
        // Reached by result types the cases above do not name. The entry is already in the log;
        // here the value is noted on standard output and the undefined event is sent.
        default:
            std::cout << "Unknown LPCompilerResultType in compilerPerformedPackageAction(withResult:)" << std::endl;
            userNotifier_->beepAndFocusApp(E::undefined);
            break;
    }
}

// True means that the request was handed to the runner, not that the action succeeded. The outcome
// arrives in compilerPerformedPackageAction().
bool AppController::performPackageAction(const PackageAction& action, LPProject* project) {
    packageActionRunner().performPackageAction(action, project);
    return true;
}

// By the time this runs the last shared owner is gone, so each weak.lock() in the callbacks fails
// and they do nothing. What is left to order by hand are the plain pointers and references between
// the members.
AppController::~AppController() {
    // The server controller goes first because its hooks use refreshDispatch_ and refreshServer_
    // through this. Both must still be valid members if stopping calls a hook.
    serverController_.reset();
    refreshDispatch_.reset();
    if (refreshServer_) refreshServer_->stop();
    refreshServer_.reset();
    if (agentServer_) agentServer_->stop();
    // From here on, model requests no longer reach this controller or the compiler, although both
    // the model and the compiler still exist for a few lines.
    bridge_->detach();
    if (agentStatusObserver_) MainLoop::removeTurnObserver(agentStatusObserver_);
    // The read model is shared with the executor's answerers and may outlive this controller. Its
    // generation function holds plain pointers into the model's context, so it is detached while
    // the model is still there.
    if (agentReadModel_) agentReadModel_->detach();
    // The broker was given a reference to the monitor, so it goes before the monitor does.
    agentCommandBroker_.reset();
    agentActivityMonitor_.reset();
    packageActionRunner_.reset();
    // Both listeners are taken off before the compiler is destroyed, so its own shutdown cannot
    // call back into a controller that is half gone. The model controller follows, since the
    // compiler refers to it.
    appCompiler_->setListener(nullptr);
    appCompiler_->setBrowserRefreshListener(nullptr);
    pauseObservation_.cancel();
    appCompiler_.reset();
    modelController_.reset();
    userNotifier_.reset();
    spinnerStack_.reset();
    // The stack or another holder of the item may still have the listener. With the pointer
    // cleared, a late press on cancel does nothing.
    if (modelSpinnerListener_) static_cast<ModelSpinnerListener&>(*modelSpinnerListener_).model_ = nullptr;
}

// The monitor gets its source as a weak pointer, so it does not keep the controller alive. It
// needs shared_from_this(), hence the creation on first use.
AgentActivityMonitor& AppController::agentActivityMonitor() {
    if (!agentActivityMonitor_)
        agentActivityMonitor_ = std::make_unique<AgentActivityMonitor>(
            std::weak_ptr<AgentActivitySource>(std::static_pointer_cast<AgentActivitySource>(shared_from_this())));
    return *agentActivityMonitor_;
}

AgentCommandBroker& AppController::agentCommandBroker() {
    if (!agentCommandBroker_) {
        // Fetched before the broker is built, because the broker takes it by reference and shares
        // it with the compiler listener's monitor hook.
        AgentActivityMonitor& monitor = agentActivityMonitor();
        std::weak_ptr<AppController> weak = weak_from_this();
        agentCommandBroker_ = std::make_unique<AgentCommandBroker>(
            *modelController_, *agentLogRing_, monitor, std::static_pointer_cast<AgentAppOperations>(shared_from_this()),
            defaults_, [weak](const std::string& title, const std::string& message, const std::string& project) {
                if (auto self = weak.lock()) self->logAppMessage(title, message, project, LPCompilerResultType::error);
            });
        // May still be null here. agentReadModel() sets it on an existing broker, so the two are
        // linked whichever is made first.
        agentCommandBroker_->setReadModel(agentReadModel_);
    }
    return *agentCommandBroker_;
}

// Made on first use, and from then on kept current by a turn observer on the main loop.
AgentReadModel& AppController::agentReadModel() {
    if (!agentReadModel_) {
        agentReadModel_ = std::make_shared<AgentReadModel>();
        if (agentCommandBroker_) agentCommandBroker_->setReadModel(agentReadModel_);
        // Listings follow the items and the projects that hold them.
        if (ObjectContext* context = modelController_->contexts().mainContext()) {
            const EntityDescription* items = context->model().entity(LPFilesystemItem::entityName());
            const EntityDescription* projects = context->model().entity(LPProject::entityName());
            // One number covers both entities: an item generation of 4 and a project generation of
            // 7 give 11, and a project generation of 8 gives 12. The pointers are captured once,
            // so the model's context has to stay in place for as long as the function is in use.
            if (items && projects)
                agentReadModel_->setGeneration(
                    [context, items, projects] { return context->generation(*items) + context->generation(*projects); });
        }
        // Published at once, so that a status exists before the observer's first turn. A network
        // thread may ask for it right after the executor is made.
        publishAgentStatus();
        std::weak_ptr<AppController> weak = weak_from_this();
        agentStatusObserver_ = MainLoop::addTurnObserver([weak] {
            if (auto self = weak.lock()) self->publishAgentStatus();
        });
    }
    return *agentReadModel_;
}

// Takes a fresh status on the main thread and stores it in the read model, from which other
// threads answer. The members are tested because turns can come before or after the parts exist.
void AppController::publishAgentStatus() {
    // Without making the broker: it holds this controller.
    if (agentReadModel_ && modelController_ && appCompiler_ && agentLogRing_)
        agentReadModel_->publishStatus(AgentCommandBroker::status(*this, *modelController_, *agentLogRing_));
}

std::shared_ptr<AgentCommandExecutor> AppController::makeAgentCommandExecutor() {
    std::weak_ptr<AppController> weak = weak_from_this();
    // Called for its effect: it makes agentReadModel_, which is copied on the next line and
    // captured by both answerers. They hold it as a shared pointer, so they need nothing from the
    // controller on their own threads.
    agentReadModel();
    // The status is answered on the network thread, listings that are
    // still current on the executor's workers; everything else waits its
    // turn on the main thread.
    std::shared_ptr<AgentReadModel> read = agentReadModel_;
    auto answerer = [read](const AgentCommand& command) -> std::optional<AgentReply> {
        // An empty answer passes the command on to the next stage. For instance, a files command
        // gets nothing here, is tried by workerAnswerer, and goes to the main thread if that has
        // no current listing either.
        if (command.kind != AgentCommandKind::status) return std::nullopt;
        return read->statusReply();
    };
    auto workerAnswerer = [read](const AgentCommand& command) -> std::optional<AgentReply> {
        if (command.kind != AgentCommandKind::files) return std::nullopt;
        if (std::optional<AgentFileList> l = read->list(command.record<AgentFileListRequest>()))
            return AgentReply::success(*l);
        return std::nullopt;
    };
    // On the main thread.
    auto handle = [weak](AgentCommand command, AgentCommandExecutor::Completion completion) {
        std::shared_ptr<AppController> self = weak.lock();
        if (!self) {
            completion(AgentReply::failure(503, "notRunning", "Pelorin is shutting down."));
            return;
        }
        // The status the network threads give is renewed before each
        // reply leaves, so that a client sees what its command did.
        auto reply = [weak, completion = std::move(completion)](AgentReply r) {
            // The status is built from model objects, so it is renewed on the main thread and
            // skipped elsewhere. It comes before completion(), because afterwards the client may
            // already be asking.
            if (MainLoop::isMain())
                if (auto self = weak.lock()) self->publishAgentStatus();
            completion(std::move(r));
        };
        // Success and failure both end in the same reply function, so a command that throws is
        // answered too, with status 500, and the client is not left waiting.
        self->agentCommandBroker().reply(std::move(command)).start(
            reply, [reply](const std::exception_ptr&) {
                reply(AgentReply::failure(500, "unexpected", "The command failed unexpectedly."));
            });
    };
    return std::make_shared<AgentMainLoopExecutor>(
        [weak, handle](AgentCommand command, AgentCommandExecutor::Completion completion) {
            // A listing request that arrives while its project's copy is
            // being taken has its page cut and encoded on a worker once the
            // copy is there; a burst of such requests would otherwise hold
            // the main thread for tens of milliseconds.
            std::shared_ptr<AppController> self = weak.lock();
            if (self && command.kind == AgentCommandKind::files) {
                AgentFilesBroker& files = self->agentCommandBroker().files();
                // True means that the callback has taken over the request and will complete it.
                // The lambda therefore copies command and completion instead of moving them: when
                // the result is false, the originals are still needed below.
                const bool waits = files.answerOnceTaken(
                    command.record<AgentFileListRequest>(), [handle, command, completion](std::optional<AgentFileList> page) mutable {
                        if (page) {
                            completion(AgentReply::success(*page));
                            return;
                        }
                        // The copy could not supply the page, so the request starts over on the
                        // main thread, like any other command.
                        MainLoopWorkQueue::shared().add(
                            [handle, command = std::move(command), completion = std::move(completion)]() mutable {
                                handle(std::move(command), std::move(completion));
                            });
                    });
                if (waits) return;
            }
            // Reached by commands other than files, by listings that do not wait, and by a
            // controller already gone, for which handle() answers 503.
            handle(std::move(command), std::move(completion));
        },
        std::move(answerer), std::move(workerAnswerer));
}

AgentServer& AppController::agentServer() {
    if (!agentServer_) {
        agentServer_ = std::make_unique<AgentServer>(makeAgentCommandExecutor());
        // The build's tools share the user's uid; neither they, nor what they
        // start, nor the application's other processes drive the application.
        agentServer_->setRefusesOwnProcesses(true);
        std::weak_ptr<AppController> weak = weak_from_this();
        agentServer_->setRefusalListener([weak](const std::string& reason) {
            // The log belongs to the main thread, so the line is posted there whichever thread
            // reports the refusal.
            MainLoop::post([weak, reason] {
                if (std::shared_ptr<AppController> c = weak.lock())
                    c->logAppMessage(
                        "Agent Request Refused",
                        "A request on the agent socket was refused: " + reason +
                            " Pelorin takes no commands from its build tools or what they start.",
                        "", LPCompilerResultType::warning);
            });
        });
    }
    return *agentServer_;
}

// A path in the options takes precedence over the standard one. Failing to start is logged as an
// error and not passed on: the application runs on without agent access.
void AppController::startAgentServer() {
    const std::string path = options_.socketPath.empty() ? AgentSocketPath::standard() : options_.socketPath;
    try {
        agentServer().start(path);
    } catch (const AgentServerError& e) {
        logAppMessage("Agent Access Unavailable", e.errorDescription(), "", LPCompilerResultType::error);
    } catch (const std::exception& e) {
        logAppMessage("Agent Access Unavailable", e.what(), "", LPCompilerResultType::error);
    }
}

void AppController::stopAgentServer() {
    // The path is read before the stop, so it does not depend on what a stopped server still
    // reports. An empty path means there is no socket file to remove.
    std::optional<std::string> path = agentServer().socketPath();
    agentServer().stop();
    if (path) {
        std::error_code ec;
        // The overload with an error code does not throw, so a socket file that is already gone
        // causes no failure here.
        std::filesystem::remove(*path, ec);
    }
}

// Made on first use and not started by that: startPreviewServers() does the starting. The refresh
// dispatch is created along with it, so code that has called this may use refreshDispatch_ without
// testing it.
ServerController& AppController::serverController() {
    if (!serverController_) {
        ServerController::Hooks hooks;
        hooks.activeProject = [this] { return activePreviewProject(); };
        // The log keeps what the alert said; the question itself is asked
        // on a later turn of the loop, not inside the server's state change.
        hooks.alert = [this](const std::string& message, const std::string& informative) {
            logAppMessage(message, informative, "", LPCompilerResultType::error);
            AlertRequest alert;
            alert.messageText = message;
            alert.informativeText = informative;
            alert.style = AlertStyle::critical;
            alert.headlessLog = [](const std::string&) {};  // the log entry above says it
            AlertService::post(std::move(alert));
        };
        // The web socket port is given a capture of its own further down, because C++17 does not
        // let a lambda capture a structured binding by name.
        auto [httpPort, webSocketPort] = ServerController::portsFromEnvironment();

        // The local certificate authority: no authority is made for a plain
        // server; one that exists gives the plain server its redirect
        // material.
        tlsManager_ = std::make_shared<PreviewTLSManager>(PreviewTLSManager::defaultFolder());
        hooks.tlsMaterial = [manager = tlsManager_](bool useTLS, bool forceNewCACertificate,
                                                    const DiscoveredAddresses& addresses) {
            ServerController::TLSMaterialResult result;
            try {
                // A forced renewal removes the old authority first, so that the material() call
                // below cannot hand out certificates signed by it.
                if (forceNewCACertificate) manager->destroyAll();
                // A plain server with no authority gets an empty result without an error. If an
                // authority exists, the same plain server goes on to receive material, and with
                // useTLS or a forced renewal the material is requested in either case.
                if (!useTLS && !forceNewCACertificate && !manager->hasAuthority()) return result;
                result.material = manager->material(addresses.allHostnames, addresses.allIPAddresses);
            } catch (const std::exception& error) {
                // Missing material is an error when the server is to use TLS. A plain server can
                // do without it, so the failure is left out of the result.
                if (useTLS) result.error = error.what();
            }
            return result;
        };

        // The refresh server beside the preview server: only pages the
        // preview server served (this machine's names, or hosts in the
        // ledger, on the preview port) may open a socket.
        hooks.startRefreshServer = [this, webSocketPort = webSocketPort](const std::optional<PreviewServer::TLSMaterial>& material,
                                                         const DiscoveredAddresses& addresses,
                                                         const std::shared_ptr<PreviewHostLedger>& ledger) {
            // The old server is stopped before the new one starts, since both may want the same
            // port.
            if (refreshServer_) refreshServer_->stop();
            refreshServer_.reset();
            // Held locally until it has started. If start() throws, refreshServer_ stays empty and
            // the code that tests it treats the refresh server as not running.
            auto server = std::make_unique<BrowserRefreshServer>();
            // The policy is set before start(), so no page can connect while there is none. This
            // reads serverController_, so the hook relies on being called after make() has
            // returned and the pointer is set.
            server->updateOriginPolicy(WebSocketServer::OriginPolicy::make(
                serverController_->httpServerPort(), addresses.bestHostname, addresses.bestIPAddress,
                [ledger](const std::string& host) { return ledger->contains(host); }));
            try {
                server->start(webSocketPort, material);
            } catch (const std::exception& error) {
                logAppMessage("Failed to Start Browser Refresh Server", error.what(), "",
                              LPCompilerResultType::error);
                return false;
            }
            refreshServer_ = std::move(server);
            // The port the server actually bound is passed on, not the one asked for, because that
            // is what the pages have to connect to.
            if (auto bound = refreshServer_->port()) serverController_->refreshServerDidBind(*bound);
            return true;
        };
        hooks.browserSyncSettingsDidChange = [this](bool enabled, std::int64_t events) {
            if (refreshDispatch_) refreshDispatch_->browserSyncSettingsChanged(enabled, events);
        };
        hooks.stopRefreshServer = [this] {
            if (refreshServer_) refreshServer_->stop();
            refreshServer_.reset();
        };
        // A new snapshot: what was waiting is forgotten, and pages reload
        // (to the site's root for another project).
        hooks.snapshotDidChange = [this](bool resetToRoot) {
            if (!refreshDispatch_) return;
            // Pending refreshes belong to the old snapshot. Dropping them first keeps them from
            // running after the reload below, which passes false to rule out injection.
            refreshDispatch_->discardPending();
            if (resetToRoot)
                refreshDispatch_->resetToRoot();
            else
                refreshDispatch_->refreshBrowsers(false);
        };

        // Commands (and the heartbeat) go to the refresh server while it runs.
        refreshDispatch_ = std::make_unique<RefreshDispatch>(
            [this](const BrowserCommand& command) {
                if (refreshServer_) refreshServer_->pushBrowserCommandToAllClients(command);
            },
            [this]() -> std::optional<RefreshDispatch::ProjectSettings> {
                // Read whenever the dispatch asks, not once at creation, so a change of project or
                // of its settings takes effect without a new dispatch.
                LPProject* project = activePreviewProject();
                LPProjectSettings* settings = project ? project->settings() : nullptr;
                if (!settings) return std::nullopt;
                RefreshDispatch::ProjectSettings refresh{settings->animateCSSInjections(),
                                                         settings->allowInjectionReloads(),
                                                         settings->previewPathAddition(),
                                                         {}};
                // The document root stays empty when the project has no root folder or no path for
                // it; the other settings are returned all the same.
                LPProjectRootFolder* rootFolder = project->rootFolder();
                if (std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
                    root && !root->empty())
                    refresh.documentRoot =
                        PreviewServerSnapshotFactory::documentRoot(*root, settings->websiteRelativeRoot());
                return refresh;
            });
        // Made last, because its hooks use tlsManager_ and refreshDispatch_, which are in place by
        // now.
        serverController_ = ServerController::make(defaults_, std::move(hooks), httpPort, webSocketPort);
    }
    return *serverController_;
}

void AppController::changedFilesShouldReachBrowsers(const std::vector<std::string>& changedPaths,
                                                    bool allowInjection) {
    // Nothing to refresh before the preview was started.
    if (!refreshDispatch_) return;
    LPProject* project = activePreviewProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    // The delay is the project's own setting. Without a project, settings or a stored value it is
    // 0, so the refresh is not held back.
    const double delay = settings ? settings->browserRefreshDelay().value_or(0) : 0;
    refreshDispatch_->refreshAfterChanges(changedPaths, allowInjection, delay);
}

// False before the preview was first used. Asking does not create the server controller.
bool AppController::pagesShowStylesheet(const std::string& path) const {
    return serverController_ && serverController_->previewServedStylesheet(path);
}

BrowserRefreshListener::FetchWait AppController::whenPagesFetched(const std::vector<std::string>& stylesheets,
                                                                  std::function<void()> fetched) {
    // A null result tells the caller that there is nothing to wait for: no preview, no refresh
    // server, or no page connected that could fetch a stylesheet again.
    if (!serverController_ || !refreshServer_ || refreshServer_->clientCount() == 0) return nullptr;
    // The report may come from a server thread, so the caller's function is posted to the main
    // loop. It is moved out of the lambda, which makes it good for one call.
    return serverController_->whenStylesheetsFetchedAgain(
        stylesheets, [fetched = std::move(fetched)]() mutable { MainLoop::post(std::move(fetched)); });
}

void AppController::refreshBrowsers(bool allowInjection, std::optional<double> delaySeconds) {
    // Called for its effect: it makes refreshDispatch_, which is used below without a test.
    serverController();
    if (delaySeconds)
        refreshDispatch_->refreshBrowsersAfterDelay(*delaySeconds, allowInjection);
    else
        refreshDispatch_->refreshBrowsers(allowInjection);
}

std::optional<std::string> AppController::previewURL(int addressType,
                                                     const std::optional<std::string>& relativePath) {
    ServerController& controller = serverController();
    // An address is given only while the HTTP server is running, since it would lead nowhere
    // otherwise. Asking makes the server controller if needed but does not start it.
    if (controller.httpServerState() != ServerState::running) return std::nullopt;
    return controller.previewURL(addressType, relativePath);
}

void AppController::selectProjectToPreview(LPProject* project) {
    // The window's projects list selects it (and through it the preview);
    // without a window, or when the list had it selected already, the
    // preview is moved here.
    modelController_->app().selectProjectOrFramework(project);
    // The call above may already have come here through the bridge. The repeat costs nothing then,
    // because selectProjectOrFramework() returns when the project is the remembered one.
    selectProjectOrFramework(project);
}

bool AppController::previewInBrowser(const std::optional<std::string>& browserID, int addressType,
                                     const std::optional<std::string>& relativePath) {
    // Without a window nothing is opened: the caller gets the address.
    if (!options_.opensPreviewBrowsers) return false;
    // Checks that there is an address before a browser is chosen, so false also covers a preview
    // server that is not running.
    if (!previewURL(addressType, relativePath)) return false;
    PreviewBrowser browser = browserID ? PreviewBrowser(*browserID) : PreviewBrowser::appDefault();
    return serverController().previewInBrowser(browser, addressType, relativePath);
}

void AppController::startPreviewServers() { serverController().restartServers(false); }

// The remembered project wins. If none is remembered, or its identifier no longer finds a project,
// the one with the lowest sort index is taken, and null is returned when there are no projects.
LPProject* AppController::activePreviewProject() {
    if (auto uuid = defaults_.stringForKey(DefaultsKeys::lastSelectedProject))
        if (LPProject* remembered = modelController_->project(*uuid)) return remembered;
    std::vector<LPProject*> projects = modelController_->allProjects();
    // A missing sort index counts as 0. For projects with the indexes 3, none and 1 the values
    // compared are 3, 0 and 1, so the second is chosen. On a tie the earlier one in the list
    // stays.
    auto first = std::min_element(projects.begin(), projects.end(), [](LPProject* a, LPProject* b) {
        return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
    });
    return first == projects.end() ? nullptr : *first;
}

void AppController::selectProjectOrFramework(LPProject* project) {
    if (!project || project->isDeleted()) return;
    const std::optional<std::string> uuid = project->uuid();
    // The first project, current while nothing was selected, is remembered
    // once selected; the preview already serves it then.
    if (!uuid || defaults_.stringForKey(DefaultsKeys::lastSelectedProject) == uuid) return;
    // Stored before the server controller is told, because its activeProject hook reads this very
    // value through activePreviewProject(). In the other order it would still find the old
    // project.
    defaults_.set(DefaultsKeys::lastSelectedProject, Value(*uuid));
    if (serverController_) serverController_->activeProjectMayHaveChanged();
}

void AppController::logAppMessage(const std::string& title, const std::string& message,
                                  const std::string& projectName, LPCompilerResultType resultType) {
    std::shared_ptr<AppMessageEntry> entry = AppMessageEntry::resultWithTitle(title, message, projectName);
    // With none the entry keeps the type that AppMessageEntry gave it. Other values replace it.
    if (resultType != LPCompilerResultType::none) entry->setResultType(resultType);
    log_->addEntry(entry);
    std::cerr << title << ": " << message << std::endl;
}

bool AppController::isModelBusy() const { return modelController_->queue().isBusy(); }

// A copy of plain values taken at the moment of asking, so the caller holds no pointer into the
// build. Empty when nothing is being built.
std::optional<AgentActiveBuild> AppController::activeBuild() const {
    const std::shared_ptr<Build>& build = appCompiler_->activeBuild();
    if (!build) return std::nullopt;
    AgentActiveBuild active;
    active.identifier = build->identifier();
    // A build can outlive its project's presence in the model. If the project is missing or
    // deleted, name and path keep their defaults and the counts are still reported.
    if (LPProject* project = build->associatedProject(); project && !project->isDeleted()) {
        if (LPProjectRootFolder* root = project->rootFolder()) active.projectPath = root->inputFullPath().value_or("");
        active.projectName = project->displayValue().value_or("");
    }
    active.itemsTotal = build->numberOfItemsTotal();
    active.itemsCompleted = build->numberOfItemsCompleted();
    return active;
}

// Work under a project shows up in two places: running task groups, and the active whole-project
// build. The paths are compared without regard to case, so /Sites/Demo matches /sites/demo.
bool AppController::isCompiling(const std::string& projectRootPath) const {
    if (appCompiler_->hasRunningTaskGroups(projectRootPath)) return true;
    std::optional<AgentActiveBuild> build = activeBuild();
    return build && agentPathsEqualIgnoringCase(build->projectPath, projectRootPath);
}

bool AppController::isCompilingAnything() const {
    return appCompiler_->hasRunningTaskGroups() || appCompiler_->activeBuild() != nullptr;
}

// Covers work that waits in either queue, the compiler's or the model's. Work already running is
// what isCompilingAnything() and isModelBusy() answer for.
bool AppController::hasQueuedWork() const {
    return appCompiler_->hasQueuedWork() || !modelController_->queue().queue().empty();
}

void AppController::whenModelIdle(std::function<void()> then) {
    // The function is posted when the queue reports idle, so it runs on the main loop after the
    // queue's own code has finished, and may safely queue new work.
    modelController_->queue().whenIdle([then = std::move(then)] { MainLoop::post(then); });
}

void AppController::whenStartRefreshBegun(std::function<void()> then) {
    if (!then) return;
    // The function waits until the refresh announced by refreshEverythingAfter() has been asked
    // for. If none is pending, or none was ever announced, it runs before this returns.
    if (startRefreshPending_)
        startRefreshWaiters_.push_back(std::move(then));
    else
        then();
}

bool AppController::isSettingUpWatches() const { return appCompiler_->pathWatcher().isSettingUpWatches(); }

void AppController::whenWatchesSetUp(std::function<void()> then) {
    if (!then) return;
    FolderWatcher& watcher = appCompiler_->pathWatcher();
    // A caller must be ready for both orders: with no setup under way the function runs at once,
    // inside this call, otherwise later from the watcher.
    if (watcher.isSettingUpWatches())
        watcher.whenWatchesSetUp(std::move(then));
    else
        then();
}

void AppController::refreshEverythingAfter(std::chrono::milliseconds delay) {
    // Set before the delay begins, not when it ends, so that whoever asks in between is made to
    // wait.
    startRefreshPending_ = true;
    std::weak_ptr<AppController> weak = weak_from_this();
    MainLoop::after(delay, [weak] {
        std::shared_ptr<AppController> self = weak.lock();
        if (!self) return;
        // Asked as the model's own request, it waits behind work already
        // under way (a project named at the start being added) instead of
        // being dropped: the projects kept from the last run are watched
        // only once it has read them. Once this returns, the model is busy
        // with it or holds it queued, or it found nothing to do.
        if (self->canIndexProjects()) {
            ModelController& model = *self->modelController_;
            model.queue().refreshAllProjectsAndFrameworks(&model);
        }
        // Cleared before the waiters are taken, and after the refresh was requested. A function
        // registered from now on finds the refresh begun and runs directly.
        self->startRefreshPending_ = false;
        std::vector<std::function<void()>> waiters;
        // The list is emptied into a local one and its functions are posted, so a waiter that
        // registers another does not change the list being walked.
        waiters.swap(self->startRefreshWaiters_);
        for (auto& w : waiters) MainLoop::post(std::move(w));
    });
}

bool AppController::isFileWatchingPaused() const { return appCompiler_->pathWatcherIsPaused(); }

void AppController::setFileWatchingPaused(bool paused) { appCompiler_->setPathWatcherIsPaused(paused); }

AgentBuildStart AppController::startBuild(LPProject* project, bool allowingInactiveBuildFolder,
                                          std::optional<bool> cleaning) {
    // A project whose folder is missing on disk has nothing to build: the
    // compiler would report an empty build as complete.
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    // A null project and a project without a root folder end here too, so the code below can rely
    // on project being set.
    if (!root || !root->valid().value_or(false)) return AgentBuildRefusal::incompleteProject;
    LPProjectSettings* settings = project->settings();
    // The refusals are tested in a fixed order. A project with an inactive build folder gets
    // buildFolderInactive even while another build is running, unless the caller allows inactive
    // folders. Missing settings count as inactive.
    if (!allowingInactiveBuildFolder && !(settings && settings->buildFolderActive().value_or(false)))
        return AgentBuildRefusal::buildFolderInactive;
    if (appCompiler_->activeBuild()) return AgentBuildRefusal::alreadyBuilding;
    std::shared_ptr<Build> build = Build::make(project, cleaning);
    // The compiler has the last word. When it does not accept the build, the caller gets the same
    // refusal as for a missing folder; otherwise it gets the identifier by which to follow the
    // build.
    if (!appCompiler_->startBuild(build)) return AgentBuildRefusal::incompleteProject;
    return build->identifier();
}

// Returns once the work is handed to the compiler, so true says nothing about the results. An
// empty set is a success with nothing to do.
bool AppController::processFiles(const std::set<LPFile*>& files, AgentProcessMode mode) {
    if (files.empty()) return true;
    std::vector<LPFile*> list(files.begin(), files.end());
    // As if saved, the files take the path of a noticed change, and the compiler decides what
    // follows from it. In the other mode they are named directly as a processing group.
    if (mode == AgentProcessMode::asIfSaved) {
        appCompiler_->noticeChangeInFiles(list);
    } else {
        appCompiler_->makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles,
                                              std::vector<LPFilesystemItem*>(list.begin(), list.end()));
    }
    return true;
}

// A position in the compiler's sequence of task groups. Marks taken before and after a request
// serve as from and until in isWorkingOnFiles().
std::uint64_t AppController::taskGroupMark() const { return appCompiler_->taskGroupMark(); }

bool AppController::isWorkingOnFiles(const std::vector<std::string>& paths, std::uint64_t from,
                                     std::uint64_t until) const {
    // While the model's queue is busy the answer is yes for whatever paths were asked about,
    // because the lookups below could miss files that the queue is still adding.
    if (modelController_->queue().isBusy()) return true;
    // Paths that match no file in the model are left out, so the compiler is asked about the known
    // ones only.
    std::vector<LPFile*> files;
    for (const std::string& path : paths)
        if (LPFile* file = ModelLookups::file(path, modelController_->contexts().mainContext()))
            files.push_back(file);
    return appCompiler_->isStillWorkingOn(files, from, until);
}

// Like processFiles(), this starts a group and returns; the findings arrive later as file results
// through the compiler listener.
bool AppController::checkSyntax(const std::set<LPFile*>& javascriptFiles) {
    if (javascriptFiles.empty()) return true;
    appCompiler_->makeAndExecuteTaskGroup(
        BuildTaskGroupType::checkSyntax,
        std::vector<LPFilesystemItem*>(javascriptFiles.begin(), javascriptFiles.end()));
    return true;
}

bool AppController::optimizeImages(const std::set<LPFile*>& files) {
    if (files.empty()) return true;
    appCompiler_->makeAndExecuteTaskGroup(BuildTaskGroupType::optimizeImages,
                                          std::vector<LPFilesystemItem*>(files.begin(), files.end()));
    return true;
}

bool AppController::canIndexProjects() const { return batchRunner_ != nullptr; }

bool AppController::removeProject(LPProject* project) {
    modelController_->lifecycle().remove(project, true);
    return true;
}

// The result is passed through as the model's lifecycle gives it, so an empty optional stays
// distinct from false for the caller.
std::optional<bool> AppController::setProjectEnabled(LPProject* project, bool enabled) {
    return enabled ? modelController_->lifecycle().enableProject(project)
                   : modelController_->lifecycle().disableProject(project);
}

}  // namespace pelorin
