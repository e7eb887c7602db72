#pragma once
// The single owner of the project model: opens the object store (with
// migration and recovery), hands out the main context and the work context,
// saves, runs structural work one batch at a time and queues what arrives
// meanwhile, keeps configuration files in step with the model, keeps the
// user's hook approvals and the sidebar groups, and reaches the application
// only through its bridge.
//
// Everything runs on the main thread unless a member says otherwise.
#include <atomic>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/HookApprovals.h"
#include "model/ModelControllerAppBridge.h"
#include "model/ModelQueueItem.h"
#include "model/ProjectConfigFile.h"
#include "platform/MainLoop.h"
#include "platform/Observable.h"
#include "platform/Subscription.h"

namespace pelorin {

class LPFile;
class LPFilesystemItem;
class LPFolder;
class LPGroup;
class LPHook;
class LPProject;
class ManagedObject;
class ModelBatchRunner;
class ModelStore;
class ObjectContext;
class PersistentStore;
struct Notification;
class UserDefaults;

// How adding a folder that contains projects is settled.
enum class LPNestedProjectResolution { ask = 0, decline = 1 };

// An error the controller reports to the user (or, isolated, to the log).
struct ModelControllerError {
    std::string domain;
    long code = 0;
    std::string description;
    std::string failureReason;
};

class LPModelController {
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
    static constexpr const char* DidAddFolderIntendedForZurbFoundationProjectNotification =
        "LPModelControllerDidCreateNewZurbFoundationProject";
    static constexpr const char* DidAddFolderIntendedForTailwindCSSProjectNotification =
        "LPModelControllerDidCreateNewTailwindCSSProject";
    static constexpr const char* DidAddFolderIntendedForBootstrapProjectNotification =
        "LPModelControllerDidCreateNewBootstrapProject";
    // User-info key of FinishedAddingProjectsNotification.
    static constexpr const char* lastProjectAddedKey = "lastProjectAdded";

    static constexpr const char* hiddenConfigFileName = ".config.pelorin3";
    static constexpr const char* visibleConfigFileName = "config.pelorin3";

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

    // The application's controller: default store, not isolated.
    LPModelController();
    explicit LPModelController(Options options);
    ~LPModelController();
    LPModelController(const LPModelController&) = delete;
    LPModelController& operator=(const LPModelController&) = delete;

    bool isIsolated() const { return isolated_; }
    LPNestedProjectResolution nestedProjectResolution() const { return nestedProjectResolution_; }
    void setNestedProjectResolution(LPNestedProjectResolution r) { nestedProjectResolution_ = r; }
    void setAppBridge(std::weak_ptr<ModelControllerAppBridge> bridge) { appController_ = std::move(bridge); }
    std::shared_ptr<ModelControllerAppBridge> appBridge() const { return appController_.lock(); }
    void setBatchRunner(std::shared_ptr<ModelBatchRunner> runner) { batchRunner_ = std::move(runner); }

    // ---- Store and contexts ---------------------------------------------

    // The open store; the first access opens it. Null when it cannot be opened.
    std::shared_ptr<PersistentStore> persistentStoreCoordinator();
    // The main context, made on first access; null when the store cannot be
    // opened (reported; the next access tries again).
    ObjectContext* mainMOC();
    // The work context (child of the main context), made on first access
    // and kept until discarded; null without a main context.
    ObjectContext* backgroundMOC();
    void discardBackgroundContext();
    // Saves the work context into the main context. Call it from the
    // thread that uses the work context (the main thread must be free to
    // run the merge). The main context's change notification for the
    // merged changes is marked as coming from the work context, so that
    // it approves no hook script.
    bool saveBackgroundContext(std::string* error = nullptr);
    // Announces pending changes and saves the main context to the store;
    // a failure is reported.
    void saveDataToDisk();
    // At quit: writes the approvals and every configuration file that is due.
    void prepareForAppTermination();
    // The user defaults every model operation reads and writes.
    UserDefaults& userDefaults();
    // The store service (made when needed).
    ModelStore& modelStore();

    // ---- Counts -----------------------------------------------------------

    Observable<std::uint64_t>& numberOfProjects() { return numberOfProjects_; }
    Observable<std::uint64_t>& numberOfFrameworks() { return numberOfFrameworks_; }
    Observable<std::uint64_t>& numberOfProjectsAndFrameworks() { return numberOfProjectsAndFrameworks_; }
    // Recounts the members of the project groups and of the frameworks group.
    void updateProjectCounts();

    // ---- Busy rule, work queue and idle waiting ---------------------------

    Observable<bool>& busy() { return busy_; }
    bool isBusy() const { return busy_.get(); }
    void setBusy(bool busy) { busy_.set(busy); }
    // Not busy and nothing queued.
    bool isIdle() const { return !busy_.get() && busyQueue_.empty(); }
    const std::vector<ModelQueueItem>& busyQueue() const { return busyQueue_; }
    void enqueue(ModelQueueItem item) { busyQueue_.push_back(std::move(item)); }

    // Runs `work` now when idle, else once the controller next becomes idle.
    void whenIdle(std::function<void()> work);
    struct IdleAwaiter {
        LPModelController* controller;
        bool await_ready() const { return controller->isIdle(); }
        void await_suspend(std::coroutine_handle<> h) const {
            controller->idleWaiters_.push_back([h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    // `co_await controller.waitUntilIdle();` resumes on the main thread once
    // the controller is idle (at once when it is).
    IdleAwaiter waitUntilIdle() { return IdleAwaiter{this}; }
    void waitUntilIdle(std::function<void()> completion) { whenIdle(std::move(completion)); }
    // Runs every registered idle waiter once, in registration order.
    void runIdleWaiters();
    // Serves the queue at the end of a batch: asks the index queue policy
    // what to run next, keeps the rest queued; runs the idle waiters when
    // there is nothing to do.
    void processBusyQueue();

    // Cancellation of the running batch.
    bool canAbortQueue() const { return canAbortQueue_; }
    void setCanAbortQueue(bool v) { canAbortQueue_ = v; }
    bool shouldAbortQueue() const { return abort_->shouldAbort.load(); }
    void setShouldAbortQueue(bool v) { abort_->shouldAbort.store(v); }
    // A test for indexing, callable from any thread: true once the
    // controller is gone or a cancel was asked for.
    std::function<bool()> cancellationTest() const;

    bool syncAttributeChangesToProjectSettingsFile() const { return syncAttributeChanges_; }
    // Turning it on after it was off empties the ignore set.
    void setSyncAttributeChangesToProjectSettingsFile(bool on);
    bool skipAutoBuildAfterRefresh() const { return skipAutoBuildAfterRefresh_; }
    void setSkipAutoBuildAfterRefresh(bool v) { skipAutoBuildAfterRefresh_ = v; }

    // Batch book-keeping for the batch runner: begin sets busy; finish
    // saves, drops the work context, clears the cancellation, clears busy,
    // turns configuration-file syncing back on and serves the queue.
    void beginBatch();
    void finishBatch();

    // Structural requests: queued while busy, otherwise handed to the batch
    // runner. A refresh of everything while busy is queued only when the
    // controller itself asks (sender == this).
    void addNewProjects(const std::vector<std::string>& paths,
                        const std::optional<std::string>& notificationNameOnSuccess = std::nullopt);
    void addNewFrameworks(const std::vector<std::string>& paths);
    void refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects);
    void refreshAllProjectsAndFrameworks(const void* sender);

    // ---- Configuration files ----------------------------------------------

    // The project whose configuration file holds the object, or null.
    static LPProject* projectAffected(const ManagedObject* object);
    // The next change of the object marks no project.
    void willChangeNonsyncingAttribute(const ManagedObject* object);
    bool forgetIgnoredEntity(const ManagedObject* object);
    // Marks the project due and restarts the rewrite timer.
    void queueSettingsFileRewrite(LPProject* project);
    void forgetQueuedSettingsFileRewrite(LPProject* project);
    bool isProjectAwaitingSettingsFileRewrite(LPProject* project) const;
    bool isSettingsFileRewriteScheduled() const { return rewriteTimer_.isScheduled(); }
    // Writes the files of every due project now.
    void rewriteProjectSettingsFilesForDirtyProjects();
    // Writes the project's file now; callable from the work context's
    // thread with a project of the work context (the write itself hops to
    // the main thread).
    bool exportSettingsFile(LPProject* project);
    // The same, refused (false) while busy.
    bool exportNewConfigFile(LPProject* project);
    // Asked before a refresh reads the project's file back: true when the
    // file should be written first.
    bool shouldRewriteSettingsFile(LPProject* project);
    // A configuration file changed on disk: the pending write is dropped and
    // the project refreshed, so the file's content wins.
    void noticedProjectSettingsFileChanged(const std::string& path);
    ProjectConfigFileResult verifiedProjectSettings(const std::string& path) const;
    static std::string sha256Hash(const std::optional<std::string>& text);

    // ---- Hook approvals -----------------------------------------------------

    void recordApproval(LPHook* hook);
    void forgetApproval(const std::optional<std::string>& hookUUID);
    HookApprovals::Map approvedHookHashes() const { return approvedHashes_.copy(); }
    // Callable from any thread: shows (or, without an application, logs)
    // the warning on the main thread later.
    void warnUserAboutUnapprovedHooks(const std::vector<std::string>& names, LPProject* project);
    std::filesystem::path approvedHooksFilePath();

    // ---- Groups ---------------------------------------------------------------

    void initializeModelDefaultGroups();
    LPGroup* addCustomProjectsGroup();
    void deleteCustomProjectsGroup(LPGroup* group);

    // ---- Lookups on the main context -----------------------------------------

    struct ProjectAndItem {
        LPProject* project = nullptr;
        LPFilesystemItem* item = nullptr;
    };
    ProjectAndItem projectContaining(const std::string& path, bool includingShadowItems);
    LPFile* entityForFile(const std::string& path);
    LPProject* entityForProjectOrFramework(const std::string& path);
    LPProject* project(const std::string& uuid);
    LPFolder* skippedFolder(const std::string& path, LPProject* project);
    std::vector<LPProject*> allProjects();
    std::vector<LPProject*> allFrameworks();
    // Empty while busy.
    std::vector<LPFile*> allActiveCSSFilesThatImportTailwind(LPProject* project);
    std::vector<LPFile*> allActiveStylesheetFiles(LPProject* project);
    std::vector<LPFile*> allImportedFilesStarting(LPFile* file);

    // ---- Application bridge ------------------------------------------------

    const ModelSpinnerItem& modelSpinnerItem() const { return spinner_; }
    void showSpinnerMessage(const std::string& message);
    void showCancellableSpinnerMessage(const std::string& message);
    void finishSpinner(const std::string& message);
    void dismissSpinnerImmediately();
    void showAppMessage(const ModelAppMessage& message);
    void presentIndexingAlert(const std::string& message, const std::optional<std::string>& details,
                              bool offeringHelp);
    void tellWatcherToSkipNextChange(const std::string& path);
    void startWatchingFolder(const std::optional<std::string>& path);
    void stopWatchingFolder(const std::optional<std::string>& path);
    void autoBuildItemsFound(const std::vector<ManagedObject*>& objects);
    LPProject* projectCurrentlyBuilding();
    void selectProjectOrFramework(LPProject* project);
    void rearrangeProjectAndFileTrees();
    void captureAnyTextEditInProgress();
    void invalidateCachedWebpPreset(const std::string& uuid);
    void setScopedProjects(const std::optional<std::string>& searchString);
    // Announcements of the files pane around its own saves; nothing to do.
    void filesTreeWillSaveBackgroundContext(std::int64_t /*projectID*/) {}
    void filesTreeDidSaveBackgroundContext(std::int64_t /*projectID*/) {}

    // ---- Ordered import links ---------------------------------------------

    bool createOrderedImportLink(LPFile* base, LPFile* linked, int type, std::size_t typeRelativeIndex,
                                 bool followForSyntaxChecking);
    bool createOrderedImportLinkAtIndex(LPFile* base, std::size_t absoluteIndex, LPFile* linked, int type,
                                        bool followForSyntaxChecking);
    bool destroyOrderedImportLink(LPFile* base, LPFile* linked);
    bool updateImportsOrder(LPFile* base, LPFile* linked, std::size_t typeRelativeIndex, int newType);
    // What destroying the last link to a file gives back to it; set by the
    // build pipeline (without one the file's output action is left alone).
    void setAutomaticOutputActionRestorer(std::function<void(LPFile*)> restorer) {
        restoreAutomaticOutputAction_ = std::move(restorer);
    }

    // The controller's log.
    void log(const std::string& line) const;

private:
    struct AbortState {
        std::atomic<bool> shouldAbort{false};
    };
    struct Life {
        LPModelController* controller;
    };
    enum class Recovery { retry, quit };

    void offerSafeStartIfRequested(bool requested);
    bool openStore();
    Recovery recoverFromUnreadableStore(const std::string& description);
    void report(const ModelControllerError& error);
    void noteManagedObjectsChanged(const Notification& note);
    void rewriteTimerFired();
    bool writeSettingsFile(const std::string& data, const std::string& writePath, const std::string& removePath);
    bool rehomeChildren(LPGroup* group);
    void readApprovedHookHashes();
    void showSpinner(const std::string& message, bool cancellable);
    void startBatchRequest(const std::function<void(ModelBatchRunner&)>& start);
    std::vector<LPProject*> projectsForQueuedPaths(const std::vector<std::string>& paths);
    std::vector<LPProject*> dueProjects();

    bool isolated_;
    LPNestedProjectResolution nestedProjectResolution_;
    std::function<void(const std::string&)> systemLog_;
    std::weak_ptr<ModelControllerAppBridge> appController_;
    std::shared_ptr<ModelBatchRunner> batchRunner_;

    Observable<bool> busy_{false};
    Observable<std::uint64_t> numberOfProjectsAndFrameworks_{0};
    Observable<std::uint64_t> numberOfProjects_{0};
    Observable<std::uint64_t> numberOfFrameworks_{0};
    bool syncAttributeChanges_ = true;
    bool skipAutoBuildAfterRefresh_ = true;
    bool canAbortQueue_ = false;
    std::shared_ptr<AbortState> abort_ = std::make_shared<AbortState>();
    std::vector<ModelQueueItem> busyQueue_;
    std::vector<std::function<void()>> idleWaiters_;

    // Configuration-file rewrites, by object identifier (objects may be
    // deleted meanwhile).
    std::set<std::int64_t> changingEntitiesToTemporarilyIgnore_;
    std::vector<std::int64_t> projectsNeedingSettingsFileRewritten_;
    MainLoop::Duration rewriteDelay_;
    DebounceTimer rewriteTimer_;

    HookApprovals approvedHashes_;

    std::shared_ptr<ModelStore> store_;
    std::shared_ptr<PersistentStore> coordinator_;
    std::unique_ptr<ObjectContext> mainContext_;
    std::unique_ptr<ObjectContext> workContext_;
    bool prunedModelBeforeMigration_ = false;
    bool migrationProgressShown_ = false;
    Subscription objectsDidChangeObserver_;
    std::unique_ptr<UserDefaults> isolatedDefaults_;
    ModelSpinnerItem spinner_;
    int mergingWorkContext_ = 0;
    std::function<void(LPFile*)> restoreAutomaticOutputAction_;
    std::shared_ptr<Life> life_;
};

}  // namespace pelorin
