#pragma once
// Keeps each project's configuration file in step with the model for the
// model controller: marks the projects whose settings changed, writes their
// files a little later (or at once when asked) on the configuration-file
// writer's thread, renders the entries of unchanged items only once, holds
// back changes while a write of the project is under way, and tries again
// the files that could not be written (remembered in the store across
// launches) until they are.
//
// Main thread unless a member says otherwise.
#include <atomic>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/ConfigFileWriteQueue.h"
#include "model/ProjectConfigFile.h"
#include "platform/MainLoop.h"
#include "platform/Task.h"
#include "platform/Value.h"

namespace pelorin {

class LPFilesystemItem;
class ModelController;
class LPProject;
class ManagedObject;
class ObjectContext;
class PersistentStore;

class ConfigFileSync {
public:
    static constexpr const char* hiddenConfigFileName = ".config.pelorin3";
    static constexpr const char* visibleConfigFileName = "config.pelorin3";

    // `rewriteDelay`: how long after the last marking change files are written.
    ConfigFileSync(ModelController& controller, MainLoop::Duration rewriteDelay);
    ~ConfigFileSync();
    ConfigFileSync(const ConfigFileSync&) = delete;
    ConfigFileSync& operator=(const ConfigFileSync&) = delete;

    // The project whose configuration file holds the object, or null.
    static LPProject* projectAffected(const ManagedObject* object);

    bool syncAttributeChangesToProjectSettingsFile() const { return syncAttributeChanges_; }
    // Turning it on after it was off empties the ignore set.
    void setSyncAttributeChangesToProjectSettingsFile(bool on);
    // The next change of the object marks no project.
    void willChangeNonsyncingAttribute(const ManagedObject* object);
    // True (and forgotten) when the object's change is to mark no project.
    bool forgetIgnoredEntity(const ManagedObject* object);

    // Marks the project due and restarts the rewrite timer.
    void queueSettingsFileRewrite(LPProject* project);
    void forgetQueuedSettingsFileRewrite(LPProject* project);
    bool isProjectAwaitingSettingsFileRewrite(LPProject* project) const;
    // Starts writing the files of every due project now; the writes finish
    // on the configuration-file writer's thread.
    void rewriteProjectSettingsFilesForDirtyProjects();

    // Whether the project's configuration file could not be written with
    // its latest settings (the store remembers it across launches): it is
    // written again every few seconds, and before a refresh reads it; while
    // that fails, the refresh keeps the settings the model has.
    bool hasUnwrittenSettingsFile(const LPProject* project) const;
    // Reads the projects with unwritten files from the open store's
    // metadata and starts trying them again. A project whose file was due
    // when the store was last saved, and is on disk as it was then, has its
    // file written from the store before its next read: the store holds
    // settings the file was still to get when the process ended.
    void loadUnwrittenSettingsFiles();
    // Just before the store is saved: notes in its metadata each project
    // whose file is due, held back or being written, with the digest of the
    // file as it is on disk, so that the next start can tell whether it was
    // written after the save.
    void noteDueSettingsFilesInStore();

    // Writes the project's file now and waits until it is on disk; callable
    // from the work context's thread with a project of the work context.
    // `onlyOver`: written only over the file as it was read then.
    bool exportSettingsFile(LPProject* project, const std::optional<ConfigFileExpectation>& onlyOver = std::nullopt);
    // The same, refused (false) while busy.
    bool exportNewConfigFile(LPProject* project);
    // The same without waiting, on the main thread: co_await the result's
    // written() for the outcome (false at once while busy).
    std::shared_ptr<ConfigFileWriteCompletion> exportNewConfigFileInBackground(LPProject* project);
    // Blocks until every configuration-file write asked for is on disk.
    void waitForSettingsFileWrites();
    // Asked before a refresh reads the project's file back: true when the
    // file should be written first.
    bool shouldRewriteSettingsFile(LPProject* project);
    // Edits made in this process (not merged from the work context) to what
    // a project's configuration file holds, counted per project: a refresh
    // that read the file before such an edit must not save over it. An edit
    // noted while changes are not synced makes its project due once they
    // are again.
    void noteSettingsEdited(const LPProject* project);
    std::uint64_t settingsEditCount(const LPProject* project) const;
    // The project's next refresh writes its file before reading it, even
    // the first refresh after a launch (whose file otherwise wins): the
    // model holds an edit the file lacks.
    void rewriteBeforeNextRead(const LPProject* project);
    // A configuration file changed on disk: the pending write (or one that
    // failed) is dropped and the project refreshed, so the file's content
    // wins.
    void noticedProjectSettingsFileChanged(const std::string& path);

    // At the controller's end: first the timers stop, then every write
    // asked for (held back ones too) reaches the disk.
    void stopTimers();
    void finishWrites();

private:
    ObjectContext* mainContext() const;
    PersistentStore* coordinator() const;
    void rewriteTimerFired();
    std::vector<LPProject*> dueProjects();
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
    // `onlyOver`: see exportSettingsFile; it holds for a write to the path
    // that was read, not for one under the other name.
    std::shared_ptr<ConfigFileWriteCompletion> scheduleSettingsFileWrite(
        LPProject* project, bool holdBack = false, const std::optional<ConfigFileExpectation>& onlyOver = std::nullopt);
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
    void settingsFileWritten(const ConfigFileWriteResult& result);
    void markSettingsFileUnwritten(const std::string& uuid, bool unwritten);
    void retryUnwrittenSettingsFiles();

    ModelController& c_;
    bool syncAttributeChanges_ = true;
    // Rewrites, by object identifier (objects may be deleted meanwhile).
    std::set<std::int64_t> changingEntitiesToTemporarilyIgnore_;
    std::vector<std::int64_t> projectsNeedingSettingsFileRewritten_;
    std::unordered_map<std::int64_t, std::uint64_t> settingsEdits_;
    std::set<std::int64_t> rewriteBeforeNextRead_;
    std::set<std::int64_t> editedWhileNotSyncing_;
    MainLoop::Duration rewriteDelay_;
    DebounceTimer rewriteTimer_;
    // Projects (by uuid) whose configuration file could not be written, as
    // also kept in the store's metadata; the timer tries them again.
    std::set<std::string> unwrittenSettingsFiles_;
    // As last noted in the store's metadata: "uuid:digest" entries joined
    // by commas.
    std::string dueSettingsFilesNoted_;
    DebounceTimer unwrittenSettingsFilesTimer_;
    std::set<std::int64_t> warmingRenderedEntries_;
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
    std::atomic<bool> writesClosed_{false};
    // Askers of writes held back until the project's write under way is
    // over, by project (main thread).
    std::map<std::int64_t, std::vector<std::shared_ptr<ConfigFileWriteCompletion>>> heldBackSettingsFileWrites_;
};

}  // namespace pelorin
