#include "model/ModelContexts.h"

#include "model/ApplicationLink.h"
#include "model/ConfigFileSync.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelStore.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

namespace pelorin {

ModelContexts::ModelContexts(ModelController& controller, std::shared_ptr<ModelStore> store,
                             std::function<void(const std::string&)> systemLog)
    : c_(controller), systemLog_(std::move(systemLog)), store_(std::move(store)) {
    if (store_ && systemLog_) store_->setLogger(systemLog_);
}

ModelContexts::~ModelContexts() = default;

ModelStore& ModelContexts::modelStore() {
    if (!store_) {
        store_ = std::make_shared<ModelStore>();
        if (systemLog_) store_->setLogger(systemLog_);
    }
    return *store_;
}

void ModelContexts::offerSafeStartIfRequested(bool requested) {
    if (c_.isIsolated() || !requested) return;
    if (auto bridge = c_.appBridge()) {
        ModelAlert alert;
        alert.messageText = "Perform Safe Start?";
        alert.informativeText =
            "You started Pelorin with --safe-start. Would you like to clear out all existing "
            "projects and start fresh?\n\n(No settings will be lost, since those are saved in your projects "
            "themselves. No preferences will be changed. This may fix problems caused by data corruption.)";
        alert.buttons = {"Perform Safe Start", "Cancel"};
        if (bridge->runModalAlert(alert) != kAlertFirstButtonReturn) return;
    } else {
        c_.log("LPModelController is performing the Safe Start that was asked for at launch.");
    }
    modelStore().discardStoreFile();
}

std::shared_ptr<PersistentStore> ModelContexts::persistentStoreCoordinator() {
    if (!coordinator_ || !mainContext_) openStore();
    return coordinator_;
}

bool ModelContexts::openStore() {
    ModelStore& store = modelStore();
    try {
        store.prepareContainingDirectory();
    } catch (const ModelStoreError& e) {
        c_.app().report({"ModelStoreError", static_cast<long>(e.code()), e.description(), {}});
        return false;
    } catch (const std::exception& e) {
        c_.app().report({"NSCocoaErrorDomain", 0, e.what(), {}});
        return false;
    }
    if (coordinator_ && mainContext_) return true;

    auto endProgress = [&] {
        if (!migrationProgressShown_) return;
        migrationProgressShown_ = false;
        if (auto bridge = c_.appBridge()) bridge->endDataMigrationProgress();
    };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!store.managedObjectModel() || !store.storeIsCompatibleWithCurrentModel()) {
            if (!migrationProgressShown_) {
                migrationProgressShown_ = true;
                if (auto bridge = c_.appBridge()) bridge->beginDataMigrationProgress();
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
            c_.app().report({"ModelStoreError", static_cast<long>(e.code()), e.description(), {}});
            return false;
        } catch (const std::exception& e) {
            endProgress();
            store.reset();
            if (recoverFromUnreadableStore(e.what()) == Recovery::quit) return false;
            if (attempt == 3) return false;
        }
    }
    endProgress();
    if (!mainContext_) return false;
    if (opened_) opened_();
    return true;
}

ModelContexts::Recovery ModelContexts::recoverFromUnreadableStore(const std::string& description) {
    ModelStore& store = modelStore();
    if (c_.isIsolated()) {
        c_.log("LPModelController could not read the data file at " + store.storeURL().string() +
               " and no one is here to ask, so it has been discarded. " + description);
        store.discardStoreFile();
        store.reset();
        return Recovery::retry;
    }
    if (auto bridge = c_.appBridge()) {
        ModelAlert alert;
        alert.messageText = "Error Reading App Data";
        alert.informativeText =
            "The Pelorin data file on this computer was created by a newer version of Pelorin or is corrupt. Choose "
            "\"Safe Start\" to delete the data file. All projects will be removed, but preferences and "
            "settings will not be affected. Otherwise, choose \"Quit\" and install the latest version of "
            "Pelorin from the official website.";
        alert.buttons = {"Safe Start", "Quit"};
        if (bridge->runModalAlert(alert) != kAlertFirstButtonReturn) {
            bridge->terminateApplication();
            return Recovery::quit;
        }
    } else {
        c_.log("LPModelController could not read the data file at " + store.storeURL().string() +
               " and has no application to ask, so it has been set aside. " + description);
    }
    store.discardStoreFile();
    store.reset();
    return Recovery::retry;
}

ObjectContext* ModelContexts::mainContext() {
    if (mainContext_) return mainContext_.get();
    persistentStoreCoordinator();
    if (!mainContext_) {
        c_.app().report({"LPModelController", 9999, "Failed to initialize the store",
                         "There was an error building up the data file."});
        return nullptr;
    }
    return mainContext_.get();
}

ObjectContext* ModelContexts::workContext() {
    if (workContext_) return workContext_.get();
    ObjectContext* main = mainContext();
    if (!main) return nullptr;
    workContext_ = modelStore().makeWorkContext(*main);
    return workContext_.get();
}

bool ModelContexts::saveWorkContext(ObjectContext& work, std::string* error) {
    if (!beginWorkContextMerge(error)) return false;
    bool ok = work.save(error);
    endWorkContextMerge();
    return ok;
}

bool ModelContexts::beginWorkContextMerge(std::string* error) {
    if (workSaveFault_ && !workSaveFault_(error)) return false;
    // The main context's own pending edits are announced first, as edits;
    // what the merge brings is announced while the flag is up.
    if (mainContext_) mainContext_->processPendingChanges();
    ++mergingWorkContext_;
    return true;
}

void ModelContexts::endWorkContextMerge() {
    if (mainContext_) mainContext_->processPendingChanges();
    --mergingWorkContext_;
}

bool ModelContexts::performInBackground(std::function<void(ObjectContext& work)> block) {
    if (!workContext()) return false;
    if (!workQueue_) workQueue_ = std::make_shared<SerialQueue>("LPModelController.work");
    std::shared_ptr<ObjectContext> work = workContext_;
    std::shared_ptr<std::atomic<int>> inFlight = blocksInFlight_;
    inFlight->fetch_add(1);
    workQueue_->async([work, inFlight, block = std::move(block)] {
        block(*work);
        inFlight->fetch_sub(1);
    });
    return true;
}

namespace {
std::string asSentence(std::string text) {
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}
}  // namespace

void ModelContexts::saveDataToDisk(std::function<void(std::optional<std::string> failure)> done) {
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
    mainContext_->processPendingChanges();
    // With it, which projects' configuration files are still to be written.
    c_.configFiles().noteDueSettingsFilesInStore();
    // This save takes every change made so far.
    autosaveTimer_.cancel();
    ++storeSavesInFlight_;
    mainContext_->saveInBackground([r = c_.ref(), done = std::move(done)](bool ok, const std::string& error) {
        r.onMain([ok, error, done](ModelController& c) { c.contexts().storeSaveFinished(ok, error, done); });
    });
}

void ModelContexts::scheduleAutosave() {
    if (!mainContext_ || autosaveTimer_.isScheduled()) return;
    autosaveTimer_.setCallback([this] {
        if (c_.queue().isBusy()) {
            autosaveTimer_.schedule(ModelController::autosaveDelay);
            return;
        }
        if (hasUnsavedData()) saveDataToDisk({});
    });
    autosaveTimer_.schedule(ModelController::autosaveDelay);
}

bool ModelContexts::hasUnsavedData() const {
    if (!mainContext_) return false;
    return storeSavesInFlight_ > 0 || storeSaveFailure_ || mainContext_->hasChanges() ||
           (coordinator_ && coordinator_->hasUnsavedMetadata());
}

void ModelContexts::storeSaveFinished(bool ok, const std::string& error,
                                      const std::function<void(std::optional<std::string>)>& done) {
    --storeSavesInFlight_;
    const std::string path = modelStore().storeURL().string();
    if (!ok) {
        if (!storeSaveFailure_) {
            c_.app().report({"PersistentStore", 1, "The data file could not be saved.", error});
            c_.app().showAppMessage(
                {"Unable to Save Data",
                 "Pelorin could not save its data file at " + path + ": " + asSentence(error) +
                     " It tries again every few seconds; until it succeeds, changes since the last "
                     "save are lost if Pelorin quits.",
                 "", ModelAppMessage::Severity::error});
        }
        storeSaveFailure_ = error;
        if (!storeSaveRetryTimer_.isScheduled()) {
            storeSaveRetryTimer_.setCallback([this] { saveDataToDisk({}); });
            storeSaveRetryTimer_.schedule(ModelController::failedWriteRetryDelay);
        }
    } else if (storeSaveFailure_) {
        storeSaveFailure_.reset();
        storeSaveRetryTimer_.cancel();
        c_.app().showAppMessage({"Data Saved", "Pelorin saved its data file at " + path + " again.", "",
                                 ModelAppMessage::Severity::notice});
    }
    if (done) done(ok ? std::nullopt : std::optional<std::string>(error));
    if (storeSavesInFlight_ == 0 && !afterStoreSaves_.empty()) {
        auto waiting = std::move(afterStoreSaves_);
        afterStoreSaves_.clear();
        saveDataToDisk([waiting = std::move(waiting)](const std::optional<std::string>& failure) {
            for (const auto& tell : waiting) tell(failure);
        });
    }
}

UserDefaults& ModelContexts::userDefaults() {
    if (!c_.isIsolated()) return UserDefaults::standard();
    if (!isolatedDefaults_) {
        // A private, empty suite that lasts as long as the controller; it
        // sees the shipped defaults but none of the user's.
        isolatedDefaults_ = std::make_unique<UserDefaults>();
        isolatedDefaults_->registerDefaultsFromFile(resourcesDirectory() / "AppDefaults.plist");
    }
    return *isolatedDefaults_;
}

void ModelContexts::close() {
    // Saves handed to the store reach the disk before the controller is
    // gone, even when a finishing work block keeps the store open a little
    // longer: the next start (or the end of the process) must find them.
    if (coordinator_) coordinator_->waitForWrites();
    if (workQueue_ && blocksInFlight_->load() > 0) {
        parkWorkInFlight();
        return;
    }
    workQueue_.reset();
    workContext_.reset();
    mainContext_.reset();
    coordinator_.reset();
}

void ModelContexts::parkWorkInFlight() {
    // A block still runs and may wait for the main thread, so the controller
    // cannot wait for it here. What the block can still reach (the queue,
    // both contexts and the store) is kept until the queue has run dry, then
    // let go of on the main thread; the block sees the cancellation and
    // every call it hands to the main thread finds the controller gone.
    struct Remains {
        std::shared_ptr<SerialQueue> queue;
        std::shared_ptr<ObjectContext> work;
        std::unique_ptr<ObjectContext> main;
        std::shared_ptr<PersistentStore> coordinator;
        ~Remains() {
            work.reset();
            main.reset();
        }
    };
    auto remains = std::make_shared<Remains>();
    remains->queue = workQueue_;
    remains->work = std::move(workContext_);
    remains->main = std::move(mainContext_);
    remains->coordinator = std::move(coordinator_);
    workQueue_.reset();
    SerialQueue* queue = remains->queue.get();
    queue->async([remains]() mutable {
        MainLoop::post([remains]() mutable { remains.reset(); });
        remains.reset();
    });
}

}  // namespace pelorin
