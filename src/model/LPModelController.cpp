/*
 * Runs the model side of the application: it opens the data store, hands out the main and work
 * contexts, saves them, and holds back project requests while a batch is under way. The store is
 * opened on first use of the main context by openStore(), which can discard an unreadable file and
 * try again. Requests go to the batch runner when the controller is free and otherwise into
 * busyQueue_; finishBatch() clears the busy state, and processBusyQueue() then picks what comes
 * next. Alerts, spinners, file watching and selection pass through an application bridge that may
 * be absent, in which case the code logs, falls back or does nothing.
 */
#include "model/LPModelController.h"

#include <algorithm>
#include <iostream>

#include "shared/LPConstants.h"
#include "model/ConfigFileUpgrade.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/IndexQueuePolicy.h"
#include "model/ModelBatchRunner.h"
#include "model/ModelLookups.h"
#include "model/ModelStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/TextFolding.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

namespace pelorin {

namespace fs = std::filesystem;

LPModelController::LPModelController() : LPModelController(Options{}) {}

// The order in the body matters: the write queue and its callbacks are in place before the store
// opens, a Safe Start discards the data file before it is read, and the project counts are taken
// once there is a context to count in.
LPModelController::LPModelController(Options options)
    : isolated_(options.isolated),
      nestedProjectResolution_(options.isolated ? LPNestedProjectResolution::decline
                                                : LPNestedProjectResolution::ask),
      systemLog_(std::move(options.systemLog)),
      appController_(std::move(options.appBridge)),
      rewriteDelay_(options.settingsFileRewriteDelay),
      store_(std::move(options.store)),
      life_(std::make_shared<Life>(Life{this})) {
    // The timer and the write queue call back through a plain this, so the destructor has to
    // cancel the one and destroy the other before the members they use are released.
    rewriteTimer_.setCallback([this] { rewriteTimerFired(); });
    configFileWrites_ = std::make_unique<ConfigFileWriteQueue>(
        [this](const ConfigFileWriteResult& result) { settingsFileWritten(result); });
    configFileWrites_->setDrained([this](std::int64_t project) { scheduleHeldBackSettingsFileWrites(project, true); });
    // Announces a coming write, by path and content digest, so that the watcher does not take the
    // controller's own write for an outside edit. The result tells the queue whether there was a
    // bridge to announce it to.
    configFileWrites_->setExpecting([this](const std::string& path, const std::string& digest) {
        auto bridge = appBridge();
        if (!bridge) return false;
        bridge->skipNextChange(path, digest);
        return true;
    });
    // Configuration files written by older builds are brought up to date as
    // they are read.
    ConfigFileUpgrade::install();
    // This covers a store passed in through the options. One created on demand gets its logger in
    // modelStore().
    if (store_ && systemLog_) store_->setLogger(systemLog_);
    // Must come before initializeModelDefaultGroups(): that call opens the store, and the old file
    // has to be gone by then.
    offerSafeStartIfRequested(options.safeStart);
    initializeModelDefaultGroups();  // first access of the main context: opens the store
    updateProjectCounts();
    readApprovedHookHashes();
}

// Tears down in dependency order. Timers stop first so that none fires into a half-dismantled
// controller, the held-back configuration files are then handed over while the write queue still
// exists, and the store goes last, after its pending writes.
LPModelController::~LPModelController() {
    rewriteTimer_.cancel();
    unwrittenSettingsFilesTimer_.cancel();
    storeSaveRetryTimer_.cancel();
    // Every configuration file asked for reaches the disk.
    scheduleHeldBackSettingsFileWrites(std::nullopt, false);
    configFileWrites_.reset();
    objectsDidChangeObserver_.cancel();
    // Tests handed out by cancellationTest() share this state, so work still running on another
    // thread sees the request to stop at its next check.
    abort_->shouldAbort.store(true);
    // From here on the weak references held by posted blocks and observers no longer lock, so
    // those blocks return without touching the controller.
    life_.reset();
    // Saves handed to the store reach the disk before the controller is
    // gone, even when a finishing work block keeps the store open a little
    // longer: the next start (or the end of the process) must find them.
    if (coordinator_) coordinator_->waitForWrites();
    // A block still running may be using the work context and the store, so the releases below are
    // skipped and parkWorkInFlight() deals with what the block needs.
    if (workQueue_ && blocksInFlight_->load() > 0) {
        parkWorkInFlight();
        return;
    }
    // Contexts are released before the coordinator they were made from.
    workQueue_.reset();
    workContext_.reset();
    mainContext_.reset();
    coordinator_.reset();
}

void LPModelController::log(const std::string& line) const {
    if (systemLog_)
        systemLog_(line);
    else
        std::cerr << line << std::endl;
}

// ---------------------------------------------------------------- store

ModelStore& LPModelController::modelStore() {
    // Created on first use, so a controller given no store in its options gets a default one here.
    // The same object is then kept for the controller's lifetime.
    if (!store_) {
        store_ = std::make_shared<ModelStore>();
        if (systemLog_) store_->setLogger(systemLog_);
    }
    return *store_;
}

// An isolated controller ignores the request. With a bridge the user has to confirm, and an answer
// other than the first button leaves the file alone; without a bridge the launch request itself
// counts as consent.
void LPModelController::offerSafeStartIfRequested(bool requested) {
    if (isolated_ || !requested) return;
    if (auto bridge = appBridge()) {
        ModelAlert alert;
        alert.messageText = "Perform Safe Start?";
        alert.informativeText =
            "You held the Option key while launching Pelorin. Would you like to clear out all existing "
            "projects and start fresh?\n\n(No settings will be lost, since those are saved in your projects "
            "themselves. No preferences will be changed. This may fix problems caused by data corruption.)";
        alert.buttons = {"Perform Safe Start", "Cancel"};
        if (bridge->runModalAlert(alert) != kAlertFirstButtonReturn) return;
    } else {
        log("LPModelController is performing the Safe Start that was asked for at launch.");
    }
    modelStore().discardStoreFile();
}

// Opens the store if either half is missing. The result is null when opening fails, so callers
// have to check it.
std::shared_ptr<PersistentStore> LPModelController::persistentStoreCoordinator() {
    if (!coordinator_ || !mainContext_) openStore();
    return coordinator_;
}

// Returns true once both the coordinator and the main context exist. A file that cannot be read is
// discarded and opening is tried again, up to three times in one call: for a corrupt file the
// first attempt throws, recovery removes the file, and the second attempt starts with none.
bool LPModelController::openStore() {
    ModelStore& store = modelStore();
    try {
        store.prepareContainingDirectory();
    } catch (const ModelStoreError& e) {
        report({"ModelStoreError", static_cast<long>(e.code()), e.description(), {}});
        return false;
    } catch (const std::exception& e) {
        report({"NSCocoaErrorDomain", 0, e.what(), {}});
        return false;
    }
    if (coordinator_ && mainContext_) return true;

    // Closes the progress display only if this controller opened it. The flag is cleared first, so
    // a second call on another exit path does nothing.
    auto endProgress = [&] {
        if (!migrationProgressShown_) return;
        migrationProgressShown_ = false;
        if (auto bridge = appBridge()) bridge->endDataMigrationProgress();
    };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // A missing model or a store in an older format leads to migration inside
        // openCoordinator(), so the progress display has to be up before that call. The two flags
        // keep the display and the pruning from being repeated when the loop comes round again.
        if (!store.managedObjectModel() || !store.storeIsCompatibleWithCurrentModel()) {
            if (!migrationProgressShown_) {
                migrationProgressShown_ = true;
                if (auto bridge = appBridge()) bridge->beginDataMigrationProgress();
            }
            if (!prunedModelBeforeMigration_) {
                prunedModelBeforeMigration_ = true;
                store.pruneFilesystemItems();
            }
        }
        try {
            // Opening reads the whole graph, so a file that cannot be read
            // fails here and goes through the same recovery.
            std::shared_ptr<PersistentStore> coordinator = store.openCoordinator();
            // Both objects are built in locals and moved into the members together. If making the
            // context throws, the members stay empty and the next attempt does not find a
            // coordinator without its context.
            std::unique_ptr<ObjectContext> context = store.makeMainContext(coordinator);
            coordinator_ = std::move(coordinator);
            mainContext_ = std::move(context);
            // Edits from the interface, the agent interface and scripting are
            // announced at the end of the main-loop turn that made them.
            mainContext_->setProcessesPendingChangesAutomatically(true);
            break;
        } catch (const ModelStoreError& e) {
            // The program, not the data file, is damaged: the file is left
            // exactly where it is.
            endProgress();
            report({"ModelStoreError", static_cast<long>(e.code()), e.description(), {}});
            return false;
        } catch (const std::exception& e) {
            // The progress display is taken down before recovery, which may put a modal question
            // on screen.
            endProgress();
            // Lets go of what the failed attempt left in the store object before recovery discards
            // the file beneath it.
            store.reset();
            if (recoverFromUnreadableStore(e.what()) == Recovery::quit) return false;
            // After a third failure recovery has already discarded the file, but this call gives
            // up. A later request for the main context calls openStore() again and starts counting
            // from one.
            if (attempt == 3) return false;
        }
    }
    endProgress();
    if (!mainContext_) return false;

    // Reached only with a context in place. Work that depends on an open store belongs after this
    // point, since the failure paths above have already returned.
    loadUnwrittenSettingsFiles();
    std::weak_ptr<Life> weak = life_;
    // Listens to the main context alone, so changes made in the work context arrive here only once
    // they have been merged. The weak reference keeps a late notification from reaching a
    // controller that is gone.
    objectsDidChangeObserver_ = NotificationCenter::defaultCenter().observe(
        kObjectsDidChangeNotification, mainContext_.get(), [weak](const Notification& note) {
            // Notifications delivered off the main thread are ignored, because the bookkeeping
            // behind noteManagedObjectsChanged() belongs to the main thread.
            if (!MainLoop::isMain()) return;
            if (auto life = weak.lock()) life->controller->noteManagedObjectsChanged(note);
        });
    return true;
}

// Decides what happens to a data file that could not be opened. An isolated controller, or one
// without a bridge, discards it and logs the reason; otherwise the user chooses. Recovery::quit
// leaves the file untouched, while Recovery::retry means that it has been discarded and the store
// object reset for another attempt.
LPModelController::Recovery LPModelController::recoverFromUnreadableStore(const std::string& description) {
    ModelStore& store = modelStore();
    if (isolated_) {
        log("LPModelController could not read the data file at " + store.storeURL().string() +
            " and no one is here to ask, so it has been discarded. " + description);
        store.discardStoreFile();
        store.reset();
        return Recovery::retry;
    }
    if (auto bridge = appBridge()) {
        ModelAlert alert;
        alert.messageText = "Error Reading App Data";
        alert.informativeText =
            "The Pelorin data file on this computer was created by a newer version of Pelorin or is corrupt. Choose "
            "\"Safe Start\" to delete the data file. All projects will be removed, but preferences and "
            "settings will not be affected. Otherwise, choose \"Quit\" and install the latest version of "
            "Pelorin from the official website.";
        alert.buttons = {"Safe Start", "Quit"};
        if (bridge->runModalAlert(alert) != kAlertFirstButtonReturn) {
            // Termination may not take effect before this returns, so quit is passed back as well
            // and openStore() stops trying.
            bridge->terminateApplication();
            return Recovery::quit;
        }
    } else {
        log("LPModelController could not read the data file at " + store.storeURL().string() +
            " and has no application to ask, so it has been set aside. " + description);
    }
    store.discardStoreFile();
    store.reset();
    return Recovery::retry;
}

// Opens the store on first use and may return null. Each call that still finds no context tries to
// open again and reports the failure again.
ObjectContext* LPModelController::mainMOC() {
    if (mainContext_) return mainContext_.get();
    persistentStoreCoordinator();
    if (!mainContext_) {
        report({"LPModelController", 9999, "Failed to initialize the store",
                "There was an error building up the data file."});
        return nullptr;
    }
    return mainContext_.get();
}

// The work context is derived from the main one, so the store is opened first if need be. It is
// kept and reused until discardBackgroundContext() drops it, which finishBatch() does at the end
// of a batch.
ObjectContext* LPModelController::backgroundMOC() {
    if (workContext_) return workContext_.get();
    ObjectContext* main = mainMOC();
    if (!main) return nullptr;
    workContext_ = modelStore().makeWorkContext(*main);
    return workContext_.get();
}

void LPModelController::discardBackgroundContext() { workContext_.reset(); }

bool LPModelController::saveBackgroundContext(std::string* error) {
    ObjectContext* work = workContext_.get();
    if (!work) {
        if (error) *error = "There is no work context to save.";
        return false;
    }
    // The save runs on the main loop because it merges into the main context. The caller waits for
    // the result, which is why the lambda can capture the context and the error pointer by
    // reference. The work context must not be changed elsewhere meanwhile.
    return MainLoop::postAndWait([&] { return saveWorkContext(*work, error); });
}

// Brackets the save so that changes merged into the main context can be told from the user's own
// edits. If the opening step refuses, nothing has been raised and the closing step must not run;
// after a successful opening it runs whether or not the save worked.
bool LPModelController::saveWorkContext(ObjectContext& work, std::string* error) {
    if (!beginWorkContextMerge(error)) return false;
    bool ok = work.save(error);
    endWorkContextMerge();
    return ok;
}

bool LPModelController::beginWorkContextMerge(std::string* error) {
    // Tested before the counter goes up, so a refusal leaves no merge marked as under way.
    if (workSaveFault_ && !workSaveFault_(error)) return false;
    // The main context's own pending edits are announced first, as edits;
    // what the merge brings is announced while the flag is up.
    if (mainContext_) mainContext_->processPendingChanges();
    ++mergingWorkContext_;
    return true;
}

void LPModelController::endWorkContextMerge() {
    // Announces the merged changes while the counter is still raised. With the two lines swapped,
    // observers would take them for ordinary edits.
    if (mainContext_) mainContext_->processPendingChanges();
    --mergingWorkContext_;
}

namespace {
// Ends an error text with a full stop so that another sentence can follow: "disk full" becomes
// "disk full.", while an empty text or one that already ends in a full stop is unchanged.
std::string asSentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}
}  // namespace

void LPModelController::saveDataToDisk() { saveDataToDisk({}); }

// Saves in the background and tells done the outcome, with nullopt for success. A call without
// done starts its save at once even if another is running; a call with done waits its turn in
// afterStoreSaves_. If no store is open, done is told so immediately.
void LPModelController::saveDataToDisk(std::function<void(std::optional<std::string> failure)> done) {
    if (!mainContext_) {
        if (done) done(std::string("There is no data file open."));
        return;
    }
    if (done && storeSavesInFlight_ > 0) {
        // Told after a save that follows those under way: a failed one gives
        // its changes back to be saved again only as it ends.
        afterStoreSaves_.push_back(std::move(done));
        return;
    }
    // Pending edits are announced before the save starts, so observers have seen what is about to
    // be written.
    mainContext_->processPendingChanges();
    ++storeSavesInFlight_;
    mainContext_->saveInBackground([r = ref(), done = std::move(done)](bool ok, const std::string& error) {
        // The outcome is handled on the main thread, where the counter, the retry timer and the
        // waiting list are also used.
        r.onMain([ok, error, done](LPModelController& c) { c.storeSaveFinished(ok, error, done); });
    });
}

// Runs at the end of each save. The user hears of the first failure in a row and of the success
// that ends it, not of the failures between: fail, fail, fail, succeed gives one error and one
// notice.
void LPModelController::storeSaveFinished(bool ok, const std::string& error,
                                          const std::function<void(std::optional<std::string>)>& done) {
    --storeSavesInFlight_;
    const std::string path = modelStore().storeURL().string();
    if (!ok) {
        if (!storeSaveFailure_) {
            report({"PersistentStore", 1, "The data file could not be saved.", error});
            showAppMessage({"Unable to Save Data",
                            "Pelorin could not save its data file at " + path + ": " + asSentence(error) +
                                " It tries again every few seconds; until it succeeds, changes since the last save "
                                "are lost if Pelorin quits.",
                            "", ModelAppMessage::Severity::error});
        }
        // The latest error is kept on every failure. That a value is present is what marks the run
        // of failures as still open.
        storeSaveFailure_ = error;
        // A retry already scheduled is left to run at its own time, so overlapping failures do not
        // keep pushing it back. The retry passes no done and therefore does not queue behind other
        // saves.
        if (!storeSaveRetryTimer_.isScheduled()) {
            storeSaveRetryTimer_.setCallback([this] { saveDataToDisk(); });
            storeSaveRetryTimer_.schedule(failedWriteRetryDelay);
        }
    } else if (storeSaveFailure_) {
        storeSaveFailure_.reset();
        storeSaveRetryTimer_.cancel();
        showAppMessage({"Data Saved", "Pelorin saved its data file at " + path + " again.", "",
                        ModelAppMessage::Severity::notice});
    }
    if (done) done(ok ? std::nullopt : std::optional<std::string>(error));
    // Waiting callers are served by one further save that starts after the others have ended: if
    // two asked during a running save, both get the result of the same follow-up. If done has just
    // started a save of its own, the count is no longer zero and they wait for that one.
    if (storeSavesInFlight_ == 0 && !afterStoreSaves_.empty()) {
        auto waiting = std::move(afterStoreSaves_);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before new
        // callers can be added to it.
        afterStoreSaves_.clear();
        saveDataToDisk([waiting = std::move(waiting)](std::optional<std::string> failure) {
            for (const auto& tell : waiting) tell(failure);
        });
    }
}

// An isolated controller writes the whole error, with domain and code, to the log and shows
// nothing. Otherwise the user sees the description followed by the failure reason, or the same
// text is logged when there is no bridge.
void LPModelController::report(const ModelControllerError& error) {
    if (isolated_) {
        std::string info = "{NSLocalizedDescription = " + error.description;
        if (!error.failureReason.empty()) info += "; NSLocalizedFailureReason = " + error.failureReason;
        info += "}";
        log("LPModelController could not complete an operation: " + error.domain + " " +
            std::to_string(error.code) + " — " + error.description + ". " + info);
        return;
    }
    std::string text = error.description;
    if (!error.failureReason.empty()) text += " " + error.failureReason;
    if (auto bridge = appBridge())
        bridge->presentError(text);
    else
        log("LPModelController could not complete an operation: " + text);
}

// Isolated controllers must not read or change the user's preferences, so they work on a suite of
// their own, built on first use.
UserDefaults& LPModelController::userDefaults() {
    if (!isolated_) return UserDefaults::standard();
    if (!isolatedDefaults_) {
        // A private, empty suite that lasts as long as the controller; it
        // sees the shipped defaults but none of the user's.
        isolatedDefaults_ = std::make_unique<UserDefaults>();
        isolatedDefaults_->registerDefaultsFromFile(resourcesDirectory() / "AppDefaults.plist");
    }
    return *isolatedDefaults_;
}

void LPModelController::prepareForAppTermination() {
    // Approvals are written when they change; what a failed write left
    // unsaved is tried once more. An emptied map is written too, so that a
    // forgotten approval does not come back at the next launch.
    if (approvedHashes_.changedSinceRead()) writeApprovedHookHashes();
    // Asks for the files first and waits second. The other way round, the process could end before
    // the files just asked for were written.
    rewriteProjectSettingsFilesForDirtyProjects();
    waitForSettingsFileWrites();
}

// ---------------------------------------------------------------- counts

void LPModelController::updateProjectCounts() {
    // Deleted projects that are still listed in a group are left out, and a group without a type
    // counts as a project group. Groups holding 3 projects and 2 frameworks give 3, 2 and 5;
    // without an open store the three counts are set to zero.
    std::uint64_t projects = 0, frameworks = 0;
    if (mainContext_) {
        for (LPGroup* g : FetchTemplates::allGroups(*mainContext_)) {
            std::uint64_t n = 0;
            for (LPProject* p : g->children())
                if (p && !p->isDeleted()) ++n;
            (g->groupTypeOr(GroupType::projects) == GroupType::frameworks ? frameworks : projects) += n;
        }
    }
    numberOfProjects_.set(projects);
    numberOfFrameworks_.set(frameworks);
    numberOfProjectsAndFrameworks_.set(projects + frameworks);
}

// ---------------------------------------------------------------- queue and idle

void LPModelController::whenIdle(std::function<void()> work) {
    // Work runs at once, inside this call, if the controller is idle. Otherwise it is kept until
    // processBusyQueue() finds nothing more to do.
    if (!work) return;
    if (isIdle())
        work();
    else
        idleWaiters_.push_back(std::move(work));
}

void LPModelController::runIdleWaiters() {
    std::vector<std::function<void()>> waiters;
    // The list is taken over before it is run, so a waiter that calls whenIdle() adds to a fresh
    // list and does not disturb this loop. Waiters already taken still run if an earlier one makes
    // the controller busy again.
    waiters.swap(idleWaiters_);
    std::weak_ptr<Life> weak = life_;
    for (auto& w : waiters) {
        // A waiter may destroy the controller. The loop therefore uses nothing but locals and
        // stops as soon as life_ has gone.
        if (weak.expired()) return;
        w();
    }
}

// Returns a test that can outlive the controller: it holds the abort state weakly and also answers
// true, meaning stop, when that state no longer exists.
std::function<bool()> LPModelController::cancellationTest() const {
    std::weak_ptr<AbortState> weak = abort_;
    return [weak] {
        auto state = weak.lock();
        return !state || state->shouldAbort.load();
    };
}

void LPModelController::setSyncAttributeChangesToProjectSettingsFile(bool on) {
    // The ignore list applies to one period with syncing off, so it is emptied when syncing comes
    // back on. Switching on what is already on leaves the list alone.
    if (on && !syncAttributeChanges_) changingEntitiesToTemporarilyIgnore_.clear();
    syncAttributeChanges_ = on;
}

void LPModelController::beginBatch() {
    // Marked busy first, so a request that arrives during the wait is queued and does not start a
    // second batch.
    setBusy(true);
    // A batch may read configuration files back: the writes asked for
    // before it are on disk first.
    waitForSettingsFileWrites();
}

// The counterpart of beginBatch(). The busy state has to be cleared before processBusyQueue(),
// since the request methods it calls would otherwise put their work straight back into the queue.
void LPModelController::finishBatch() {
    saveDataToDisk();
    discardBackgroundContext();
    canAbortQueue_ = false;
    setBusy(false);
    setSyncAttributeChangesToProjectSettingsFile(true);
    processBusyQueue();
}

// Queued refreshes carry paths, not pointers, because a batch run in the meantime may have removed
// a project. A path that no longer leads to one is dropped, and two paths to the same project give
// one entry, in order of first appearance.
std::vector<LPProject*> LPModelController::projectsForQueuedPaths(const std::vector<std::string>& paths) {
    std::vector<LPProject*> found;
    for (const std::string& path : paths)
        if (LPProject* p = ModelLookups::projectOrFramework(path, mainContext_.get()))
            if (std::find(found.begin(), found.end(), p) == found.end()) found.push_back(p);
    return found;
}

// Carries out one decision at a time. Work that starts a batch comes back here through
// finishBatch(); branches that start none call this method again themselves, or the requests
// behind them would be left waiting.
void LPModelController::processBusyQueue() {
    std::vector<IndexQueuePolicy::Request> requests;
    requests.reserve(busyQueue_.size());
    for (const ModelQueueItem& item : busyQueue_)
        requests.push_back({item.action(), item.paths(), item.nameOfNotificationToPostWhenDone()});

    IndexQueuePolicy::Outcome outcome = IndexQueuePolicy::next(requests);
    using Kind = IndexQueuePolicy::Decision::Kind;
    if (outcome.decision.kind == Kind::nothing) {
        // What is left can never be acted on (requests without paths): it
        // would keep the controller from ever counting as idle.
        if (!busyQueue_.empty()) {
            log("LPModelController dropped " + std::to_string(busyQueue_.size()) +
                " queued request(s) that named nothing to work on.");
            busyQueue_.clear();
        }
        runIdleWaiters();
        return;
    }
    // The queue is replaced by what the policy left over before anything is carried out, because
    // the calls below may add requests of their own.
    busyQueue_.clear();
    for (IndexQueuePolicy::Request& r : outcome.remaining)
        busyQueue_.emplace_back(r.action, std::move(r.paths), std::move(r.notificationName));

    const IndexQueuePolicy::Decision& d = outcome.decision;
    switch (d.kind) {
        case Kind::addProjects:
            addNewProjects(d.paths, d.notificationName);
            break;
        case Kind::addFrameworks:
            addNewFrameworks(d.paths);
            break;
        case Kind::refreshProjects: {
            std::vector<LPProject*> projects = projectsForQueuedPaths(d.paths);
            // If none of the projects exist any more, no batch will start and finish, so the next
            // request is taken right away.
            if (projects.empty())
                processBusyQueue();
            else
                refreshProjectsOrFrameworks(projects);
            break;
        }
        case Kind::rewriteSettingsFiles:
            // Queued work after a batch may read the files back.
            rewriteProjectSettingsFilesForDirtyProjects();
            waitForSettingsFileWrites();
            processBusyQueue();
            break;
        case Kind::refreshEverything:
            // Passing this as the sender matters: should the controller be busy after all, a
            // request from itself is queued again, while one from another sender is dropped.
            refreshAllProjectsAndFrameworks(this);
            break;
        case Kind::nothing:
            break;
    }
}

// Common path for starting a batch. The local shared_ptr keeps the runner alive during the call
// even if batchRunner_ is replaced meanwhile. Without a runner the request is logged and given up,
// and the queue moves on.
void LPModelController::startBatchRequest(const std::function<void(ModelBatchRunner&)>& start) {
    if (std::shared_ptr<ModelBatchRunner> runner = batchRunner_) {
        start(*runner);
        // A request that started no batch (nothing to refresh, everything
        // refused at once) must not hold up what waits behind it.
        if (!isBusy() && (!busyQueue_.empty() || !idleWaiters_.empty())) processBusyQueue();
        return;
    }
    log("LPModelController has no batch runner, so the request was not carried out.");
    processBusyQueue();
}

// An empty list is ignored. While a batch runs the request is queued together with its
// notification name, so the name is still there when the request is finally carried out.
void LPModelController::addNewProjects(const std::vector<std::string>& paths,
                                       const std::optional<std::string>& notificationNameOnSuccess) {
    if (paths.empty()) return;
    if (isBusy()) {
        enqueue(ModelQueueItem(ModelQueueAction::addProjects, paths, notificationNameOnSuccess));
        return;
    }
    startBatchRequest([&](ModelBatchRunner& r) { r.addNewProjects(paths, notificationNameOnSuccess); });
}

void LPModelController::addNewFrameworks(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (isBusy()) {
        enqueue(ModelQueueItem(ModelQueueAction::addFrameworks, paths));
        return;
    }
    startBatchRequest([&](ModelBatchRunner& r) { r.addNewFrameworks(paths); });
}

void LPModelController::refreshProjectsOrFrameworks(const std::vector<LPProject*>& projects) {
    if (projects.empty()) return;
    if (isBusy()) {
        // Projects are turned into paths for the queue, as the pointers may not survive the
        // running batch. A project without a root folder or a full path cannot be found again
        // later and is left out.
        std::vector<std::string> paths;
        for (LPProject* p : projects) {
            LPProjectRootFolder* root = p ? p->rootFolder() : nullptr;
            if (std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt)
                paths.push_back(*path);
        }
        enqueue(ModelQueueItem(ModelQueueAction::refreshProjects, std::move(paths)));
        return;
    }
    startBatchRequest([&](ModelBatchRunner& r) { r.refreshProjectsOrFrameworks(projects); });
}

void LPModelController::refreshAllProjectsAndFrameworks(const void* sender) {
    if (isBusy()) {
        // While busy, only the controller's own request is remembered. A refresh asked for by
        // another sender is dropped, not postponed.
        if (sender == this) enqueue(ModelQueueItem(ModelQueueAction::refreshEverything, {}));
        return;
    }
    startBatchRequest([&](ModelBatchRunner& r) { r.refreshAllProjectsAndFrameworks(sender); });
}

// ---------------------------------------------------------------- lookups

LPModelController::ProjectAndItem LPModelController::projectContaining(const std::string& path,
                                                                       bool includingShadowItems) {
    // The lookups in this section pass mainContext_ as it stands, which may be null. Unlike
    // mainMOC(), they do not open the store.
    ModelLookups::Containing c = ModelLookups::projectContaining(path, includingShadowItems, mainContext_.get());
    return {c.project, c.item};
}

LPFile* LPModelController::entityForFile(const std::string& path) {
    return ModelLookups::file(path, mainContext_.get());
}

LPProject* LPModelController::entityForProjectOrFramework(const std::string& path) {
    return ModelLookups::projectOrFramework(path, mainContext_.get());
}

LPProject* LPModelController::project(const std::string& uuid) {
    return ModelLookups::project(uuid, mainContext_.get());
}

LPFolder* LPModelController::skippedFolder(const std::string& path, LPProject* project) {
    return ModelLookups::skippedFolder(path, project, mainContext_.get());
}

std::vector<LPProject*> LPModelController::allProjects() {
    return ModelLookups::projectsAndFrameworks(mainContext_.get()).projects;
}

std::vector<LPProject*> LPModelController::allFrameworks() {
    return ModelLookups::projectsAndFrameworks(mainContext_.get()).frameworks;
}

namespace {

// An item with no output action set counts as processed, so only an explicit other choice excludes
// it.
bool isProcessed(const LPFilesystemItem* item) {
    return item->outputActionOr(OutputAction::process) == OutputAction::process;
}

}  // namespace

// Returns nothing while a batch runs, since the member items may be changing; an empty result is
// therefore no proof that the project has no such files. Deleted items, shadow items and items
// whose output action is not process are passed over.
std::vector<LPFile*> LPModelController::allActiveCSSFilesThatImportTailwind(LPProject* project) {
    std::vector<LPFile*> out;
    if (isBusy() || !project) return out;
    for (LPFilesystemItem* item : project->memberItems()) {
        if (!item || item->isDeleted() || !item->isKindOf(LPFileCSS::entityName())) continue;
        if (item->isShadowItem().value_or(false)) continue;
        std::optional<std::int64_t> flags = item->attributeFlags();
        // One of the two bits in 0x30 is enough: flags of 0x10 or 0x20 pass, 0x0F does not. Items
        // whose flags were never set are skipped.
        if (!flags || (*flags & 0x30) == 0) continue;
        if (isProcessed(item)) out.push_back(static_cast<LPFile*>(item));
    }
    return out;
}

// Also empty while busy. Unlike the Tailwind list above, this one does not filter out shadow
// items.
std::vector<LPFile*> LPModelController::allActiveStylesheetFiles(LPProject* project) {
    std::vector<LPFile*> out;
    if (isBusy() || !project) return out;
    for (LPFilesystemItem* item : project->memberItems()) {
        if (!item || item->isDeleted() || !item->isKindOf(LPFile::entityName())) continue;
        std::optional<std::int64_t> type = item->fileType();
        // Accepts types 0 to 31 with one comparison: a negative type such as -1 becomes a huge
        // number when made unsigned and fails the test too.
        if (!type || static_cast<std::uint64_t>(*type) >= 0x20) continue;
        if (isProcessed(item)) out.push_back(static_cast<LPFile*>(item));
    }
    return out;
}

std::vector<LPFile*> LPModelController::allImportedFilesStarting(LPFile* file) {
    return ModelLookups::allImportedFiles(file);
}

// ---------------------------------------------------------------- bridge

void LPModelController::showSpinner(const std::string& message, bool cancellable) {
    spinner_.isFinished = false;
    spinner_.canCancel = cancellable;
    spinner_.message = message;
    if (auto bridge = appBridge()) bridge->pushSpinnerItem(spinner_);
}

void LPModelController::showSpinnerMessage(const std::string& message) { showSpinner(message, false); }

void LPModelController::showCancellableSpinnerMessage(const std::string& message) { showSpinner(message, true); }

void LPModelController::finishSpinner(const std::string& message) {
    spinner_.isFinished = true;
    spinner_.message = message;
    if (auto bridge = appBridge()) bridge->popSpinnerItem(spinner_, false);
}

// Leaves the record as it was and passes true, where finishSpinner() first stores a closing
// message and passes false.
void LPModelController::dismissSpinnerImmediately() {
    if (auto bridge = appBridge()) bridge->popSpinnerItem(spinner_, true);
}

void LPModelController::showAppMessage(const ModelAppMessage& message) {
    if (auto bridge = appBridge()) bridge->showAppMessage(message);
}

void LPModelController::presentIndexingAlert(const std::string& message, const std::optional<std::string>& details,
                                             bool offeringHelp) {
    auto bridge = appBridge();
    if (!bridge) {
        log("Suppressed alert (isolated controller): " + message + " — " + details.value_or(""));
        return;
    }
    ModelAlert alert;
    alert.messageText = message;
    alert.informativeText = details.value_or("");
    alert.buttons = {"OK"};
    if (offeringHelp) alert.buttons.push_back("Help");
    // Help is the second button and exists only when offered, so the answer counts only together
    // with offeringHelp.
    if (bridge->runModalAlert(alert) == kAlertSecondButtonReturn && offeringHelp)
        bridge->openHelpPage(ModelHelpTopic::indexing);
}

// With fewer than two names the text speaks of a single Hook, using an empty name if there is
// none. With more, the alert gives no names, and the full list goes into the line logged when
// there is no bridge.
void LPModelController::warnUserAboutUnapprovedHooks(const std::vector<std::string>& names, LPProject* project) {
    std::string projectName = project ? project->displayValue().value_or("") : std::string();
    std::string text;
    if (names.size() < 2)
        text = "The Hook named \"" + (names.empty() ? std::string() : names.front()) + "\" in \"" + projectName +
               "\" has been disabled because its source code has changed or you have not previously approved "
               "it on this computer. Verify the Hook is safe, then re-enable it.";
    else
        text = "\"" + projectName +
               "\" contains Hooks that you have not previously approved to run on this computer. These Hooks have "
               "been disabled. Verify that each is safe, then re-enable them.";
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    warnUserAboutUnapproved("Hook Security Warning", text,
                            "Suppressed Hook security warning (isolated controller). Disabled Hooks in \"" +
                                projectName + "\": " + joined);
}

void LPModelController::warnUserAboutUnapprovedExternalServer(const std::string& address, LPProject* project) {
    std::string projectName = project ? project->displayValue().value_or("") : std::string();
    std::string text = "The External Server Address \"" + address + "\" in \"" + projectName +
                       "\" is not used because it has changed or you have not previously approved it on this "
                       "computer, so \"Always use external server\" has been switched off. Verify the address is "
                       "safe, then switch it on again.";
    warnUserAboutUnapproved("External Server Security Warning", text,
                            "Suppressed External Server security warning (isolated controller). Switched off the "
                            "External Server Address of \"" +
                                projectName + "\": " + address);
}

// Shows the warning in a later turn of the main loop, so the caller is not held up by a modal
// alert. The texts are captured by value because the caller's strings are gone by then, and the
// warning is dropped if the controller has gone.
void LPModelController::warnUserAboutUnapproved(const std::string& title, const std::string& text,
                                                const std::string& isolatedLine) {
    std::weak_ptr<Life> weak = life_;
    MainLoop::post([weak, title, text, isolatedLine] {
        auto life = weak.lock();
        if (!life) return;
        LPModelController* self = life->controller;
        auto bridge = self->appBridge();
        if (!bridge) {
            self->log(isolatedLine);
            return;
        }
        ModelAlert alert;
        alert.messageText = title;
        alert.informativeText = text;
        alert.buttons = {"OK", "Help"};
        alert.activateApplication = true;
        // The alert may be open for a long time. Once it returns, the code uses only the bridge it
        // already holds, not the controller.
        if (bridge->runModalAlert(alert) == kAlertSecondButtonReturn) bridge->openHelpPage(ModelHelpTopic::hooks);
    });
}

void LPModelController::tellWatcherToSkipNextChange(const std::string& path) {
    if (auto bridge = appBridge()) bridge->skipNextChange(path);
}

void LPModelController::startWatchingFolder(const std::optional<std::string>& path) {
    if (!path) return;
    if (auto bridge = appBridge()) bridge->watchFolder(*path);
}

void LPModelController::stopWatchingFolder(const std::optional<std::string>& path) {
    if (!path) return;
    if (auto bridge = appBridge()) bridge->stopWatchingFolders({*path});
}

// Null entries and objects that are not filesystem items are filtered out. The bridge is called
// even when nothing is left, so it has to accept an empty list.
void LPModelController::autoBuildItemsFound(const std::vector<ManagedObject*>& objects) {
    auto bridge = appBridge();
    if (!bridge) return;
    std::vector<LPFilesystemItem*> items;
    for (ManagedObject* o : objects)
        if (o && o->isKindOf(LPFilesystemItem::entityName())) items.push_back(static_cast<LPFilesystemItem*>(o));
    bridge->autoBuildItemsAffectedDuringProjectRefresh(items);
}

LPProject* LPModelController::projectCurrentlyBuilding() {
    auto bridge = appBridge();
    return bridge ? bridge->projectCurrentlyBuilding() : nullptr;
}

void LPModelController::selectProjectOrFramework(LPProject* project) {
    if (auto bridge = appBridge()) bridge->selectProjectOrFramework(project);
}

void LPModelController::rearrangeProjectAndFileTrees() {
    if (auto bridge = appBridge()) bridge->rearrangeProjectAndFileTrees();
}

// Called before a refresh, which could otherwise read a configuration file that lacks the text
// being typed. The rewrite is queued only if an edit is under way and a project is selected;
// endTextEditing() is called in either case.
void LPModelController::captureAnyTextEditInProgress() {
    auto bridge = appBridge();
    if (!bridge) return;
    if (bridge->isTextEditInProgress()) {
        if (LPProject* p = bridge->selectedProjectOrFramework()) {
            log("A textView was actively editing when a refresh was triggered; re-writing the config.pelorin file "
                "before refreshing '" +
                p->displayValue().value_or("") +
                "' to save the new value of this textView in the project config file.");
            queueSettingsFileRewrite(p);
        }
    }
    bridge->endTextEditing();
}

void LPModelController::invalidateCachedWebpPreset(const std::string& uuid) {
    // Tests for a prefix: rfind() starting at 0 can match only at the beginning. "lppnwebp-1" is
    // skipped, while "x-lppnwebp-1" is passed on.
    if (uuid.rfind("lppnwebp-", 0) == 0) return;
    if (auto bridge = appBridge()) bridge->invalidateCachedWebpPreset(uuid);
}

// Sets which projects each group shows for a search text. No text or an empty one shows all that
// are not deleted; otherwise the name has to contain the text, ignoring case and accents, and a
// project without a name does not match.
void LPModelController::setScopedProjects(const std::optional<std::string>& searchString) {
    std::vector<LPGroup*> groups = ModelLookups::groups("FetchAllGroups", mainContext_.get());
    const bool all = !searchString || searchString->empty();
    for (LPGroup* g : groups) {
        std::vector<LPProject*> wanted;
        for (LPProject* p : g->children()) {
            if (!p || p->isDeleted()) continue;
            std::optional<std::string> name = p->displayValue();
            if (all || (name && containsIgnoringCaseAndDiacritics(*name, *searchString))) wanted.push_back(p);
        }
        // Only memberships that change are touched; they are not settings
        // of the project, so they must not rewrite its configuration file.
        for (LPProject* p : g->scopedChildren().toVector())
            if (std::find(wanted.begin(), wanted.end(), p) == wanted.end()) {
                // Has to precede the change, so that the change is already known as non-syncing
                // when it is announced.
                willChangeNonsyncingAttribute(p);
                g->removeScopedChildrenObject(p);
            }
        for (LPProject* p : wanted)
            if (!g->scopedChildren().contains(p)) {
                willChangeNonsyncingAttribute(p);
                g->addScopedChildrenObject(p);
            }
    }
}

}  // namespace pelorin
