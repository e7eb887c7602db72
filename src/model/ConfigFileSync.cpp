/*
 * Turns model changes into writes of each project's configuration file. An edit puts a project's
 * identifier on the due list and restarts a timer; when it fires, settingsFileJob takes a snapshot
 * of the project and the write queue gets it. The result comes back through settingsFileWritten,
 * which keeps the set of failed files, arms their retry and tells the watcher which change is our
 * own. Askers that can wait are parked in heldBackSettingsFileWrites_ until the running write
 * drains or warmRenderedEntries has rendered the changed items. Apart from the jobs and
 * writesClosed_, the state here belongs to the main thread, and it is keyed by identifier so that
 * deleted objects do no harm.
 */
#include "model/ConfigFileSync.h"

#include <algorithm>
#include <chrono>
#include <coroutine>

#include "model/ApplicationLink.h"
#include "model/Bookmark.h"
#include "model/ConfigFileRepresentation.h"
#include "model/ConfigFileWriter.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ModelStore.h"
#include "model/PSKeys.h"
#include "model/ProjectBatchSteps.h"
#include "platform/Hash.h"
#include "platform/MainLoop.h"
#include "platform/MainLoopWorkQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Decides by the object's entity, not its C++ type. Null for a null object or one of another kind,
// so the result of a relation can be passed in unchecked.
template <class T>
const T* as(const ManagedObject* o) {
    return o && o->isKindOf(T::entityName()) ? static_cast<const T*>(o) : nullptr;
}

// Null settings, or an object that is not project settings, give null, which lets projectAffected
// pass its relations straight in.
LPProject* projectOfSettings(const ManagedObject* settings) {
    const auto* s = as<LPProjectSettings>(settings);
    return s ? s->parentProject() : nullptr;
}

// The two paths of a project's configuration file: the name in use and the
// other one. None without a root folder path.
struct Destination {
    std::string write;
    std::string remove;
};

// Missing settings or an unset flag count as visible. With the root "/a/site" and the flag on,
// `write` is "/a/site/.config.pelorin3" and `remove` is "/a/site/config.pelorin3"; with it off the
// two change places, so switching the flag makes the next write clear away the old name.
std::optional<Destination> destinationFor(LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath || rootPath->empty()) return std::nullopt;
    LPProjectSettings* settings = project->settings();
    bool hidden = settings && settings->hideConfigFile().value_or(false);
    Destination d;
    d.write = appendingPathComponent(*rootPath, hidden ? ConfigFileSync::hiddenConfigFileName
                                                       : ConfigFileSync::visibleConfigFileName);
    d.remove = appendingPathComponent(*rootPath, hidden ? ConfigFileSync::visibleConfigFileName
                                                        : ConfigFileSync::hiddenConfigFileName);
    return d;
}

}  // namespace

ConfigFileSync::ConfigFileSync(ModelController& controller, MainLoop::Duration rewriteDelay)
    : c_(controller), rewriteDelay_(rewriteDelay) {
    // The callbacks below hold `this`, which is one reason the class cannot be copied.
    rewriteTimer_.setCallback([this] { rewriteTimerFired(); });
    configFileWrites_ = std::make_unique<ConfigFileWriteQueue>(
        [this](const ConfigFileWriteResult& result) { settingsFileWritten(result); });
    // Changes held back during the write are picked up here. Their items are warmed first, since a
    // burst of edits may have left many entries to render.
    configFileWrites_->setDrained([this](std::int64_t project) { scheduleHeldBackSettingsFileWrites(project, true); });
    // Lets the queue announce a write to the watcher ahead of time. The answer says whether a
    // bridge was there to be told; settingsFileWritten tells it afterwards for a result not marked
    // as expected.
    configFileWrites_->setExpecting([this](const std::string& path, const std::string& digest) {
        auto bridge = c_.appBridge();
        if (!bridge) return false;
        bridge->skipNextChange(path, digest);
        return true;
    });
}

ConfigFileSync::~ConfigFileSync() = default;

void ConfigFileSync::stopTimers() {
    rewriteTimer_.cancel();
    unwrittenSettingsFilesTimer_.cancel();
}

// The order matters: scheduleSettingsFileWrite refuses everything once writesClosed_ is set, so
// the held-back writes are asked for before that, and the wait comes last to cover them. They are
// not warmed first, because warming needs further turns of the main loop.
void ConfigFileSync::finishWrites() {
    // Every configuration file asked for reaches the disk.
    scheduleHeldBackSettingsFileWrites(std::nullopt, false);
    // Work still under way on the work queue may be asking for a write at
    // this moment: the queue stays until this object goes, and takes no new
    // write from now on.
    writesClosed_.store(true);
    configFileWrites_->waitUntilIdle();
}

// Null while no store is open; the methods here test for that on every use instead of keeping the
// pointer.
ObjectContext* ConfigFileSync::mainContext() const { return c_.contexts().mainContextIfOpen(); }

PersistentStore* ConfigFileSync::coordinator() const { return c_.contexts().openCoordinator(); }

void ConfigFileSync::setSyncAttributeChangesToProjectSettingsFile(bool on) {
    // Only the step from off to on empties the set. Turning it on twice keeps the marks made in
    // between.
    if (on && !syncAttributeChanges_) changingEntitiesToTemporarilyIgnore_.clear();
    syncAttributeChanges_ = on;
    // Without a main context the noted edits stay in the set for a later call.
    if (!on || editedWhileNotSyncing_.empty() || !mainContext()) return;
    std::set<std::int64_t> edited;
    edited.swap(editedWhileNotSyncing_);
    for (std::int64_t id : edited)
        if (LPProject* p = mainContext()->objectWithID<LPProject>(id); p && !p->isDeleted() && p->enabled().value_or(false))
            queueSettingsFileRewrite(p);
}

// Climbs from the object to its owner by the relation its kind has: a script goes through its
// build step, rules, plugins and presets through the project settings. Null for kinds the file
// does not hold and for objects whose owner is not set, so a caller must expect null even for a
// known kind.
LPProject* ConfigFileSync::projectAffected(const ManagedObject* object) {
    if (!object) return nullptr;
    if (object->isKindOf(LPProject::entityName())) return const_cast<LPProject*>(as<LPProject>(object));
    if (auto* i = as<LPFilesystemItem>(object)) return i->parentProject();
    if (auto* s = as<LPProjectSettings>(object)) return s->parentProject();
    if (auto* l = as<LPImportLink>(object)) return l->parentProject();
    if (auto* b = as<LPBuildStep>(object)) return b->parentProject();
    if (auto* h = as<LPHook>(object)) return h->parentProject();
    if (auto* u = as<LPUserScript>(object)) {
        LPBuildStep* step = u->parentBuildStep();
        return step ? step->parentProject() : nullptr;
    }
    if (auto* r = as<LPESLintRule>(object)) return projectOfSettings(r->parentProjectSettings());
    if (auto* b = as<LPBabelPlugin>(object)) return projectOfSettings(b->parentProjectSettings());
    if (auto* w = as<LPWebpPreset>(object)) return projectOfSettings(w->parentProjectSettings());
    if (auto* p = as<LPPurgeCSSSettings>(object)) return projectOfSettings(p->parentProjectSettings());
    if (auto* f = as<LPProjectFrameworkLink>(object)) return f->project();
    // A flag can hang on the settings by either of two relations; the second is tried when the
    // first leads to no project.
    if (auto* flag = as<LPLintFlag>(object)) {
        if (LPProject* p = projectOfSettings(flag->parentProjectSettingsUglify())) return p;
        return projectOfSettings(flag->parentProjectSettingsCoffeeLint());
    }
    // Reached by key instead of a typed accessor; projectOfSettings checks the kind of what comes
    // back.
    if (object->isKindOf(LPLanguageDefaults::entityName()))
        return projectOfSettings(object->objectForKey("parentProjectSettings"));
    return nullptr;
}

// Held in a set, so marking an object twice before it changes still covers a single change.
void ConfigFileSync::willChangeNonsyncingAttribute(const ManagedObject* object) {
    if (object) changingEntitiesToTemporarilyIgnore_.insert(object->objectID());
}

// Test and removal are one step: the first change after the mark gets true, the next one false.
bool ConfigFileSync::forgetIgnoredEntity(const ManagedObject* object) {
    return object && changingEntitiesToTemporarilyIgnore_.erase(object->objectID()) > 0;
}

// Each call starts the delay afresh, so a burst of edits ends in one rewrite. With a delay of 2 s
// and edits at 0, 1 and 1.5 s, the timer fires at 3.5 s. A project already on the list keeps its
// place and is not added again.
void ConfigFileSync::queueSettingsFileRewrite(LPProject* project) {
    if (!project) return;
    rewriteTimer_.cancel();
    std::int64_t id = project->objectID();
    if (std::find(projectsNeedingSettingsFileRewritten_.begin(), projectsNeedingSettingsFileRewritten_.end(), id) ==
        projectsNeedingSettingsFileRewritten_.end())
        projectsNeedingSettingsFileRewritten_.push_back(id);
    rewriteTimer_.schedule(rewriteDelay_);
}

// The timer is left running, as other projects may be due; if it fires on an empty list, nothing
// is written.
void ConfigFileSync::forgetQueuedSettingsFileRewrite(LPProject* project) {
    if (!project) return;
    auto& due = projectsNeedingSettingsFileRewritten_;
    due.erase(std::remove(due.begin(), due.end(), project->objectID()), due.end());
}

bool ConfigFileSync::isProjectAwaitingSettingsFileRewrite(LPProject* project) const {
    if (!project) return false;
    const auto& due = projectsNeedingSettingsFileRewritten_;
    return std::find(due.begin(), due.end(), project->objectID()) != due.end();
}

// While the model queue is busy the rewrite becomes an item of that queue. The due list is not
// touched here, so projects marked in the meantime are still on it when it is next taken.
void ConfigFileSync::rewriteTimerFired() {
    if (!c_.queue().isBusy())
        rewriteProjectSettingsFilesForDirtyProjects();
    else
        c_.queue().enqueue(ModelQueueItem(ModelQueueAction::rewriteSettingsFiles, {}));
}

// Takes the list: it is emptied even when there is no main context or a project has been deleted,
// and those identifiers are dropped.
std::vector<LPProject*> ConfigFileSync::dueProjects() {
    std::vector<LPProject*> projects;
    if (mainContext())
        for (std::int64_t id : projectsNeedingSettingsFileRewritten_)
            if (LPProject* p = mainContext()->objectWithID<LPProject>(id))
                if (!p->isDeleted()) projects.push_back(p);
    projectsNeedingSettingsFileRewritten_.clear();
    return projects;
}

void ConfigFileSync::rewriteProjectSettingsFilesForDirtyProjects() {
    // This is also called directly, and it takes every due project, so a timer still pending would
    // have nothing left to do.
    rewriteTimer_.cancel();
    for (LPProject* p : dueProjects()) {
        // A framework has no configuration file: nothing to write.
        if (p->isKindOf(LPFramework::entityName())) continue;
        scheduleSettingsFileWrite(p);
    }
}

// Revision 0 is what a fresh entry starts with, so it does not count as rendered: an item at
// revision 0 is rendered on every call.
void ConfigFileSync::renderEntry(const LPFilesystemItem& item, RenderedConfigEntry& entry) {
    if (entry.revision == item.revision() && entry.revision != 0) return;
    entry.revision = item.revision();
    entry.isFolder = item.isKindOf(LPFolder::entityName());
    entry.mayHaveLinks = !entry.isFolder && isManualImportLinkable(item);
    // Dropped first, so that an item that no longer has a key ends up without an entry instead of
    // keeping its old text.
    entry.rendered.reset();
    // A new object is made instead of changing the old one, because a job waiting in the queue may
    // still share the old one.
    if (std::optional<std::string> key = configFileEntryKey(item))
        entry.rendered = std::make_shared<const ConfigFileWriter::RenderedEntry>(
            ConfigFileWriter::RenderedEntry{std::move(*key), filesystemItemConfigFileEntryText(item, 2)});
}

// Three counters in a fixed order: items, links, projects. They belong to whole entities, so a
// changed item in one project makes the lists of all projects stale; the revision check in
// renderEntry then keeps the second rendering down to the items that really changed. None when
// there is no context or an entity is missing, which counts as not current.
std::optional<std::array<std::uint64_t, 3>> ConfigFileSync::renderedState() const {
    ObjectContext* context = mainContext();
    if (!context) return std::nullopt;
    const ObjectModel& model = context->model();
    const EntityDescription* items = model.entity(LPFilesystemItem::entityName());
    const EntityDescription* links = model.entity(LPImportLink::entityName());
    const EntityDescription* projects = model.entity(LPProject::entityName());
    if (!items || !links || !projects) return std::nullopt;
    return std::array<std::uint64_t, 3>{context->generation(*items), context->generation(*links),
                                        context->generation(*projects)};
}

bool ConfigFileSync::renderedEntriesAreCurrent(LPProject* project) {
    auto it = renderedConfigEntries_.find(project->objectID());
    if (it == renderedConfigEntries_.end() || !it->second.files) return false;
    const std::optional<std::array<std::uint64_t, 3>> state = renderedState();
    // `state` is tested by itself first: two empty optionals compare equal and would pass for a
    // current list.
    return state && it->second.madeAt == state;
}

// A coroutine started detached, one per project at a time: callers look in warmingRenderedEntries_
// before starting it. After each wait it asks the controller reference before touching a member,
// because this object may be gone by then. It fills the entries only; the finished list is made by
// settingsFileJob.
Task<void> ConfigFileSync::warmRenderedEntries(std::int64_t projectID) {
    using Clock = std::chrono::steady_clock;
    constexpr auto slice = std::chrono::milliseconds(6);
    // Ends quietly once the controller is gone.
    const ModelController::Ref controller = c_.ref();
    warmingRenderedEntries_.insert(projectID);
    {
        // Behind the work queued already: other commands' changes waiting
        // there are made first and go into the same write, instead of each
        // waiting for a write of its own after this one.
        MainLoopWorkQueue::TurnAwaiter behind = MainLoopWorkQueue::shared().nextTurn();
        co_await behind;
        if (!controller.controllerForWorkQueue()) co_return;
    }
    LPProject* project = mainContext() ? mainContext()->objectWithID<LPProject>(projectID) : nullptr;
    // Identifiers, not pointers: items can be deleted between two turns, and each is looked up
    // again just before it is rendered.
    std::vector<ObjectID> items;
    if (project)
        for (LPFilesystemItem* item : project->memberItems()) items.push_back(item->objectID());
    renderedConfigEntries_[projectID].entries.reserve(items.size());
    auto sliceEnds = Clock::now() + slice;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The clock is read on every 32nd item only (i = 31, 63, 95 and so on). If the 6 ms are
        // used up by then, the rest waits for another turn, so a large project does not hold up
        // the main loop.
        if ((i & 31) == 31 && Clock::now() >= sliceEnds) {
            MainLoopWorkQueue::TurnAwaiter next = MainLoopWorkQueue::shared().nextTurnAhead();
            co_await next;
            if (!controller.controllerForWorkQueue()) co_return;
            sliceEnds = Clock::now() + slice;
        }
        LPFilesystemItem* item = mainContext() ? mainContext()->objectWithID<LPFilesystemItem>(items[i]) : nullptr;
        if (item) renderEntry(*item, renderedConfigEntries_[projectID].entries[items[i]]);
    }
    // If the identifier stayed in the set, later changes would wait for a pass that is already
    // over. The writes are then asked for without warming: there is no fresh list yet, so
    // renderedEntriesAreCurrent still says no, and warming first would start this pass again.
    warmingRenderedEntries_.erase(projectID);
    // A write under way takes the held-back changes once it is over.
    if (configFileWrites_ && !configFileWrites_->isWriting(projectID))
        scheduleHeldBackSettingsFileWrites(projectID, false);
}

Value::Dictionary ConfigFileSync::renderedItems(LPProject& project, RenderedConfigEntries& rendered,
                                                   std::vector<ConfigFileWriter::RenderedMember>& files) {
    // Only what changed is rendered again: an item's entry depends on its
    // own attributes alone, so an entry rendered from the item's current
    // revision is still its entry.
    const std::uint64_t generation = ++rendered.generation;
    Value::Dictionary links;
    ObjectRange<LPFilesystemItem> items = project.memberItems();
    files.reserve(items.size());
    // Every item is visited, but renderEntry returns at once for those whose revision is
    // unchanged, so the cost follows the number of changes.
    for (LPFilesystemItem* item : items) {
        RenderedConfigEntry& entry = rendered.entries[item->objectID()];
        renderEntry(*item, entry);
        // Stamped before the item can be skipped, so that items the file leaves out also count as
        // seen. If this pass is number 7, an entry still at 6 afterwards belongs to an item that
        // left the project and is removed. Each member has an entry by then, so a map no larger
        // than the member list has none to remove.
        entry.generation = generation;
        if (!entry.rendered) continue;
        // Shares the rendered text with the cache instead of copying it.
        files.push_back(entry.rendered);
        if (entry.isFolder) continue;
        // Links are other objects: read afresh for every file that can have
        // them (files of other kinds never do).
        std::optional<Value::Array> itemLinks;
        if (entry.mayHaveLinks) itemLinks = configFileRepresentationOfManualImportLinks(*item);
        if (itemLinks) {
            links[entry.rendered->key] = std::move(*itemLinks);
        } else {
            // Matters when an earlier item had the same key: the later item decides, and here it
            // has no links.
            links.erase(entry.rendered->key);
        }
    }
    // Items that left the project.
    if (rendered.entries.size() > items.size())
        std::erase_if(rendered.entries, [&](const auto& e) { return e.second.generation != generation; });
    return links;
}

// Gathers what the write needs into the job, so that the write itself need not go back to the
// model. None when the project has no root folder path. The text comes either complete, or as a
// head plus shared lists of entries and links.
std::optional<ConfigFileWriteJob> ConfigFileSync::settingsFileJob(LPProject* project) {
    std::optional<Destination> destination = destinationFor(project);
    if (!destination) return std::nullopt;
    ConfigFileWriteJob job;
    job.project = project->objectID();
    job.writePath = destination->write;
    job.removePath = destination->remove;
    LPProjectRootFolder* root = project->rootFolder();
    std::optional<Bytes> alias = root->alias();
    job.folder = alias ? Bookmark::decode(*alias) : std::nullopt;
    // An unset `valid` counts as present; only an explicit false marks the folder as missing.
    job.folderMissing = !root->valid().value_or(true);
    job.rootPath = root->inputFullPath().value_or("");

    ObjectContext* context = project->context();
    // The cached entries belong to the main thread and the main context, so another thread or
    // context goes without them and renders the whole file. A project without a context, on the
    // main thread, still takes the cached path.
    if (!MainLoop::isMain() || (context && context != mainContext())) {
        // Built and serialised on the caller's thread, in the project's context.
        job.text = ConfigFileWriter::text(Value(projectConfigFileRepresentation(*project)));
        return job;
    }

    // On the main thread the items' entries are kept from one write to the
    // next, and taken as they are while no item, link or project changed.
    job.head = projectConfigFileHeadRepresentation(*project);
    RenderedConfigEntries& rendered = renderedConfigEntries_[project->objectID()];
    const std::optional<std::array<std::uint64_t, 3>> state = renderedState();
    // Without a state nothing can prove the list current, so it is made anew each time.
    if (!state || !rendered.files || rendered.madeAt != state) {
        // Filled as a new vector and then swapped in: jobs already queued keep the list they were
        // given.
        auto files = std::make_shared<std::vector<ConfigFileWriter::RenderedMember>>();
        rendered.links = std::make_shared<const Value>(renderedItems(*project, rendered, *files));
        rendered.files = std::move(files);
        rendered.madeAt = state;
    }
    job.files = rendered.files;
    job.sharedMemberName = PSDictKey::RootKey::manualImportLinks;
    job.sharedMember = rendered.links;
    return job;
}

// Ends in one of three ways: refused with a finished false, parked with a completion that a later
// write answers, or handed to the queue. `project` must not be null.
std::shared_ptr<ConfigFileWriteCompletion> ConfigFileSync::scheduleSettingsFileWrite(
    LPProject* project, bool holdBack, const std::optional<ConfigFileExpectation>& onlyOver) {
    // Once the controller is going, its last writes have been handed on:
    // a write asked for by work that was still under way is not made.
    if (writesClosed_.load()) return ConfigFileWriteCompletion::finished(false);
    // Both conditions are needed: the held-back map and the cache are used on the main thread
    // only, and a project of another context may hold other values than the main one.
    const bool onMain = MainLoop::isMain() && project->context() == mainContext();
    const std::int64_t id = project->objectID();
    if (holdBack && onMain) {
        // Held back while the project's file is being written, or while the
        // entries of items that changed are rendered a few at a time.
        const bool writing = configFileWrites_->isWriting(id);
        const bool warming = warmingRenderedEntries_.count(id) != 0;
        // When only settings changed, the entries are still current and no write is running, so
        // the change is written straight away without being held back.
        if (writing || warming || !renderedEntriesAreCurrent(project)) {
            auto completion = ConfigFileWriteCompletion::make();
            heldBackSettingsFileWrites_[id].push_back(completion);
            // Nothing is started in the other two cases: the drained callback follows the running
            // write, and the running warming pass asks for the held-back writes at its end.
            if (!writing && !warming) warmRenderedEntries(id).detach();
            return completion;
        }
    }
    // A write now takes along the changes held back for it.
    std::vector<std::shared_ptr<ConfigFileWriteCompletion>> heldBack;
    if (onMain) {
        // The snapshot below is taken after those changes were made, so this one write answers
        // their askers as well. They leave the map now, so that no second write is made for them.
        if (auto it = heldBackSettingsFileWrites_.find(id); it != heldBackSettingsFileWrites_.end()) {
            heldBack = std::move(it->second);
            heldBackSettingsFileWrites_.erase(it);
        }
    }
    std::optional<ConfigFileWriteJob> job = settingsFileJob(project);
    // Without a destination no write will come, so the parked askers are released here instead of
    // waiting on.
    if (!job) {
        ConfigFileWriteQueue::abandon(heldBack);
        return ConfigFileWriteCompletion::finished(false);
    }
    // If the file was read as "config.pelorin3" and the project has since been set to hide it, the
    // write goes to ".config.pelorin3" and the condition is left off.
    if (onlyOver && onlyOver->path == job->writePath) job->onlyOver = onlyOver;
    return configFileWrites_->schedule(std::move(*job), std::move(heldBack));
}

// With no project given, every project with held-back writes is taken.
void ConfigFileSync::scheduleHeldBackSettingsFileWrites(std::optional<std::int64_t> project, bool warmFirst) {
    if (!configFileWrites_) return;
    std::vector<std::int64_t> ids;
    if (project) {
        if (heldBackSettingsFileWrites_.count(*project)) ids.push_back(*project);
    } else {
        // Copied out first, because the loop below erases from the map, here and inside
        // scheduleSettingsFileWrite.
        for (const auto& [id, completions] : heldBackSettingsFileWrites_) ids.push_back(id);
    }
    for (std::int64_t id : ids) {
        LPProject* held = mainContext() ? mainContext()->objectWithID<LPProject>(id) : nullptr;
        if (!held) {
            // The project went while its changes waited: nothing to write.
            ConfigFileWriteQueue::abandon(heldBackSettingsFileWrites_[id]);
            heldBackSettingsFileWrites_.erase(id);
            continue;
        }
        // The askers stay in the map; the warming pass, new or already running, comes back for
        // them when it ends.
        if (warmFirst && !renderedEntriesAreCurrent(held)) {
            if (!warmingRenderedEntries_.count(id)) warmRenderedEntries(id).detach();
            continue;
        }
        // Called without holding back, so it picks up the parked askers itself.
        scheduleSettingsFileWrite(held);
    }
}

bool ConfigFileSync::exportSettingsFile(LPProject* project, const std::optional<ConfigFileExpectation>& onlyOver) {
    if (!project) return false;
    // A framework has no configuration file: nothing to write.
    if (project->isKindOf(LPFramework::entityName())) return true;
    // Must not be held back: a parked write is started from the main loop, and waiting for it on
    // the main thread would block the very turns it needs.
    std::shared_ptr<ConfigFileWriteCompletion> written = scheduleSettingsFileWrite(project, false, onlyOver);
    const bool ok = written->wait();
    if (MainLoop::isMain() && configFileWrites_) configFileWrites_->takeNote(written);
    return ok;
}

namespace {
// Keys in the store's metadata. They are read back at the next launch, so renaming one loses what
// was noted under the old name.
constexpr const char* kUnwrittenSettingsFilesKey = "unwrittenConfigurationFiles";
constexpr const char* kDueSettingsFilesKey = "dueConfigurationFiles";

// The store's metadata holds plain values: entries are joined by commas,
// which neither identifiers nor digests hold.
std::vector<std::string> splitEntries(const std::string& joined) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty pieces are skipped, so "a,,b," gives "a" and "b", and an empty string gives nothing.
    // The last entry needs no comma after it.
    while (start < joined.size()) {
        std::size_t comma = joined.find(',', start);
        if (comma == std::string::npos) comma = joined.size();
        if (comma > start) out.push_back(joined.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// A due project's entry: its identifier and the digest of its file as it
// is on disk ("-" when there is none to read).
std::optional<std::string> dueEntry(LPProject* project) {
    std::optional<std::string> uuid = project->uuid();
    std::optional<Destination> destination = destinationFor(project);
    // Without an identifier or a path the project could not be recognised at the next start, so it
    // gets no entry.
    if (!uuid || !destination) return std::nullopt;
    // Reads the whole file to hash it. With "-" for an unreadable file, a file that appears later
    // also changes the entry.
    return *uuid + ":" + sha256HexOfFile(destination->write).value_or("-");
}
}  // namespace

// Looked up by uuid, so a project without one is reported as having no unwritten file.
bool ConfigFileSync::hasUnwrittenSettingsFile(const LPProject* project) const {
    std::optional<std::string> uuid = project ? project->uuid() : std::nullopt;
    return uuid && unwrittenSettingsFiles_.count(*uuid) != 0;
}

// Changes the set, arms the retry and, if the set really changed, saves it. The timer is armed
// before that check because a file that fails again changes nothing in the set but still needs its
// next try.
void ConfigFileSync::markSettingsFileUnwritten(const std::string& uuid, bool unwritten) {
    const bool changed = unwritten ? unwrittenSettingsFiles_.insert(uuid).second : unwrittenSettingsFiles_.erase(uuid) > 0;
    // A timer already running is left alone, so further failures do not push the retry back.
    if (unwritten && !unwrittenSettingsFilesTimer_.isScheduled()) {
        unwrittenSettingsFilesTimer_.setCallback([this] { retryUnwrittenSettingsFiles(); });
        unwrittenSettingsFilesTimer_.schedule(ModelController::failedWriteRetryDelay);
    }
    // Repeated failures of the same file stop here and do not save the store every few seconds.
    if (!changed || !coordinator()) return;
    std::string uuids;
    for (const std::string& u : unwrittenSettingsFiles_) uuids += (uuids.empty() ? "" : ",") + u;
    coordinator()->setMetadataValue(kUnwrittenSettingsFilesKey, Value(uuids));
    // Saved at once, so the mark outlives a process that ends before the next ordinary save.
    c_.contexts().saveDataToDisk();
}

void ConfigFileSync::loadUnwrittenSettingsFiles() {
    if (!coordinator()) return;
    auto it = coordinator()->metadata().find(kUnwrittenSettingsFilesKey);
    std::optional<std::string> uuids = it != coordinator()->metadata().end() ? it->second.toString() : std::nullopt;
    // Put in directly, not through markSettingsFileUnwritten, which would save the store for
    // values just read from it.
    for (const std::string& uuid : splitEntries(uuids.value_or(""))) unwrittenSettingsFiles_.insert(uuid);

    auto due = coordinator()->metadata().find(kDueSettingsFilesKey);
    // Also the text noteDueSettingsFilesInStore compares with, so an unchanged list is not set
    // again.
    dueSettingsFilesNoted_ = due != coordinator()->metadata().end() ? due->second.toString().value_or("") : "";
    if (!dueSettingsFilesNoted_.empty() && mainContext()) {
        // Written since (at a quit, say) or changed by someone: the file
        // is read as it is.
        const std::vector<std::string> entries = splitEntries(dueSettingsFilesNoted_);
        for (ManagedObject* o : mainContext()->fetchAll(LPProject::entityName())) {
            auto* p = static_cast<LPProject*>(o);
            std::optional<std::string> entry = p->isDeleted() ? std::nullopt : dueEntry(p);
            // The whole entry has to match, uuid and digest. Any write since the note gives
            // another digest, and the project is then read as usual.
            if (entry && std::find(entries.begin(), entries.end(), *entry) != entries.end()) rewriteBeforeNextRead(p);
        }
    }
    if (!unwrittenSettingsFiles_.empty()) {
        unwrittenSettingsFilesTimer_.setCallback([this] { retryUnwrittenSettingsFiles(); });
        unwrittenSettingsFilesTimer_.schedule(ModelController::failedWriteRetryDelay);
    }
}

void ConfigFileSync::noteDueSettingsFilesInStore() {
    if (!coordinator() || !mainContext()) return;
    // Sorted by the set, so the same projects with the same files give the same text and the
    // comparison below can tell that nothing changed.
    std::set<std::string> entries;
    for (ManagedObject* o : mainContext()->fetchAll(LPProject::entityName())) {
        auto* p = static_cast<LPProject*>(o);
        const std::int64_t id = p->objectID();
        // Each of the four places where a change can wait counts. This is settled before dueEntry,
        // so that only the files of due projects are hashed.
        const bool due = isProjectAwaitingSettingsFileRewrite(p) || heldBackSettingsFileWrites_.count(id) != 0 ||
                         rewriteBeforeNextRead_.count(id) != 0 ||
                         (configFileWrites_ && configFileWrites_->isWriting(id));
        if (!due || p->isDeleted() || p->isKindOf(LPFramework::entityName())) continue;
        if (std::optional<std::string> entry = dueEntry(p)) entries.insert(*entry);
    }
    std::string joined;
    for (const std::string& e : entries) joined += (joined.empty() ? "" : ",") + e;
    if (joined == dueSettingsFilesNoted_) return;
    dueSettingsFilesNoted_ = joined;
    coordinator()->setMetadataValue(kDueSettingsFilesKey, Value(joined));
}

// Goes through the due list, so a retry is written after the usual delay and together with other
// changes. If it fails again, settingsFileWritten arms the timer for the next round.
void ConfigFileSync::retryUnwrittenSettingsFiles() {
    if (!mainContext()) return;
    // Collected and removed after the loop: markSettingsFileUnwritten erases from the set being
    // walked here.
    std::vector<std::string> gone;
    for (const std::string& uuid : unwrittenSettingsFiles_) {
        LPProject* found = nullptr;
        for (ManagedObject* o : mainContext()->fetchAll(LPProject::entityName())) {
            auto* p = static_cast<LPProject*>(o);
            if (!p->isDeleted() && p->uuid() == uuid) found = p;
        }
        if (found)
            queueSettingsFileRewrite(found);
        else
            gone.push_back(uuid);
    }
    for (const std::string& uuid : gone) markSettingsFileUnwritten(uuid, false);
}

// Where the outcome of a write reaches the model. If the project is gone, marks and messages are
// skipped, but the watcher still has to hear of the files that were touched. A result that is
// neither written nor failed leaves the mark as it was.
void ConfigFileSync::settingsFileWritten(const ConfigFileWriteResult& result) {
    for (const std::string& line : result.logLines) c_.log(line);
    LPProject* project = mainContext() ? mainContext()->objectWithID<LPProject>(result.project) : nullptr;
    if (std::optional<std::string> uuid = project ? project->uuid() : std::nullopt) {
        // Read before the mark changes. Messages follow the change of state: a file that fails
        // five times and then succeeds shows one error and one notice.
        const bool wasUnwritten = unwrittenSettingsFiles_.count(*uuid) != 0;
        if (result.written) {
            markSettingsFileUnwritten(*uuid, false);
            if (wasUnwritten)
                c_.app().showAppMessage({"Project Settings Written",
                                         "The configuration file " + result.writePath +
                                             " has been written with the project's "
                                             "settings.",
                                         project->displayValue().value_or(""),
                                         ModelAppMessage::Severity::notice});
        } else if (result.writeFailed) {
            markSettingsFileUnwritten(*uuid, true);
            if (!wasUnwritten)
                c_.app().showAppMessage(
                    {"Unable to Write Project Settings",
                     "The configuration file " + result.writePath +
                         " could not be written: " + result.failure +
                         " Pelorin keeps the project's settings, tries again every few seconds, and does "
                         "not read the file back over them until it is written.",
                     project->displayValue().value_or(""), ModelAppMessage::Severity::error});
        }
    }
    // Told once the file is written and before the watcher reports the
    // write (it does so in a later turn of the main loop), so that the
    // watcher takes what we wrote as the file's known content.
    // (Unless it was told before the write landed.)
    if (result.written && !*result.expected) {
        *result.expected = true;
        if (auto bridge = c_.appBridge())
            bridge->skipNextChange(result.writePath, result.writtenDigest);
    }
    // Deleting the file under the other name is also our own change, and would otherwise be
    // reported as someone else's.
    if (result.removed) c_.app().tellWatcherToSkipNextChange(result.removePath);
}

// Off the main thread the held-back map may not be touched, so only writes already queued are
// waited for. On it they are asked for without warming, since this call blocks the turns warming
// would need.
void ConfigFileSync::waitForSettingsFileWrites() {
    if (MainLoop::isMain()) scheduleHeldBackSettingsFileWrites(std::nullopt, false);
    if (configFileWrites_) configFileWrites_->waitUntilIdle();
}

bool ConfigFileSync::exportNewConfigFile(LPProject* project) {
    if (c_.queue().isBusy()) return false;
    // Busy for as long as the write blocks, and reset for either outcome.
    c_.queue().setBusy(true);
    // This write takes the latest settings, so a rewrite still due would only write them again.
    forgetQueuedSettingsFileRewrite(project);
    bool ok = exportSettingsFile(project);
    c_.queue().setBusy(false);
    return ok;
}

std::shared_ptr<ConfigFileWriteCompletion> ConfigFileSync::exportNewConfigFileInBackground(LPProject* project) {
    if (c_.queue().isBusy() || !project) return ConfigFileWriteCompletion::finished(false);
    forgetQueuedSettingsFileRewrite(project);
    if (project->isKindOf(LPFramework::entityName())) return ConfigFileWriteCompletion::finished(true);
    // May be held back, unlike exportNewConfigFile, because the caller does not block the main
    // loop while it waits.
    return scheduleSettingsFileWrite(project, true);
}

// The count goes up for every edit; the set is filled only while syncing is off, and
// setSyncAttributeChangesToProjectSettingsFile empties it.
void ConfigFileSync::noteSettingsEdited(const LPProject* project) {
    if (!project) return;
    ++settingsEdits_[project->objectID()];
    if (!syncAttributeChanges_) editedWhileNotSyncing_.insert(project->objectID());
}

// Meant for comparing two moments: a count that differs from the one taken earlier shows an edit
// in between. 0 when no edit was noted in this run.
std::uint64_t ConfigFileSync::settingsEditCount(const LPProject* project) const {
    if (!project) return 0;
    auto it = settingsEdits_.find(project->objectID());
    return it == settingsEdits_.end() ? 0 : it->second;
}

// Holds for one read: shouldRewriteSettingsFile removes the mark as it answers.
void ConfigFileSync::rewriteBeforeNextRead(const LPProject* project) {
    if (project) rewriteBeforeNextRead_.insert(project->objectID());
}

// The first reason that applies decides: a one-time mark, a file that failed to be written, a
// pending edit of this run, then the batch flag. Every path that answers true also takes the
// project off the due list, since the caller is to write the file and a second write would add
// nothing.
bool ConfigFileSync::shouldRewriteSettingsFile(LPProject* project) {
    if (!project) return false;
    if (rewriteBeforeNextRead_.erase(project->objectID()) > 0) {
        forgetQueuedSettingsFileRewrite(project);
        return true;
    }
    LPProjectRootFolder* root = project->rootFolder();
    std::string rootPath = root ? root->inputFullPath().value_or("") : std::string();
    LPProjectSettings* settings = project->settings();
    bool hidden = settings && settings->hideConfigFile().value_or(false);
    std::string path = appendingPathComponent(rootPath, hidden ? hiddenConfigFileName : visibleConfigFileName);
    std::error_code ec;
    // The store holds settings the file does not: written first, whenever.
    if (hasUnwrittenSettingsFile(project)) {
        forgetQueuedSettingsFileRewrite(project);
        return true;
    }
    const bool awaiting = isProjectAwaitingSettingsFileRewrite(project);
    // Nothing is pending and the file is there: it is read as it is. If exists fails with an error
    // it returns false, so the file then counts as missing.
    if (!awaiting && fs::exists(path, ec)) return false;
    forgetQueuedSettingsFileRewrite(project);
    // A setting changed here in this run and not written yet is newer than
    // the file, also on the first refresh after a launch, when the file
    // otherwise wins.
    if (awaiting && settingsEditCount(project) > 0) return true;
    // Left over are a missing file and a due project without an edit counted in this run. With the
    // flag set the answer is false, and the queued rewrite has been dropped as well, so nothing is
    // written over the file later.
    return !c_.batches().skipAutoBuildAfterRefresh();
}

// The folder of the changed file identifies the project; a path in no known project is ignored.
void ConfigFileSync::noticedProjectSettingsFileChanged(const std::string& path) {
    LPProject* project = ModelLookups::projectOrFramework(deletingLastPathComponent(path), mainContext());
    if (!project) return;
    // Both marks are cleared before the refresh is asked for. Left in place, they could make
    // shouldRewriteSettingsFile answer true, and the new content would be overwritten before it
    // was read.
    forgetQueuedSettingsFileRewrite(project);
    // Changed by someone since: newer than the settings it lacked.
    if (std::optional<std::string> uuid = project->uuid()) markSettingsFileUnwritten(*uuid, false);
    c_.queue().refreshProjectsOrFrameworks({project});
}

}  // namespace pelorin
