#pragma once
// The single owner of the project model, and the one object the rest of the
// program talks to about it. It owns the parts that do the work, and
// callers take the part they use (model.edits().setBuildFolderActive(...)):
//
//   ModelContexts       the open store, the main and work contexts, saves
//   ModelBatchQueue     the busy rule, requests queued while busy, idle waiters
//   ProjectBatchSteps   the controller's side of add and refresh batches
//   ProjectLifecycle    enabling, disabling and removing projects
//   ProjectEdits        project edits made through the controller
//   ConfigFileSync      each project's configuration file kept in step
//   HookApprovalKeeper  the user's hook and external server approvals
//   ProjectGroups       the sidebar groups and their counts
//   ApplicationLink     the application: spinner, messages, watcher
//
// Its own members are its construction, the parts, the handle for the work
// queue and the few operations that span parts; each part's header says
// more. Everything runs on the main thread unless a member says otherwise.
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ConfigFileWriteQueue.h"
#include "model/ProjectConfigFile.h"
#include "model/HookApprovals.h"
#include "model/ModelControllerAppBridge.h"
#include "model/ModelQueueItem.h"
#include "platform/MainLoop.h"
#include "platform/Observable.h"
#include "platform/Value.h"

namespace pelorin {

class ApplicationLink;
class ConfigFileSync;
class HookApprovalKeeper;
class LPBuildStep;
class LPFile;
class LPFilesystemItem;
class LPFolder;
class LPGroup;
class LPHook;
class LPLanguageDefaults;
class LPProject;
class LPWebpPreset;
class ManagedObject;
class ModelBatchQueue;
class ModelBatchRunner;
class ModelContexts;
class ModelStore;
class ObjectContext;
class PersistentStore;
class ProjectBatchSteps;
class ProjectEdits;
class ProjectGroups;
class ProjectLifecycle;
class Subscription;
class UserDefaults;
struct ModelBatchAbort;
struct Notification;

// How adding a folder that contains projects is settled.
enum class LPNestedProjectResolution { ask = 0, decline = 1, replace = 2 };

class ModelController {
public:
    // Notification names (object: the controller).
    static constexpr const char* StartedRefreshingNotification = "LPMCStartedRefreshingNoteName";
    static constexpr const char* FinishedRefreshingNotification = "LPMCFinishedRefreshingNoteName";
    static constexpr const char* FinishedAddingProjectsNotification = "LPMCFinishedAddingProjectsNoteName";
    static constexpr const char* DidChangeOutputPathsNotification = "LPMCDidChangeOutputPathsNoteName";
    static constexpr const char* WillRemoveProjectOrFrameworkNotification = "LPMCWillRemoveProjectNoteName";
    static constexpr const char* DidRemoveCustomProjectsGroup = "LPMCDidRemoveGroupNoteName";
    static constexpr const char* DidRearrangeProjectGroups = "LPMCDidRearrangeGroupsNoteName";
    static constexpr const char* DidChangeEnabledStateOnProject = "LPMCDidChangeEnabledState";
    // User-info key of FinishedAddingProjectsNotification.
    static constexpr const char* lastProjectAddedKey = "lastProjectAdded";
    // The notification the preview server takes its project's settings
    // again on (no object).
    static constexpr const char* ActiveProjectDidChangeServerSettingsNotification =
        "LPActiveProjectDidChangeServerSettingsNotification";
    // How often configuration files that could not be written, and saves
    // of the store that failed, are tried again.
    static constexpr std::chrono::seconds failedWriteRetryDelay{3};
    // How soon after an edit of the main context the store is saved (the
    // first edit since the last save starts the wait; later ones join it).
    static constexpr std::chrono::seconds autosaveDelay{1};

    struct Options {
        // The store to open; a ModelStore in the Application Support
        // folder is made on first need when none is given.
        std::shared_ptr<ModelStore> store;
        // Never asks or tells the user anything, keeps private throw-away
        // user defaults and its hook approvals beside its own store file.
        bool isolated = false;
        // The user asked to start from an empty store (the command-line
        // flag --safe-start); ignored by an isolated controller.
        bool safeStart = false;
        // The application; may also be set later with setAppBridge().
        std::weak_ptr<ModelControllerAppBridge> appBridge;
        // How long after the last marking change configuration files are
        // written.
        MainLoop::Duration settingsFileRewriteDelay = std::chrono::milliseconds(3000);
        // Where the controller's log lines go (standard error when empty).
        std::function<void(const std::string& line)> systemLog;
    };

    explicit ModelController(Options options);
    ~ModelController();
    ModelController(const ModelController&) = delete;
    ModelController& operator=(const ModelController&) = delete;

    bool isIsolated() const { return isolated_; }
    LPNestedProjectResolution nestedProjectResolution() const { return nestedProjectResolution_; }
    void setNestedProjectResolution(LPNestedProjectResolution r) { nestedProjectResolution_ = r; }
    void setAppBridge(std::weak_ptr<ModelControllerAppBridge> bridge);
    std::shared_ptr<ModelControllerAppBridge> appBridge() const;
    void setBatchRunner(std::shared_ptr<ModelBatchRunner> runner) { batchRunner_ = std::move(runner); }
    std::shared_ptr<ModelBatchRunner> batchRunner() const { return batchRunner_; }
    // The controller's log.
    void log(const std::string& line) const;

    // ---- The parts -------------------------------------------------------

    ModelContexts& contexts() { return *contexts_; }
    ModelBatchQueue& queue() { return *queue_; }
    ProjectBatchSteps& batches() { return *batches_; }
    ProjectLifecycle& lifecycle() { return *lifecycle_; }
    ProjectEdits& edits() { return *edits_; }
    ConfigFileSync& configFiles() { return *configFiles_; }
    HookApprovalKeeper& approvals() { return *approvals_; }
    ProjectGroups& groups() { return *groups_; }
    ApplicationLink& app() { return *app_; }
    const ModelContexts& contexts() const { return *contexts_; }
    const ModelBatchQueue& queue() const { return *queue_; }
    const ProjectBatchSteps& batches() const { return *batches_; }
    const ConfigFileSync& configFiles() const { return *configFiles_; }
    const HookApprovalKeeper& approvals() const { return *approvals_; }
    const ApplicationLink& app() const { return *app_; }

    // ---- Named operations ----------------------------------------------------

    // At quit: writes the approvals and every configuration file that is due.
    void prepareForAppTermination();

    // A handle on the controller for blocks of the work queue: answers
    // whether the batch should stop and carries calls to the main thread,
    // where they run only while the controller exists. Copyable; usable from
    // any thread.
    class Ref {
    public:
        bool isCancelled() const;
        // Runs `fn` on the main thread with the controller and waits; false
        // (and `fn` not run) when the controller or the main loop is gone.
        bool onMainAndWait(const std::function<void(ModelController&)>& fn) const;
        // The same without waiting.
        void onMain(std::function<void(ModelController&)> fn) const;
        // Saves the work context into the main context; false with `error`
        // filled when it failed (the caller rolls the context back).
        bool saveWorkContext(ObjectContext& work, std::string* error) const;
        void log(const std::string& line) const;
        // The controller for the calls it allows from the work queue (its
        // configuration-file export, defaults and hook approvals); null once
        // it is gone. Check isCancelled() between such calls.
        ModelController* controllerForWorkQueue() const;
        // Runs `fn` on the calling thread (the work queue) with the
        // controller, which does not go before `fn` returns; false (and `fn`
        // not run) when it is gone or going.
        bool whileAlive(const std::function<void(ModelController&)>& fn) const;

    private:
        friend class ModelController;
        struct Life;
        std::weak_ptr<Life> life_;
        std::weak_ptr<ModelBatchAbort> abort_;
    };
    Ref ref() const;
    // Hands `block` to the private work queue with the work context (made
    // when there is none). Blocks run one at a time in the order given; the
    // context stays alive while a block uses it. False, and nothing queued,
    // when there is no main context.
    bool performInBackground(std::function<void(ObjectContext& work, const Ref& controller)> block);

    // The batch runner's calls for single items; nothing (no items taken in,
    // nothing read ahead, no links made) when no runner is set.
    //
    // A file or folder that appeared in the project's folder, taken into the
    // model on its own (through the batch runner): the input paths of the
    // items taken in, or nothing when the project is to be refreshed instead.
    std::optional<std::vector<std::string>> insertNewItems(LPProject* project, const std::string& path);
    // The project's configuration file read off the main thread for the
    // items taken in next (ModelBatchRunner::readSettingsAhead).
    bool readSettingsAhead(LPProject* project, std::function<void()> then);
    void forgetSettingsReadAhead();
    // Creator links made anew for the projects (through the batch runner).
    void rebuildCreatorLinks(const std::vector<LPProject*>& projects);

    // ---- Lookups on the main context ------------------------------------------

    LPFile* entityForFile(const std::string& path);
    LPProject* entityForProjectOrFramework(const std::string& path);
    LPProject* project(const std::string& uuid);
    std::vector<LPProject*> allProjects();
    std::vector<LPProject*> allFrameworks();
    // Empty while busy.
    std::vector<LPFile*> allActiveCSSFilesThatImportTailwind(LPProject* project);
    std::vector<LPFile*> allActiveStylesheetFiles(LPProject* project);

private:
    void storeOpened();
    void noteManagedObjectsChanged(const Notification& note);

    bool isolated_;
    LPNestedProjectResolution nestedProjectResolution_;
    std::function<void(const std::string&)> systemLog_;
    std::shared_ptr<ModelBatchRunner> batchRunner_;
    std::unique_ptr<ApplicationLink> app_;
    std::unique_ptr<ModelContexts> contexts_;
    std::unique_ptr<ModelBatchQueue> queue_;
    std::unique_ptr<ProjectBatchSteps> batches_;
    std::unique_ptr<ProjectLifecycle> lifecycle_;
    std::unique_ptr<ProjectEdits> edits_;
    std::unique_ptr<ConfigFileSync> configFiles_;
    std::unique_ptr<HookApprovalKeeper> approvals_;
    std::unique_ptr<ProjectGroups> groups_;
    std::unique_ptr<Subscription> objectsDidChangeObserver_;
    std::shared_ptr<Ref::Life> life_;
};

}  // namespace pelorin
