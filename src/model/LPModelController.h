#pragma once
// The single owner of the project model: opens the object store (with
// migration and recovery), hands out the main context and the work context,
// saves, runs structural work one batch at a time and queues what arrives
// meanwhile, keeps configuration files in step with the model, keeps the
// user's hook approvals and the sidebar groups, and reaches the application
// only through its bridge.
//
// Everything runs on the main thread unless a member says otherwise.
#include <array>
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
#include <unordered_map>
#include <vector>

#include "model/ConfigFileWriteQueue.h"
#include "platform/Task.h"
#include "model/HookApprovals.h"
#include "model/ModelControllerAppBridge.h"
#include "model/ModelQueueItem.h"
#include "model/ProjectConfigFile.h"
#include "platform/MainLoop.h"
#include "platform/Observable.h"
#include "platform/Subscription.h"
#include "platform/Value.h"

namespace pelorin {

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
class ModelBatchRunner;
class ModelStore;
class ObjectContext;
class PersistentStore;
class SerialQueue;
struct Notification;
class UserDefaults;

// How adding a folder that contains projects is settled.
enum class LPNestedProjectResolution { ask = 0, decline = 1, replace = 2 };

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
    // a failure is reported in the log and the save tried again every few
    // seconds until it succeeds.
    void saveDataToDisk();
    // The same, and `done` is told, once this save and those before it are
    // over, why the data could not be saved (nothing when it was).
    void saveDataToDisk(std::function<void(std::optional<std::string> failure)> done);
    // Why the last save of the store failed, while it has not succeeded since.
    const std::optional<std::string>& storeSaveFailure() const { return storeSaveFailure_; }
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
    // controller itself asks (sender == this). Empty lists do nothing.
    void addNewProjects(const std::vector<std::string>& paths,
                        const std::optional<std::string>& notificationNameOnSuccess = std::nullopt);
    void addNewProject(const std::string& path,
                       const std::optional<std::string>& notificationNameOnSuccess = std::nullopt) {
        addNewProjects(std::vector<std::string>{path}, notificationNameOnSuccess);
    }
    void addNewFrameworks(const std::vector<std::string>& paths);
    void refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects);
    void refreshAllProjectsAndFrameworks(const void* sender);
    // Refreshes the project whose root folder is `path` or holds it; a path
    // outside every project does nothing, busy or not.
    void refreshProjectContainingPath(const std::string& path);
    void updateEntityForRenamedFilesystemItem(const std::string& path) { refreshProjectContainingPath(path); }
    // A framework's item refreshes everything, a project's item its project.
    void updateEntityForRenamedFilesystemItem(LPFilesystemItem* item);

    // ---- Batch steps shared by adding and refreshing ------------------------
    //
    // The batch runner judges, creates and refreshes folders; these are the
    // controller's side of a batch. All run on the main thread.

    // A handle on the controller for blocks of the work queue: answers
    // whether the batch should stop and carries calls to the main thread,
    // where they run only while the controller exists. Copyable; usable from
    // any thread.
private:
    struct AbortState;
    struct Life;

public:
    class Ref {
    public:
        bool isCancelled() const;
        // Runs `fn` on the main thread with the controller and waits; false
        // (and `fn` not run) when the controller or the main loop is gone.
        bool onMainAndWait(const std::function<void(LPModelController&)>& fn) const;
        // The same without waiting.
        void onMain(std::function<void(LPModelController&)> fn) const;
        // Saves the work context into the main context; false with `error`
        // filled when it failed (the caller rolls the context back).
        bool saveWorkContext(ObjectContext& work, std::string* error) const;
        void log(const std::string& line) const;
        // The controller for the calls it allows from the work queue (its
        // configuration-file export, defaults and hook approvals); null once
        // it is gone. Check isCancelled() between such calls.
        LPModelController* controllerForWorkQueue() const;

    private:
        friend class LPModelController;
        std::weak_ptr<Life> life_;
        std::weak_ptr<AbortState> abort_;
    };
    Ref ref() const;

    // Hands `block` to the private work queue with the work context (made
    // when there is none). Blocks run one at a time in the order given; the
    // context stays alive while a block uses it. False, and nothing queued,
    // when there is no main context.
    bool performInBackground(std::function<void(ObjectContext& work, const Ref& controller)> block);

    std::int64_t numberOfProjectsToProcess() const { return numberOfProjectsToProcess_; }
    std::int64_t numberOfProjectsProcessed() const { return numberOfProjectsProcessed_; }
    bool currentBatchIsFrameworkAdd() const { return currentBatchIsFrameworkAdd_; }

    // Starts an add batch of `count` folders: busy, counts, spinner.
    void beginAdding(std::size_t count, bool asFramework);
    // Whether to replace the projects inside a folder being added; asks the
    // user only when the resolution is `ask`.
    bool userApprovesReplacing(const std::vector<LPProject*>& projects, const std::string& path,
                               const std::string& message, const std::string& details);
    // Lets go of the projects a new folder replaces: announced, deleted,
    // saved to disk before the folder is created.
    void replaceProjects(const std::vector<LPProject*>& projects);
    // The alert for a folder that could not be added, then the folder is
    // counted without a project.
    void reportAddFailure(const std::string& path, const std::string& noun, const std::string& reason);
    // Counts a folder or project of the running batch that gave no project;
    // the last one ends the batch.
    void countWithoutProject(bool wasRefresh);
    // The per-project completion of add and refresh batches. `found`: the
    // items a refresh found new, taken off the project's list of items to
    // process by the worker that saved them (so that the main thread does
    // not change every one of them again).
    void didFinishProcessing(LPProject* project, bool successfully, bool wasRefresh,
                             std::vector<std::int64_t> found = {});
    // While a refresh of the project finishes (main thread): the items it
    // found new, handed to didFinishProcessing. Its builds take them, not
    // the watcher.
    std::vector<std::int64_t> itemsFoundByRefresh(const LPProject& project) const;
    void autoBuildAnythingFound(LPProject* project, bool wasRefresh);
    // The end of an add or refresh batch.
    void finishBatch(LPProject* lastProject, bool successfully, bool wasRefresh);
    // Starts a refresh batch of `projects` with the spinner `text` and
    // answers them in refresh order (frameworks first). Answers nothing when
    // no batch started: queued while busy, or only the project being built.
    std::vector<LPProject*> beginRefresh(std::vector<LPProject*> projects, const std::string& text);
    // Announces the removal of the main context's project with this
    // identifier; from any thread (waits for the main thread).
    void prepareToRemoveProject(std::int64_t objectID);

    // ---- Enabling, disabling, removing ------------------------------------

    // False only when refused because the controller is busy.
    bool enableProject(LPProject* project);
    bool disableProject(LPProject* project);
    // Announces, stops watching, deletes and saves. While a batch runs the
    // removal waits until the controller is idle.
    void removeProjectOrFramework(LPProject* project);
    void remove(LPProject* project, bool thenSaveAndRebuild);
    void announceRemovalAndStopWatching(LPProject* project);
    // Deletes the items (of one context) without saving.
    void removeFilesystemItems(const std::vector<LPFilesystemItem*>& items);

    // ---- Cancelling an add batch ----------------------------------------

    void cancelSpinnerItem(const ModelSpinnerItem& item);
    void cancelRequestedForSpinnerItem(const ModelSpinnerItem& item) { cancelSpinnerItem(item); }

    // Creator links made anew for the projects (through the batch runner).
    void rebuildCreatorLinks(const std::vector<LPProject*>& projects);

    // ---- Project edits ------------------------------------------------------

    // Output actions and folders (not guarded by busy).
    void setOutputAction(std::int64_t action, const std::vector<LPFilesystemItem*>& items, bool isUserCommand);
    void setOutputActionForAllItemsUnderFolder(std::int64_t action, LPFolder* folder);
    // False when a file could not take the folder (missing on disk, or
    // without a project); the others take it.
    bool setOutputFolderForFiles(const std::vector<LPFile*>& files, const std::string& folderPath,
                                 const std::optional<std::string>& filenamePattern);
    void setOutputFolderForFolder(LPFolder* folder, const std::string& folderPath);
    void applyAutoOutputAction(LPFile* file, const Value::Dictionary* override, bool skipIfImportedAndIgnored);
    void applyAutoOutputPath(LPFilesystemItem* item, const Value::Dictionary* override);
    std::optional<std::string> standardProcessingFileExtension(LPFile* file);

    // Guarded edits: refused while busy (see each), otherwise busy for their
    // own duration; they never serve the queue.
    void setBuildFolderActive(bool active, LPProject* project);
    // What the project's build-folder switch does, for a change of the
    // build-folder settings made elsewhere (through the agent interface or
    // in the configuration file): waits until the model is idle, then, from
    // `wasActive` (the state before the change), puts the project's outputs
    // in or out of its build folder as setBuildFolderActive does, with the
    // folder names now in the settings. The preview's document root then
    // follows the build folder, unless `keepWebsiteRoot` (the same change
    // set it).
    void switchBuildFolder(LPProject* project, bool active, bool wasActive, bool keepWebsiteRoot);
    // The notification the preview server takes its project's settings
    // again on (no object).
    static constexpr const char* ActiveProjectDidChangeServerSettingsNotification =
        "LPActiveProjectDidChangeServerSettingsNotification";
    bool createNewUserLanguageDefaults(LPProject* project, const std::string& extension);
    bool deleteUserLanguageDefaults(const std::string& extension, LPProject* project);
    bool applyDefaultLanguageSetting(const std::string& keyPath, LPLanguageDefaults* defaults,
                                     std::int64_t fileType, LPProject* project,
                                     const std::optional<std::string>& fileExtension);
    bool applyDefaultPSOutputPaths(std::int64_t fileType, LPProject* project,
                                   const std::optional<std::string>& fileExtension);
    LPWebpPreset* createNewWebpPreset(LPProject* project);
    bool deleteWebpPreset(LPWebpPreset* preset);
    LPWebpPreset* fetchWebpPreset(const std::string& uuid);
    LPHook* establishNewHook(LPProject* project);
    bool deleteHook(LPHook* hook);
    bool establishNewBuildStep(std::int64_t type, LPProject* project);
    bool deleteBuildStep(LPBuildStep* step);

    // Tests only: consulted on the main thread before a work context is
    // saved; a false answer fails the save with the error it gives.
    void setWorkContextSaveFaultForTesting(std::function<bool(std::string* error)> check) {
        workSaveFault_ = std::move(check);
    }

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
    // Whether the project's configuration file could not be written with
    // its latest settings (the store remembers it across launches): it is
    // written again every few seconds, and before a refresh reads it; while
    // that fails, the refresh keeps the settings the model has.
    bool hasUnwrittenSettingsFile(const LPProject* project) const;
    // How often those writes, and saves of the store that failed, are tried
    // again.
    static constexpr std::chrono::seconds failedWriteRetryDelay{3};
    bool isSettingsFileRewriteScheduled() const { return rewriteTimer_.isScheduled(); }
    // Starts writing the files of every due project now; the writes finish
    // on the configuration-file writer's thread.
    void rewriteProjectSettingsFilesForDirtyProjects();
    // Writes the project's file now and waits until it is on disk; callable
    // from the work context's thread with a project of the work context.
    bool exportSettingsFile(LPProject* project);
    // The same, refused (false) while busy.
    bool exportNewConfigFile(LPProject* project);
    // The same without waiting, on the main thread: the snapshot of the
    // project is taken now, the file written on the writer's thread; co_await
    // the result's written() for the outcome (false at once while busy).
    std::shared_ptr<ConfigFileWriteCompletion> exportNewConfigFileInBackground(LPProject* project);
    // Blocks until every configuration-file write asked for is on disk.
    void waitForSettingsFileWrites();
    // Asked before a refresh reads the project's file back: true when the
    // file should be written first.
    bool shouldRewriteSettingsFile(LPProject* project);
    // A configuration file changed on disk: the pending write (or one that
    // failed) is dropped and the project refreshed, so the file's content
    // wins.
    void noticedProjectSettingsFileChanged(const std::string& path);
    ProjectConfigFileResult verifiedProjectSettings(const std::string& path) const;
    static std::string sha256Hash(const std::optional<std::string>& text);

    // ---- Hook approvals -----------------------------------------------------

    void recordApproval(LPHook* hook);
    // Records an approval hash under its key; written at once when changed.
    void recordApproval(const std::string& key, const std::string& hash);
    void forgetApproval(const std::optional<std::string>& hookUUID);
    HookApprovals::Map approvedHookHashes() const { return approvedHashes_.copy(); }
    // Callable from any thread: shows (or, without an application, logs)
    // the warning on the main thread later.
    void warnUserAboutUnapprovedHooks(const std::vector<std::string>& names, LPProject* project);
    // The project's external server address was not approved here, and
    // its use was switched off. Callable from any thread, as above.
    void warnUserAboutUnapprovedExternalServer(const std::string& address, LPProject* project);
    // Approves the external server address the project uses now (nothing
    // when it uses none). Main thread.
    void recordExternalServerApproval(LPProject* project);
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
    // The job that writes the project's file: from the main context with
    // the entries of unchanged items rendered once, or from any context.
    std::optional<ConfigFileWriteJob> settingsFileJob(LPProject* project);
    struct RenderedConfigEntries;
    // Fills `files` with the entries of the project's items, rendering
    // those that changed since they were last rendered; gives the hand-made
    // import links of its files.
    Value::Dictionary renderedItems(LPProject& project, RenderedConfigEntries& rendered,
                                    std::vector<ConfigFileWriter::RenderedMember>& files);
    // `holdBack`: on the main thread, while a write of the project is under
    // way, the change waits for it and one write then takes every change
    // held back meanwhile (the snapshot is taken once, not per change).
    std::shared_ptr<ConfigFileWriteCompletion> scheduleSettingsFileWrite(LPProject* project, bool holdBack = false);
    // Asks for the writes held back by scheduleSettingsFileWrite (of one
    // project, or of all); `warmFirst`: the entries of changed items are
    // rendered a few at a time first.
    void scheduleHeldBackSettingsFileWrites(std::optional<std::int64_t> project, bool warmFirst);
    // The state of the items, links and projects that rendered entries are
    // current for.
    std::optional<std::array<std::uint64_t, 3>> renderedState() const;
    bool renderedEntriesAreCurrent(LPProject* project);
    // Renders the entries of the project's changed items a few milliseconds
    // per turn of the main loop, then asks for the writes held back.
    Task<void> warmRenderedEntries(std::int64_t project);
    std::set<std::int64_t> warmingRenderedEntries_;
    // By project, while didFinishProcessing runs.
    std::map<std::int64_t, std::vector<std::int64_t>> foundByRefresh_;
    void settingsFileWritten(const ConfigFileWriteResult& result);
    bool rehomeChildren(LPGroup* group);
    void readApprovedHookHashes();
    void writeApprovedHookHashes();
    void warnUserAboutUnapproved(const std::string& title, const std::string& text,
                                 const std::string& isolatedLine);
    void showSpinner(const std::string& message, bool cancellable);
    void startBatchRequest(const std::function<void(ModelBatchRunner&)>& start);
    bool saveWorkContext(ObjectContext& work, std::string* error);
    bool beginWorkContextMerge(std::string* error);
    void endWorkContextMerge();
    void removeNow(LPProject* project, bool thenSaveAndRebuild);
    void finishCancelling();
    void parkWorkInFlight();
    void warnUserAboutOutputPathsOutsideProject(const std::vector<std::string>& paths, LPProject* project);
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
    // Projects (by uuid) whose configuration file could not be written, as
    // also kept in the store's metadata; the timer tries them again.
    std::set<std::string> unwrittenSettingsFiles_;
    DebounceTimer unwrittenSettingsFilesTimer_;
    void markSettingsFileUnwritten(const std::string& uuid, bool unwritten);
    void loadUnwrittenSettingsFiles();
    void retryUnwrittenSettingsFiles();
    // Saves of the store under way, the failure of the last one, and the
    // askers waiting for the saves under way to end.
    int storeSavesInFlight_ = 0;
    std::optional<std::string> storeSaveFailure_;
    std::vector<std::function<void(std::optional<std::string>)>> afterStoreSaves_;
    DebounceTimer storeSaveRetryTimer_;
    void storeSaveFinished(bool ok, const std::string& error,
                           const std::function<void(std::optional<std::string>)>& done);
    // The rendered "files" entries of each project's items, by item, with
    // the revision they were rendered from (main context only).
    struct RenderedConfigEntry {
        std::uint64_t revision = 0;
        std::uint64_t generation = 0;  // the last write that saw the item
        bool isFolder = false;
        bool mayHaveLinks = false;  // a kind of file that can have hand-made import links
        // The entry's key and text; none for an item the file leaves out.
        ConfigFileWriter::RenderedMember rendered;
    };
    // Renders the item's entry unless it is of the item's current revision.
    static void renderEntry(const LPFilesystemItem& item, RenderedConfigEntry& entry);
    struct RenderedConfigEntries {
        std::uint64_t generation = 0;
        std::unordered_map<std::int64_t, RenderedConfigEntry> entries;
        // The last list of entries and hand-made links, and the state of the
        // model's items, links and projects it was made from: while that
        // state stays the same (a change of settings only), it is used again
        // as it is.
        std::shared_ptr<const std::vector<ConfigFileWriter::RenderedMember>> files;
        std::shared_ptr<const Value> links;
        std::optional<std::array<std::uint64_t, 3>> madeAt;
    };
    std::map<std::int64_t, RenderedConfigEntries> renderedConfigEntries_;
    std::unique_ptr<ConfigFileWriteQueue> configFileWrites_;
    // Askers of writes held back until the project's write under way is
    // over, by project (main thread).
    std::map<std::int64_t, std::vector<std::shared_ptr<ConfigFileWriteCompletion>>> heldBackSettingsFileWrites_;

    HookApprovals approvedHashes_;

    std::shared_ptr<ModelStore> store_;
    std::shared_ptr<PersistentStore> coordinator_;
    std::unique_ptr<ObjectContext> mainContext_;
    std::shared_ptr<ObjectContext> workContext_;
    std::shared_ptr<SerialQueue> workQueue_;
    std::shared_ptr<std::atomic<int>> blocksInFlight_ = std::make_shared<std::atomic<int>>(0);
    std::int64_t numberOfProjectsToProcess_ = 0;
    std::int64_t numberOfProjectsProcessed_ = 0;
    bool currentBatchIsFrameworkAdd_ = false;
    std::function<bool(std::string*)> workSaveFault_;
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
