#pragma once
// The compiler's reaction to files that changed on disk: every saved file
// has its imports relinked, and it and the files that import it are built
// in one task group per project (or the browsers are refreshed when nothing
// needs building). Files wait while the model controller is busy, and a
// file saved again while a running group writes its output is built once
// more when that group has finished. A file whose builds keep starting it
// again through what they write into the project is stopped after a few
// rounds, with a message naming what it writes. Main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pipeline/SelfRestartingBuilds.h"
#include "platform/LivenessToken.h"
#include "platform/MainLoop.h"
#include "platform/store/ManagedObject.h"

namespace pelorin {

class BrowserRefreshListener;
class FolderWatch;
class CompilerListener;
class LPFile;
class LPFilesystemItem;
class ModelController;
class TaskGroupExecution;

class ChangedFileBuilds {
public:
    // Builds run through `execution`; `watch` tells which files are as a
    // build left them. The listener hears of import loops and the refresh listener
    // of saves that need no build, whichever are set (the compiler's, read
    // when needed). Callbacks run only while `alive` holds.
    ChangedFileBuilds(ModelController& modelController, TaskGroupExecution& execution,
                      const FolderWatch& watch, CompilerListener* const& listener,
                      BrowserRefreshListener* const& refreshListener, LivenessToken::Watch alive);

    // Every file among the items and below their indexed folders goes
    // through the change reaction.
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items);
    // The files that import a file among the items, or below their indexed
    // folders, go through the change reaction (the items themselves do not,
    // but for files that left their place while they waited to be built or
    // were built: TaskGroupExecution::takeFileThatLeftItsPlace()).
    void buildImportersOf(const std::vector<LPFilesystemItem*>& items);
    void changeNoticedInFiles(const std::vector<LPFile*>& files);
    // The same for files the user asked to build as if saved: those are
    // built whatever their builds wrote before.
    void changeAskedForInFiles(const std::vector<LPFile*>& files);
    // The model controller is idle: the files that waited for it go through
    // the change reaction.
    void processBusyQueue();
    // A task group has finished: files deferred until then are built.
    void taskGroupFinished();
    // The run of the file at `inputPath` has ended.
    void fileRunEnded(const std::string& inputPath);

    std::size_t busyQueueCount() const { return busyQueue_.size(); }
    // Files wait for the model or for a running group.
    bool hasWaitingFiles() const {
        return !busyQueue_.empty() || !deferredUntilGroupEnds_.empty() || !waitingForQuiet_.empty();
    }
    bool isWaiting(const LPFile& file) const;

private:
    void rebuildDeferredFiles();
    void postRebuildOfDeferredFiles();
    void reportImportLoop(LPFile* file);
    void reportSelfRestartingBuild(LPFile* file, const std::string& written);
    // The file's rebuild is put off until its changes calm down.
    void waitForQuiet(LPFile* file);
    void buildQuietRounds();

    ModelController& modelController_;
    TaskGroupExecution& execution_;
    const FolderWatch& watch_;
    CompilerListener* const& listener_;
    BrowserRefreshListener* const& refreshListener_;
    LivenessToken::Watch alive_;
    std::set<ObjectID> busyQueue_;
    // Files saved again while a group wrote their outputs.
    std::set<ObjectID> deferredUntilGroupEnds_;
    std::set<ObjectID> rebuildingNow_;
    // Deferred files whose imports were linked when their change was
    // noticed: their rebuild does not read them again for that.
    std::set<ObjectID> linkedWhenDeferred_;
    // Builds that start themselves again through what they write, those
    // put off until their changes calm down, and those built now for that.
    static constexpr std::chrono::milliseconds kQuietDelay{2000};
    SelfRestartingBuilds selfRestarting_;
    std::set<ObjectID> waitingForQuiet_;
    std::set<ObjectID> quietRounds_;
    std::optional<MainLoop::TimerId> quietTimer_;
};

}  // namespace pelorin
