/*
 * Joins the model, the compiler, the log and the agent server, mostly by passing requests on. An
 * agent command goes from the server through an executor to the broker, which is given the model
 * and this controller to work with and hands back a reply. In the other direction the model calls
 * the bridge, which sends messages to the log and file watching requests to the compiler. The
 * server, the broker and the activity monitor are made on first use, the other parts in the
 * constructor. Callbacks that may outlive the controller hold weak references to it.
 */
#include "app/LPAppController.h"

#include <filesystem>
#include <iostream>

#include "agent/AgentCommandExecutor.h"
#include "agent/AgentServer.h"
#include "agent/AgentServerError.h"
#include "agent/wire/AgentSocketPath.h"
#include "app/agent/AgentActivityMonitor.h"
#include "app/agent/AgentCommandBroker.h"
#include "pipeline/LPCompiler.h"
#include "log/AppMessageEntry.h"
#include "log/LogModel.h"
#include "log/agentlog/AgentLogRing.h"
#include "indexing/ProjectBatchRunner.h"
#include "model/HeadlessAppBridge.h"
#include "model/LPModelController.h"
#include "model/ProjectConfigFile.h"
#include "model/SettingsSyncer.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"

namespace pelorin {

// The model controller's view of the application without a window:
// application messages go into the log; alerts are logged with their first
// answer taken (HeadlessAppBridge); watching goes to the compiler.
class AppControllerBridge : public HeadlessAppBridge {
public:
    explicit AppControllerBridge(LPAppController* owner) : owner_(owner) {}
    void showAppMessage(const ModelAppMessage& message) override {
        HeadlessAppBridge::showAppMessage(message);
        // After detach() there is no owner, and a message gets no further than the base class.
        if (owner_) owner_->logAppMessage(message.title, message.message, message.projectName, resultType(message));
    }
    void skipNextChange(const std::string& path) override {
        HeadlessAppBridge::skipNextChange(path);
        onCompiler([path](LPCompiler& c) { c.skipNextChange(path); });
    }
    void skipNextChange(const std::string& path, const std::string& contentDigest) override {
        HeadlessAppBridge::skipNextChange(path);
        onCompiler([path, contentDigest](LPCompiler& c) { c.skipNextChange(path, contentDigest); });
    }
    void watchFolder(const std::string& path) override {
        HeadlessAppBridge::watchFolder(path);
        onCompiler([path](LPCompiler& c) { c.watchFolder(path); });
    }
    void stopWatchingFolders(const std::vector<std::string>& paths) override {
        HeadlessAppBridge::stopWatchingFolders(paths);
        onCompiler([paths](LPCompiler& c) { c.stopWatchingFolders(paths); });
    }
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) override {
        // The item pointers are used within the call and not posted: off the main thread, or
        // without a compiler, the request is dropped.
        if (MainLoop::isMain() && compiler_ && *compiler_) (*compiler_)->autoBuildItemsAffectedDuringProjectRefresh(items);
    }
    // The pointer sits in a shared cell, so that a request already posted sees it cleared by
    // detach() instead of keeping the old address.
    void setCompiler(LPCompiler* compiler) { compiler_ = std::make_shared<LPCompiler*>(compiler); }
    void detach() {
        owner_ = nullptr;
        if (compiler_) *compiler_ = nullptr;
    }

private:
    static LPCompilerResultType resultType(const ModelAppMessage& message) {
        switch (message.severity) {
            case ModelAppMessage::Severity::warning: return LPCompilerResultType::warning;
            case ModelAppMessage::Severity::error: return LPCompilerResultType::error;
            case ModelAppMessage::Severity::notice: break;
        }
        // A notice ends up here; logAppMessage then leaves the entry's result type as it was
        // created.
        return LPCompilerResultType::none;
    }

    // The compiler lives on the main thread; a request from the indexing
    // thread (a configuration file written during a refresh) is posted there,
    // where it arrives before the watcher reports the write.
    void onCompiler(std::function<void(LPCompiler&)> fn) {
        // The model controller is built before the compiler, so a request made that early has no
        // cell to look in and goes no further than the base class.
        if (!compiler_) return;
        if (MainLoop::isMain()) {
            if (*compiler_) fn(**compiler_);
            return;
        }
        // Both conditions are tested again when the posted call runs: the bridge may be gone by
        // then, or detached while still alive.
        std::weak_ptr<LPCompiler*> weak = compiler_;
        MainLoop::post([weak, fn = std::move(fn)] {
            if (auto compiler = weak.lock(); compiler && *compiler) fn(**compiler);
        });
    }

    LPAppController* owner_;
    std::shared_ptr<LPCompiler*> compiler_;
};

// The methods that use shared_from_this() or weak_from_this() need an owning shared_ptr, which
// this provides.
std::shared_ptr<LPAppController> LPAppController::make(Options options, UserDefaults& defaults) {
    return std::shared_ptr<LPAppController>(new LPAppController(std::move(options), defaults));
}

LPAppController::LPAppController(Options options, UserDefaults& defaults)
    : options_(std::move(options)), defaults_(defaults) {
    // The order follows the references: the log takes the ring, the model controller takes the
    // bridge, and the compiler takes the model controller. The bridge therefore learns of the
    // compiler last.
    agentLogRing_ = std::make_unique<AgentLogRing>(agentLogRingCapacity);
    log_ = std::make_unique<LogModel>(*agentLogRing_, defaults_);
    bridge_ = std::make_shared<AppControllerBridge>(this);
    LPModelController::Options modelOptions;
    modelOptions.safeStart = options_.safeStart;
    modelOptions.appBridge = bridge_;
    modelController_ = std::make_unique<LPModelController>(std::move(modelOptions));
    batchRunner_ = ProjectBatchRunner::install(*modelController_);
    appCompiler_ = std::make_unique<LPCompiler>(*modelController_);
    bridge_->setCompiler(appCompiler_.get());

    // What reading and applying a project's configuration file has to say
    // (a path leading outside the project ignored, an unreadable file kept)
    // goes into the log as a warning: each line is a problem with the file.
    // Those readers may run on the indexing thread.
    std::weak_ptr<AppControllerBridge> weakBridge = bridge_;
    // The sinks are set on the classes, not on an object of this controller, and can be called
    // after it is gone. The weak reference is tried on the main thread, and a line that comes too
    // late is dropped.
    auto settingsLine = [weakBridge](const std::string& line) {
        MainLoop::post([weakBridge, line] {
            if (auto bridge = weakBridge.lock())
                bridge->showAppMessage({"Project Settings", line, {}, ModelAppMessage::Severity::warning});
        });
    };
    SettingsSyncer::setLogSink(settingsLine);
    ProjectConfigFile::setLogSink(settingsLine);
}

LPAppController::~LPAppController() {
    // Users go before what they use. The server stops first, as its commands lead to the broker;
    // the bridge lets go of the compiler before that is destroyed; the broker holds the monitor
    // and the model controller, and the compiler holds the model controller, which therefore goes
    // last.
    if (agentServer_) agentServer_->stop();
    bridge_->detach();
    agentCommandBroker_.reset();
    agentActivityMonitor_.reset();
    appCompiler_.reset();
    modelController_.reset();
}

AgentActivityMonitor& LPAppController::agentActivityMonitor() {
    if (!agentActivityMonitor_)
        agentActivityMonitor_ = std::make_unique<AgentActivityMonitor>(
            std::weak_ptr<AgentActivitySource>(std::static_pointer_cast<AgentActivitySource>(shared_from_this())));
    return *agentActivityMonitor_;
}

// Made once, by the first command; this also makes the monitor, which the broker refers to. It
// cannot be done in the constructor, where shared_from_this() does not work yet.
AgentCommandBroker& LPAppController::agentCommandBroker() {
    if (!agentCommandBroker_) {
        AgentActivityMonitor& monitor = agentActivityMonitor();
        std::weak_ptr<LPAppController> weak = weak_from_this();
        agentCommandBroker_ = std::make_unique<AgentCommandBroker>(
            *modelController_, *agentLogRing_, monitor, std::static_pointer_cast<AgentAppOperations>(shared_from_this()),
            defaults_, [weak](const std::string& title, const std::string& message, const std::string& project) {
                if (auto self = weak.lock()) self->logAppMessage(title, message, project, LPCompilerResultType::error);
            });
    }
    return *agentCommandBroker_;
}

std::shared_ptr<AgentCommandExecutor> LPAppController::makeAgentCommandExecutor() {
    std::weak_ptr<LPAppController> weak = weak_from_this();
    return std::make_shared<AgentMainLoopExecutor>([weak](AgentCommand command,
                                                          AgentCommandExecutor::Completion completion) {
        // The strong reference keeps the controller alive while the command is handed to the
        // broker. Each way out has a completion: 503 when the controller is gone, the broker's
        // reply, or 500 when it ends in an exception.
        std::shared_ptr<LPAppController> self = weak.lock();
        if (!self) {
            completion(AgentReply::failure(503, "notRunning", "Pelorin is shutting down."));
            return;
        }
        self->agentCommandBroker().reply(std::move(command)).start(
            [completion](AgentReply reply) { completion(std::move(reply)); },
            [completion](std::exception_ptr) {
                completion(AgentReply::failure(500, "unexpected", "The command failed unexpectedly."));
            });
    });
}

AgentServer& LPAppController::agentServer() {
    if (!agentServer_) agentServer_ = std::make_unique<AgentServer>(makeAgentCommandExecutor());
    return *agentServer_;
}

void LPAppController::startAgentServer() {
    const std::string path = options_.socketPath.empty() ? AgentSocketPath::standard() : options_.socketPath;
    // A server that cannot start costs only agent access: the error becomes a log entry and the
    // application carries on.
    try {
        agentServer().start(path);
    } catch (const AgentServerError& e) {
        logAppMessage("Agent Access Unavailable", e.errorDescription(), "", LPCompilerResultType::error);
    } catch (const std::exception& e) {
        logAppMessage("Agent Access Unavailable", e.what(), "", LPCompilerResultType::error);
    }
}

void LPAppController::stopAgentServer() {
    // Read before the stop, so that removing the socket file does not depend on what the server
    // still knows afterwards. A failed removal is ignored.
    std::optional<std::string> path = agentServer().socketPath();
    agentServer().stop();
    if (path) {
        std::error_code ec;
        std::filesystem::remove(*path, ec);
    }
}

void LPAppController::logAppMessage(const std::string& title, const std::string& message,
                                    const std::string& projectName, LPCompilerResultType resultType) {
    std::shared_ptr<AppMessageEntry> entry = AppMessageEntry::resultWithTitle(title, message, projectName);
    if (resultType != LPCompilerResultType::none) entry->setResultType(resultType);
    log_->addEntry(entry);
    std::cerr << title << ": " << message << std::endl;
}

bool LPAppController::isModelBusy() const { return modelController_->isBusy(); }

std::optional<AgentActiveBuild> LPAppController::activeBuild() const { return std::nullopt; }

bool LPAppController::isCompiling(const std::string&) const { return false; }

bool LPAppController::isCompilingAnything() const { return false; }

bool LPAppController::hasQueuedWork() const {
    // Work may wait in either of two places, the compiler's queue or the model's, and one of them
    // is enough.
    return appCompiler_->hasQueuedWork() || !modelController_->busyQueue().empty();
}

void LPAppController::whenModelIdle(std::function<void()> then) {
    // Posting lets the callback run from the main loop and not inside the model controller's own
    // idle handling, where it could start new work in the middle of it.
    modelController_->whenIdle([then = std::move(then)] { MainLoop::post(then); });
}

bool LPAppController::isFileWatchingPaused() const { return appCompiler_->pathWatcherIsPaused(); }

void LPAppController::setFileWatchingPaused(bool paused) { appCompiler_->setPathWatcherIsPaused(paused); }

AgentBuildStart LPAppController::startBuild(LPProject*, bool, std::optional<bool>) {
    return AgentBuildRefusal::incompleteProject;
}

bool LPAppController::processFiles(const std::set<LPFile*>& files, AgentProcessMode) { return files.empty(); }

bool LPAppController::canIndexProjects() const { return batchRunner_ != nullptr; }

bool LPAppController::removeProject(LPProject* project) {
    modelController_->removeProjectOrFramework(project);
    return true;
}

std::optional<bool> LPAppController::setProjectEnabled(LPProject* project, bool enabled) {
    return enabled ? modelController_->enableProject(project) : modelController_->disableProject(project);
}

}  // namespace pelorin
