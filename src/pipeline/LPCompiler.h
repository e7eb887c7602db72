#pragma once
// The compiler's folder watching: it owns the application's folder watcher,
// watches and unwatches project folders for the model controller, and turns
// each batch of changes into model work: removed, renamed and new items,
// folders whose changes were lost, and configuration files edited outside
// the application. Changed source files are collected per batch and handed
// to `changeNoticedInFiles`, which holds them back while the model is busy
// and relinks their imports. Building them comes with the build pipeline.
// Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "indexing/HRXEvent.h"
#include "platform/Subscription.h"
#include "platform/store/ManagedObject.h"

namespace pelorin {

class HRXEvents;
class LPFile;
class LPFilesystemItem;
class LPModelController;
class LPProject;

class LPCompiler : public HRXEventListenerProtocol {
public:
    // How long a handled path is not acted on again.
    static constexpr std::chrono::milliseconds recentlyHandledInterval{1500};

    struct Options {
        // Coalescing delay of the watcher (seconds).
        double notificationLatency = 0.1;
        // Diagnostic lines; standard error when empty.
        std::function<void(const std::string&)> console;
    };

    LPCompiler(LPModelController& modelController, Options options);
    explicit LPCompiler(LPModelController& modelController);
    ~LPCompiler() override;
    LPCompiler(const LPCompiler&) = delete;
    LPCompiler& operator=(const LPCompiler&) = delete;

    HRXEvents& pathWatcher() { return *pathWatcher_; }

    bool pathWatcherIsPaused() const { return pathWatcherIsPaused_; }
    void setPathWatcherIsPaused(bool paused) { pathWatcherIsPaused_ = paused; }

    // Starts watching the folder; skip entries inside it are cleared.
    void watchFolder(const std::string& path);
    void stopWatchingFolder(const std::optional<std::string>& path);
    // Stops watching the folders; skip entries inside them are cleared.
    void stopWatchingFolders(const std::vector<std::string>& paths);
    // Changes to the path are not acted on until a folder holding it starts
    // or stops being watched (which clears every count of the path). A
    // configuration file is not silenced: told right after the application
    // wrote it, the compiler takes what was written as its known content, so
    // only a different content (an edit by hand) is acted on.
    void skipNextChange(const std::optional<std::string>& path);
    // The same, with the digest of the configuration file's new content.
    void skipNextChange(const std::string& path, const std::string& contentDigest);

    // HRXEventListenerProtocol
    void pathWatcherNoticedEvents(HRXEvents& watcher, const std::vector<HRXEvent>& events) override;

    // Items a project refresh found new or changed: every file among them and
    // below their indexed folders goes through the change reaction.
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items);
    // The change reaction for files that changed on disk.
    void noticeChangeInFiles(const std::vector<LPFile*>& files);

    // Observation for tests and the agent interface.
    const std::multiset<std::string>& proximateSkipPaths() const { return proximateSkipPaths_; }
    const std::set<std::string>& recentlyHandledPaths() const { return recentlyHandledPaths_; }
    std::size_t busyQueueCount() const { return busyQueue_.size(); }
    bool hasQueuedWork() const { return !busyQueue_.empty() || !pendingRemovals_.empty(); }

private:
    void changeNoticedInFiles(const std::vector<LPFile*>& files);
    void processBusyQueue();
    void noticeConfigurationFile(const std::string& path);
    // Whether the project indexes what lies at the path (inside its folder,
    // outside the folders it skips).
    bool isIndexedPlaceInProject(const std::string& path, LPProject* project);
    // The item is no longer where its project indexes it: it leaves the model.
    void itemLeftItsProject(LPFilesystemItem* item, const std::string& path);
    // Removes the item now, or once the model controller is idle.
    void removeFromModel(LPFilesystemItem* item);
    void processPendingRemovals();
    void clearSkipPathsInside(const std::vector<std::string>& folders);
    void console(const std::string& line) const;

    LPModelController& modelController_;
    Options options_;
    std::unique_ptr<HRXEvents> pathWatcher_;
    bool pathWatcherIsPaused_ = false;
    std::set<std::string> recentlyHandledPaths_;
    std::multiset<std::string> proximateSkipPaths_;
    std::set<std::string> activeOutputPaths_;
    std::map<std::string, std::string> configFileHashes_;
    std::set<ObjectID> busyQueue_;
    std::set<ObjectID> pendingRemovals_;
    Subscription busyObservation_;
    std::shared_ptr<LPCompiler*> alive_;
};

}  // namespace pelorin
