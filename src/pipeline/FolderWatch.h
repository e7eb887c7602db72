#pragma once
// The compiler's folder watching: the watcher and which project folders it
// watches, the holds that keep a folder unwatched while a tool rewrites it
// or keep its changes while a refresh reads it, the paths whose next change
// is skipped, and the batches of changes the watcher reports, acted on in
// order a few milliseconds per turn of the main loop. Each change becomes
// model work (removed, renamed and new items, folders whose changes were
// lost, configuration files edited by hand) or a saved file that the batch
// hands to the change reaction (ChangedFileBuilds) at its end. Main thread
// only.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "indexing/FolderChange.h"
#include "pipeline/ChangeClassification.h"
#include "platform/FileStamp.h"
#include "platform/LivenessToken.h"

namespace pelorin {

class ChangedFileBuilds;
class ConfigurationFileDigests;
class FolderWatcher;
class ModelController;
class LPProject;
class ModelItemRemovals;
class LPFile;
class LPFilesystemItem;
class TaskGroupExecution;
class WholeProjectBuilds;

class FolderWatch : public FolderWatcherListener {
public:
    // Diagnostic lines go to `console`; callbacks run only while `alive`
    // holds. connect() gives it its siblings before any change arrives.
    FolderWatch(ModelController& modelController, std::function<void(const std::string&)> console,
                LivenessToken::Watch alive, double notificationLatency);
    ~FolderWatch() override;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // `changedFiles` is told of the files each batch saw saved; `builds` is
    // asked which project its running build writes into, and `execution`
    // which outputs its groups are writing (and ends the runs of items that
    // leave). They outlive the watch.
    void connect(ChangedFileBuilds& changedFiles, const WholeProjectBuilds& builds,
                 TaskGroupExecution& execution);

    FolderWatcher& watcher() { return *watcher_; }

    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    void watchFolder(const std::string& path);
    void stopWatchingFolders(const std::vector<std::string>& paths);
    void holdFolderUnwatched(const std::string& path);
    void releaseFolderHeldUnwatched(const std::string& path);
    void refreshWhenWatchedAgain(const std::string& path) { refreshWhenWatched_.insert(path); }
    // The project folder at `root` goes unwatched from now while a build
    // writes into it: once it is watched again, its files that changed
    // meanwhile, other than by a build's own writes, are acted on as saved.
    void catchUpWhenWatchedAgain(const std::string& root);
    // The project at `root` leaves the model: a project added later at the
    // same place starts with nothing of this one's to catch up or read
    // again.
    void forgetProjectFolder(const std::string& root);
    bool isFolderHeldUnwatched(const std::string& path) const {
        return foldersHeldUnwatched_.count(path) > 0;
    }
    void holdChangesDuringRefresh(const std::string& path);
    void endRefreshHolds();
    bool isHeldForRefresh(const std::string& path) const { return refreshHeld_.count(path) > 0; }
    void skipNextChange(const std::optional<std::string>& path);
    void skipNextChange(const std::string& path, const std::string& contentDigest);
    // A build's run has left these files (stamped now): while a file stays
    // as it was left, its changes are the build's own, however the watcher
    // cuts them into batches and whenever they arrive.
    void noteOwnWrites(const std::vector<std::string>& paths);
    // Whether the file at the path is still as a build of ours left it (an
    // output, or a source its own steps rewrote in place): its change is
    // the build's, never a save.
    bool isAsABuildLeftIt(const std::string& path) const;
    // How long what a build left is remembered.
    static constexpr std::chrono::seconds ownWriteMemory{60};

    void pathWatcherNoticedEvents(FolderWatcher& watcher, const std::vector<FolderChange>& events) override;
    static void setBatchTurnForTesting(std::chrono::microseconds turn);

    // Batches not yet acted on to their end.
    std::size_t pendingBatchCount() const { return batches_.size(); }
    // Batches still to be acted on, or configuration files still being read.
    bool isActingOnChanges() const;
    bool isCheckingConfigurationFiles() const;
    // Removals waiting for the model controller to be idle.
    bool hasPendingRemovals() const;
    // The model controller is idle: the removals that waited for it are made.
    void processPendingRemovals();

    const std::multiset<std::string>& proximateSkipPaths() const { return proximateSkipPaths_; }
    const std::set<std::string>& recentlyHandledPaths() const { return recentlyHandledPaths_; }

private:
    // What a handled path looked like when it was handled (not following a
    // link at its end): a later event for the path within the
    // recently-handled window is acted on again when the file has changed
    // since.
    static FileStamp stampOf(const std::string& path);
    bool wasHandledRecently(const std::string& path) const;

    void replayChangesHeldForRefresh(const std::string& folder, std::vector<FolderChange> events);
    struct PendingBatch;
    void enqueueBatch(std::unique_ptr<PendingBatch> batch);
    void scheduleBatchTurn();
    void workOnBatches();
    // True once the batch is done with (its end is for finishBatch).
    bool workOnBatch(PendingBatch& batch, std::chrono::steady_clock::time_point deadline);
    // False when the event waits (the batch goes on with it later). The
    // event's facts are gathered as classifyChange asks for them, then its
    // action is applied.
    bool actOnEvent(PendingBatch& batch, const FolderChange& event);
    struct GatheredChange;
    // What the watch knows of the event's path without the model.
    GatheredChange factsOf(const PendingBatch& batch, const FolderChange& event);
    // Reads one fact from the model or the disk into the change.
    void gather(ChangeFact fact, PendingBatch& batch, GatheredChange& change);
    // False when the event waits for its project's settings.
    bool apply(const ChangeAction& action, PendingBatch& batch, const FolderChange& event,
               GatheredChange& change);
    void collect(PendingBatch& batch, LPFile* file);
    // The path is handled, stamped as it is now.
    void markHandled(PendingBatch& batch, const std::string& path);
    // The project is refreshed, once a batch.
    void refreshOnce(PendingBatch& batch, LPProject* project);
    // What imports the leaving item, or the files below a leaving folder,
    // is built; when it is gone for good, its runs end.
    void collectImportersOfLeaving(PendingBatch& batch, LPFilesystemItem* leaving, bool gone);
    // A file or folder new to the model goes into it on its own; the items
    // taken in are handled, so that the rest of the batch (their own
    // creation, the files of a new folder) does not act on them again. The
    // project's configuration file is read off the main loop first: false
    // while the batch waits for it.
    bool takeIn(PendingBatch& batch, LPProject* project, const std::string& path);
    // Whether the batch must wait for the project's configuration file to be
    // read before new items are taken into it (it goes on once read).
    bool waitsForSettingsOf(PendingBatch& batch, LPProject* project);
    void finishBatch(PendingBatch& batch);
    void forgetHandledPathsLater(std::shared_ptr<std::vector<std::pair<std::string, FileStamp>>> stamps);
    void noticeConfigurationFile(const std::string& path);
    // Whether the project indexes what lies at the path (inside its folder,
    // outside the folders it skips).
    bool isIndexedPlaceInProject(const std::string& path, LPProject* project);
    void clearSkipPathsInside(const std::vector<std::string>& folders);
    // The project's files changed since its catch-up began, as a batch of
    // saves.
    void catchUp(const std::string& root);
    // The item leaves its name (removed, or moved away): the runs of its
    // files still at work end, as a newer save's would, and the groups
    // waiting to start them pass them over. What moved inside its project
    // (not `gone`) is built at its new place once the model follows it.
    void stopRunsOfLeavingItem(LPFilesystemItem* item, bool gone);

    ModelController& modelController_;
    std::function<void(const std::string&)> console_;
    ChangedFileBuilds* changedFiles_ = nullptr;
    const WholeProjectBuilds* builds_ = nullptr;
    TaskGroupExecution* execution_ = nullptr;
    LivenessToken::Watch alive_;
    std::unique_ptr<FolderWatcher> watcher_;
    bool paused_ = false;
    // Changes below folders being refreshed, by folder.
    std::map<std::string, std::vector<FolderChange>> refreshHeld_;
    std::set<std::string> recentlyHandledPaths_;
    std::map<std::string, FileStamp> recentlyHandledStamps_;
    std::multiset<std::string> proximateSkipPaths_;
    // What builds left, by path, and the order they were noted in (to forget
    // them).
    std::map<std::string, FileStamp> ownWrites_;
    std::deque<std::tuple<std::chrono::steady_clock::time_point, std::string, FileStamp>> ownWriteOrder_;
    std::multiset<std::string> foldersHeldUnwatched_;
    // Project folders the application wrote to while they were not
    // watched: read again once they are.
    std::set<std::string> refreshWhenWatched_;
    // Project folders left unwatched for a build, by root: since when (the
    // file system's clock, in nanoseconds), and what builds wrote there
    // meanwhile, however long the build takes.
    struct CatchUp {
        std::int64_t since = 0;
        std::map<std::string, FileStamp> ownWrites;
    };
    std::map<std::string, CatchUp> catchUps_;
    std::unique_ptr<ConfigurationFileDigests> configurationFiles_;
    std::unique_ptr<ModelItemRemovals> removals_;
    std::deque<std::unique_ptr<PendingBatch>> batches_;
    bool workingOnBatches_ = false;
    bool batchTurnPosted_ = false;
};

}  // namespace pelorin
