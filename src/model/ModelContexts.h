#pragma once
// The open store of the model controller: opening it (with migration and
// recovery from a file that cannot be read), the main context and the work
// context, the private work queue blocks run on with the work context, and
// saving the main context to the store, with retries of failed saves.
//
// Main thread unless a member says otherwise.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainLoop.h"

namespace pelorin {

class ModelController;
class ModelStore;
class ObjectContext;
class PersistentStore;
class SerialQueue;
class UserDefaults;

class ModelContexts {
public:
    ModelContexts(ModelController& controller, std::shared_ptr<ModelStore> store,
                  std::function<void(const std::string&)> systemLog);
    ~ModelContexts();
    ModelContexts(const ModelContexts&) = delete;
    ModelContexts& operator=(const ModelContexts&) = delete;

    // Told once each time the store has been opened with a main context.
    void setOpenedHandler(std::function<void()> opened) { opened_ = std::move(opened); }

    // The store service (made when needed).
    ModelStore& modelStore();
    // Sets the store file aside when the user asked to start from an empty
    // store (asked first when there is an application).
    void offerSafeStartIfRequested(bool requested);
    // The open store; the first access opens it. Null when it cannot be opened.
    std::shared_ptr<PersistentStore> persistentStoreCoordinator();
    // The store as it is, without trying to open it.
    PersistentStore* openCoordinator() const { return coordinator_.get(); }
    // The main context, made on first access; null when the store cannot be
    // opened (reported; the next access tries again).
    ObjectContext* mainContext();
    // The main context as it is, without trying to open the store.
    ObjectContext* mainContextIfOpen() const { return mainContext_.get(); }
    // The work context (child of the main context), made on first access
    // and kept until discarded; null without a main context.
    ObjectContext* workContext();
    void discardBackgroundContext() { workContext_.reset(); }

    // Saves a work context into the main context, on the main thread.
    bool saveWorkContext(ObjectContext& work, std::string* error);
    // Around applying a work context's changes on the main thread: the main
    // context's own pending edits are announced first, what the merge
    // brings is announced while isMergingWorkContext() is true.
    bool beginWorkContextMerge(std::string* error);
    void endWorkContextMerge();
    bool isMergingWorkContext() const { return mergingWorkContext_ > 0; }
    // Tests only: consulted on the main thread before a work context is
    // saved; a false answer fails the save with the error it gives.
    void setWorkContextSaveFaultForTesting(std::function<bool(std::string* error)> check) {
        workSaveFault_ = std::move(check);
    }

    // Hands `block` to the private work queue with the work context (made
    // when there is none); see ModelController::performInBackground.
    bool performInBackground(std::function<void(ObjectContext& work)> block);

    // Announces pending changes and saves the main context to the store; a
    // failure is reported once and the save tried again every few seconds
    // until it succeeds. `done` is told, once this save and those before it
    // are over, why the data could not be saved (nothing when it was).
    void saveDataToDisk(std::function<void(std::optional<std::string> failure)> done = {});
    // After the main context announced changes: saves it within the
    // controller's autosave delay (later while the model is busy; a batch
    // saves as it ends), so that edits made outside a batch (in the window,
    // through the agent interface or scripting) reach the file without
    // waiting for the next batch or the end of the program.
    void scheduleAutosave();
    // Whether the data file lacks something the main context holds: changes
    // not yet handed to the store, a save under way, or one that failed.
    bool hasUnsavedData() const;
    // Why the last save of the store failed, while it has not succeeded since.
    const std::optional<std::string>& storeSaveFailure() const { return storeSaveFailure_; }

    // The user defaults every model operation reads and writes: the
    // user's, or private throw-away ones for an isolated controller.
    UserDefaults& userDefaults();

    // At the controller's end: no more retries of failed saves, no autosave.
    void stopRetrying() {
        storeSaveRetryTimer_.cancel();
        autosaveTimer_.cancel();
    }
    // At the controller's end: waits for the saves handed to the store and
    // lets go of the contexts, or, while a block still runs, leaves them to
    // the work queue until it has run dry.
    void close();

private:
    enum class Recovery { retry, quit };
    bool openStore();
    Recovery recoverFromUnreadableStore(const std::string& description);
    void storeSaveFinished(bool ok, const std::string& error,
                           const std::function<void(std::optional<std::string>)>& done);
    void parkWorkInFlight();

    ModelController& c_;
    std::function<void(const std::string&)> systemLog_;
    std::function<void()> opened_;
    std::shared_ptr<ModelStore> store_;
    std::shared_ptr<PersistentStore> coordinator_;
    std::unique_ptr<ObjectContext> mainContext_;
    std::shared_ptr<ObjectContext> workContext_;
    std::shared_ptr<SerialQueue> workQueue_;
    std::shared_ptr<std::atomic<int>> blocksInFlight_ = std::make_shared<std::atomic<int>>(0);
    bool prunedModelBeforeMigration_ = false;
    bool migrationProgressShown_ = false;
    int mergingWorkContext_ = 0;
    std::function<bool(std::string*)> workSaveFault_;
    // Saves of the store under way, the failure of the last one, and the
    // askers waiting for the saves under way to end.
    int storeSavesInFlight_ = 0;
    std::optional<std::string> storeSaveFailure_;
    std::vector<std::function<void(std::optional<std::string>)>> afterStoreSaves_;
    DebounceTimer storeSaveRetryTimer_;
    DebounceTimer autosaveTimer_;
    std::unique_ptr<UserDefaults> isolatedDefaults_;
};

}  // namespace pelorin
