#include "agent/answers/AgentFilesBroker.h"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <cctype>
#include <map>
#include <set>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentCommandError.h"
#include "agent/answers/AgentDefaultsBroker.h"
#include "agent/answers/AgentReadModel.h"
#include "agent/answers/AgentSettingsBroker.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/AgentSettingsSchema.h"
#include "agent/wire/AgentPath.h"
#include "indexing/OutputClaims.h"
#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "model/ConfigFileSync.h"
#include "model/ConfigFileWriteQueue.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectEdits.h"
#include "platform/AsciiCase.h"
#include "platform/MainLoopWorkQueue.h"
#include "platform/WordList.h"
#include "platform/WorkerPool.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

std::string trimmedControls(const std::string& s) {
    auto isTrim = [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); };
    std::size_t b = 0, e = s.size();
    while (b < e && isTrim(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && isTrim(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string sharedOutputWarning(const std::string& output, const std::vector<std::string>& others) {
    return "\"" + output + "\" is also the output of " + listedInWords(others, "and", "\"") +
           ": each build of one replaces what " + (others.size() == 1 ? "the other" : "another") +
           " wrote. Give each file an output of its own.";
}

}  // namespace

AgentFilesBroker::AgentFilesBroker(ModelController& modelController, AgentActivityMonitor& monitor,
                                   Logger logger, RefreshAvailable canRefresh)
    : model_(modelController),
      monitor_(monitor),
      logger_(std::move(logger)),
      canRefresh_(std::move(canRefresh)) {}

std::optional<std::string> AgentFilesBroker::language(LPFileType fileType) {
    static const std::map<LPFileType, std::string> table = [] {
        std::map<LPFileType, std::string> t;
        for (const auto& entry : AgentSettingsSchema::languages()) {
            if (entry.code == AgentSettingsSchema::userDefinedLanguage) continue;
            for (LPFileType bit : AgentSettingsSchema::singleTypes(entry.fileTypeMask)) t[bit] = entry.code;
        }
        return t;
    }();
    auto it = table.find(fileType);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

AgentOutputAction AgentFilesBroker::action(const LPFilesystemItem* item) {
    const OutputAction n = item ? item->outputActionOr(OutputAction::process) : OutputAction::process;
    if (n == OutputAction::ignore) return AgentOutputAction::ignore;
    if (n == OutputAction::copy) return AgentOutputAction::copy;
    return AgentOutputAction::compile;
}

std::optional<AgentFileSummary> AgentFilesBroker::summary(const LPFilesystemItem* item) {
    if (!item) return std::nullopt;
    std::optional<std::string> path = item->inputFullPath();
    if (!path) return std::nullopt;
    AgentFileSummary s;
    s.path = *path;
    s.relativePath = item->inputAbbreviatedPath().value_or("");
    const bool isFolder = item->isKindOf(LPFolder::entityName());
    s.isFolder = isFolder;
    if (!isFolder) s.language = language(item->fileType().value_or(LPFileTypeNone));
    s.outputAction = action(item);
    std::optional<std::string> out = item->outputFullPath();
    if (out && !out->empty()) s.outputPath = out;
    s.outputActionIsChosen = item->outputFlagsHas(OutputFlag::actionChosenByUser);
    s.outputPathIsChosen = item->outputFlagsHas(OutputFlag::pathChosenByUser);
    s.outputIsOutsideProject = item->outputFlagsHas(OutputFlag::pathOutsideProject);
    s.isShadowItem = item->isShadowItem().value_or(false);
    if (isFolder) {
        std::optional<bool> index = static_cast<const LPFolder*>(item)->shouldIndex();
        s.isSkipped = index.has_value() && !*index;
    }
    s.exists = item->valid().value_or(false);
    return s;
}

LPFile* AgentFilesBroker::resolveFile(const std::string& path) {
    LPFile* file = ModelLookups::file(AgentPath::normalized(path), model_.contexts().mainContext());
    if (!file) throw AgentCommandError::noFileAtPath(path);
    return file;
}

// A listing being taken and the requests waiting for it.
struct AgentFilesBroker::ListingBuild {
    bool keep = false;  // for the network threads, when still current
    bool done = false;
    std::shared_ptr<const AgentFileListing> listing;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    // Requests whose pages are cut off the main thread.
    struct PageWaiter {
        AgentFileListRequest request;
        const AgentLanguageEntry* language = nullptr;
        PageAnswer answer;
    };
    std::vector<PageWaiter> pageWaiters;

    // Requests still waiting when the broker goes are handed back.
    ~ListingBuild() {
        for (PageWaiter& waiter : pageWaiters) waiter.answer(std::nullopt);
    }

    struct Awaiter {
        std::shared_ptr<ListingBuild> build;
        bool await_ready() const noexcept { return build->done; }
        void await_suspend(std::coroutine_handle<> h) { build->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

AgentFilesBroker::~AgentFilesBroker() = default;

Task<AgentFileList> AgentFilesBroker::list(AgentFileListRequest request) {
    const std::string resolved = AgentPath::normalized(request.path);
    std::shared_ptr<const AgentFileListing> kept = readModel_ ? readModel_->listing(resolved) : nullptr;
    const AgentLanguageEntry* lang = nullptr;
    auto checkLanguage = [&] {
        if (!request.language) return;
        lang = AgentSettingsSchema::language(*request.language);
        if (!lang) throw AgentSettingsError::unknownLanguage(*request.language);
    };
    if (!kept) {
        LPProject* project =
            ModelLookups::projectContaining(resolved, false, model_.contexts().mainContext()).project;
        if (!project) throw AgentCommandError::noProjectAtPath(resolved);
        LPProjectRootFolder* root = project->rootFolder();
        if (!root || !root->inputFullPath()) throw AgentCommandError::noProjectAtPath(request.path);
        checkLanguage();
        const std::optional<std::uint64_t> generation = readModel_ ? readModel_->generation() : std::nullopt;
        const bool again = generation && readModel_->listedBefore(resolved, *generation);
        Task<std::shared_ptr<const AgentFileListing>> taking = takeListing(resolved, again);
        kept = co_await taking;
    } else {
        checkLanguage();
    }
    co_return kept->page(request, lang);
}

bool AgentFilesBroker::answerOnceTaken(const AgentFileListRequest& request, PageAnswer answer) {
    if (building_.empty()) return false;
    auto it = building_.find(AgentPath::normalized(request.path));
    if (it == building_.end()) return false;
    const AgentLanguageEntry* lang = nullptr;
    if (request.language && !(lang = AgentSettingsSchema::language(*request.language))) return false;
    // Asked for twice while being taken: kept, as for a request that waits
    // on the main thread.
    it->second->keep = true;
    it->second->pageWaiters.push_back({request, lang, std::move(answer)});
    return true;
}

Task<std::shared_ptr<const AgentFileListing>> AgentFilesBroker::takeListing(std::string resolved, bool keep) {
    if (auto it = building_.find(resolved); it != building_.end()) {
        // A second request for a listing being taken lists the project
        // again: the listing is kept (when still current once taken).
        it->second->keep = true;
        ListingBuild::Awaiter waiting{it->second};
        co_await waiting;
        if (waiting.build->error) std::rethrow_exception(waiting.build->error);
        co_return waiting.build->listing;
    }
    auto build = std::make_shared<ListingBuild>();
    build->keep = keep;
    building_[resolved] = build;
    try {
        Task<std::shared_ptr<const AgentFileListing>> building = buildListing(resolved, build);
        build->listing = co_await building;
    } catch (...) {
        build->error = std::current_exception();
    }
    building_.erase(resolved);
    build->done = true;
    // The requests that waited go on in turns of the main thread's queue,
    // not all inside this one; those that wait off the main thread have
    // their pages cut on workers.
    for (std::coroutine_handle<> h : std::exchange(build->waiters, {}))
        MainLoopWorkQueue::shared().add([h] { h.resume(); });
    std::vector<ListingBuild::PageWaiter> pageWaiters = std::exchange(build->pageWaiters, {});
    if (!build->listing) {
        for (ListingBuild::PageWaiter& waiter : pageWaiters) waiter.answer(std::nullopt);
    } else if (!pageWaiters.empty()) {
        // One after another on one background worker: a burst of them must
        // not take the processors from the network threads.
        WorkerPool::background().async([listing = build->listing, waiters = std::move(pageWaiters)] {
            for (const ListingBuild::PageWaiter& waiter : waiters) {
                std::optional<AgentFileList> page;
                try {
                    page = listing->page(waiter.request, waiter.language);
                } catch (const std::exception&) {
                }
                waiter.answer(std::move(page));
            }
        });
    }
    if (build->error) std::rethrow_exception(build->error);
    co_return build->listing;
}

Task<std::shared_ptr<const AgentFileListing>> AgentFilesBroker::buildListing(std::string resolved,
                                                                            std::shared_ptr<ListingBuild> build) {
    using Clock = std::chrono::steady_clock;
    constexpr auto slice = std::chrono::milliseconds(6);

    LPProject* project =
        ModelLookups::projectContaining(resolved, false, model_.contexts().mainContext()).project;
    if (!project) throw AgentCommandError::noProjectAtPath(resolved);
    LPProjectRootFolder* root = project->rootFolder();
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath) throw AgentCommandError::noProjectAtPath(resolved);
    const std::optional<std::uint64_t> generation = readModel_ ? readModel_->generation() : std::nullopt;

    // Items are walked by identifier, so that nothing taken in one turn is
    // used in a later one after it went.
    auto entries = std::make_shared<std::vector<AgentFileListing::Entry>>();
    // Sized once: growing a vector of thousands of entries step by step
    // moves them all at each step into freshly mapped memory.
    entries->reserve(project->memberItems().size());
    std::vector<ObjectID> work;
    for (LPFilesystemItem* child : root->childItems())
        if (child && !child->isDeleted()) work.push_back(child->objectID());
    auto sliceEnds = Clock::now() + slice;
    std::size_t sinceCheck = 0;
    while (!work.empty()) {
        if (++sinceCheck == 64) {
            sinceCheck = 0;
            if (Clock::now() >= sliceEnds) {
                MainLoopWorkQueue::TurnAwaiter next = MainLoopWorkQueue::shared().nextTurnAhead();
                co_await next;
                sliceEnds = Clock::now() + slice;
            }
        }
        ObjectContext* context = model_.contexts().mainContext();
        if (!context) throw AgentCommandError::noProjectAtPath(resolved);
        LPFilesystemItem* item = context->objectWithID<LPFilesystemItem>(work.back());
        work.pop_back();
        if (!item || item->isDeleted()) continue;
        if (item->isKindOf(LPFolder::entityName()))
            for (LPFilesystemItem* child : item->childItems())
                if (child && !child->isDeleted()) work.push_back(child->objectID());
        if (std::optional<AgentFileSummary> s = summary(item)) entries->push_back({std::move(*s), item->fileType()});
    }

    auto listing = AgentFileListing::make();
    listing->projectPath = *rootPath;
    auto sorted = runOn(WorkerPool::background(), [entries, listing] {
        std::vector<std::size_t> order(entries->size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return (*entries)[a].summary.path < (*entries)[b].summary.path;
        });
        listing->entries.reserve(entries->size());
        for (std::size_t i : order) listing->entries.push_back(std::move((*entries)[i]));
    });
    co_await sorted;
    // Kept for the network threads only when nothing changed meanwhile; the
    // requests that waited for it take it as it is.
    if (build->keep && generation && readModel_ && readModel_->generation() == generation)
        readModel_->publishListing(resolved, *generation, listing);
    co_return listing;
}

AgentFileSettingsSnapshot AgentFilesBroker::snapshot(const std::string& path) {
    LPFile* file = resolveFile(path);
    std::optional<AgentFileSummary> s = summary(file);
    if (!s) throw AgentCommandError::noFileAtPath(path);
    AgentFileSettingsSnapshot out;
    for (const auto& d : AgentSettingsSchema::fileDescriptors(file->entity(), s->language))
        out.values[d.name] = AgentSettingsSchema::value(d, *file);
    out.file = std::move(*s);
    return out;
}

std::vector<AgentSettingDescriptor> AgentFilesBroker::schema(const std::optional<std::string>& path,
                                                             const std::optional<std::string>& languageCode) {
    if (path) {
        LPFile* file = resolveFile(*path);
        return AgentSettingsSchema::fileDescriptors(file->entity(),
                                                    language(file->fileType().value_or(LPFileTypeNone)));
    }
    if (languageCode) {
        if (!AgentSettingsSchema::language(*languageCode)) throw AgentSettingsError::unknownLanguage(*languageCode);
        if (!model_.contexts().mainContext()) throw AgentSettingsError::settingsUnavailable();
        return AgentSettingsSchema::fileDescriptors(*languageCode, model_.contexts().mainContext());
    }
    throw AgentSettingsError::nothingToChange();
}

Task<AgentFileSettingsSnapshot> AgentFilesBroker::applyToFolder(AgentFilePatch patch, std::string resolved,
                                                                 double timeoutSeconds) {
    if (!patch.outputAction && !patch.outputFolder && patch.values.empty() && patch.literals.empty())
        throw AgentSettingsError::nothingToChange();
    if (patch.outputFolder || !patch.values.empty() || !patch.literals.empty())
        throw AgentSettingsError::patchRefused(
            {}, {},
            {"a folder takes only an output action, which goes to every file and folder inside it; set options and "
             "output folders on its files"});
    co_await monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);

    // The folder may have gone while we waited: look it up again.
    ModelLookups::Containing c =
        ModelLookups::projectContaining(resolved, false, model_.contexts().mainContext());
    auto* folder = dynamic_cast<LPFolder*>(c.item);
    if (!folder) throw AgentCommandError::noFileAtPath(resolved);
    if (model_.queue().isBusy()) throw AgentSettingsError::modelIsIndexing();
    model_.edits().setOutputActionForAllItemsUnderFolder(static_cast<OutputAction>(modelNumber(*patch.outputAction)),
                                                         folder);
    model_.rebuildCreatorLinks({c.project});
    if (ObjectContext* context = model_.contexts().mainContext()) context->processPendingChanges();
    if (c.project) {
        Task<LPProject*> writing = AgentSettingsBroker::writeProjectFile(
            model_, c.project, logger_,
            "The folder's settings were changed, but the project's configuration file could not be written.");
        co_await writing;
    }
    AgentFileSettingsSnapshot out;
    c = ModelLookups::projectContaining(resolved, false, model_.contexts().mainContext());
    std::optional<AgentFileSummary> s = summary(c.item);
    if (!s) throw AgentCommandError::noFileAtPath(resolved);
    out.file = std::move(*s);
    co_return out;
}

Task<AgentFileSettingsSnapshot> AgentFilesBroker::apply(AgentFilePatch patch, double timeoutSeconds) {
    const std::string resolved = AgentPath::normalized(patch.path);
    if (ModelLookups::Containing c =
            ModelLookups::projectContaining(resolved, false, model_.contexts().mainContext());
        c.item && c.item->isKindOf(LPFolder::entityName()) &&
        !c.item->isKindOf(LPProjectRootFolder::entityName())) {
        Task<AgentFileSettingsSnapshot> applying = applyToFolder(std::move(patch), resolved, timeoutSeconds);
        co_return co_await applying;
    }
    LPFile* file = resolveFile(resolved);
    if (!patch.outputAction && !patch.outputFolder && patch.values.empty() && patch.literals.empty())
        throw AgentSettingsError::nothingToChange();
    if (patch.outputFilename && !patch.outputFolder)
        throw AgentSettingsError::patchRefused({}, {"outputFilename needs outputFolder alongside it"}, {});
    const LPFileType type = file->fileType().value_or(LPFileTypeNone);
    if (type == LPFileTypeTypeScript && (patch.outputFolder || patch.outputFilename)) {
        std::optional<std::int64_t> bundle = file->valueForKey("bundleFormat").toInteger();
        if (!file->isKindOf(LPFileTS::entityName()) || !bundle || *bundle == 0)
            throw AgentSettingsError::patchRefused(
                {}, {},
                {"outputFolder and outputFilename: the TypeScript compiler decides where an unbundled .ts file's "
                 "output goes, mirroring the source folder into the build folder under the file's own name. Set "
                 "bundleFormat to something other than 0 and the output becomes a single bundled file you can put "
                 "anywhere, or move the project's Source and Build folders."});
    }
    std::map<std::string, AgentSettingDescriptor> descriptors;
    for (auto& d : AgentSettingsSchema::fileDescriptors(file->entity(), language(type))) descriptors.emplace(d.name, d);
    AgentSettingValueMap values = AgentDefaultsBroker::resolvedValues(patch.values, patch.literals, descriptors);
    AgentDefaultsBroker::refuseUnsuitableValues(values, descriptors, true, &file->entity());
    co_await monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);

    // The file may have gone while we waited: look it up again.
    file = ModelLookups::file(resolved, model_.contexts().mainContext());
    if (!file) throw AgentCommandError::noFileAtPath(resolved);
    // While the model is busy (a refresh reading the configuration file
    // back) the file cannot be written: a change made now would be
    // answered as done and then lost.
    if (model_.queue().isBusy()) throw AgentSettingsError::modelIsIndexing();
    // What the output rules would pass over is refused here, before anything
    // changes, so that no part of the patch is answered as done and lost.
    if (patch.outputAction) {
        if (LPFile* creator = file->createdByFile())
            throw AgentSettingsError::patchRefused(
                {}, {},
                {"outputAction: this file is the output of " + creator->inputFullPath().value_or("another file") +
                 ", whose own settings decide what happens to it"});
    }
    if (patch.outputFolder && !file->valid().value_or(false))
        throw AgentSettingsError::patchRefused(
            {}, {},
            {"outputFolder: the file was not found on disk when its project was last read; refresh the project, "
             "then try again"});
    if (patch.outputFolder) {
        // A build writes outside the project only where the user confirmed
        // it on this computer, which takes a window to ask in: without one,
        // such a place would be shown as chosen and never written to.
        const std::string chosen =
            OutputRules::handChosenOutputPath(AgentPath::normalized(*patch.outputFolder), file, patch.outputFilename);
        LPProject* project = file->parentProject();
        const std::string root = AgentSettingsBroker::projectPath(project);
        if (!root.empty() && !ProjectPaths::isInsideOrEqual(chosen, root))
            throw AgentSettingsError::patchRefused(
                {}, {},
                {"outputFolder: \"" + chosen +
                 "\" lies outside the project folder and has not been confirmed on this computer, so a build "
                 "would not write there. Choose a folder inside the project"});
        if (std::optional<std::string> replaced = OutputRules::refusedHandChosenOutput(file, chosen)) {
            if (replaced->ends_with('.')) replaced->pop_back();  // the refusal ends the sentence
            throw AgentSettingsError::patchRefused({}, {}, {"outputFolder: " + *replaced});
        }
    }
    for (const auto& [name, value] : values) file->setValueForKey(name, AgentSettingsSchema::storedValue(value));
    // A Markdown file's output is named after the format it is written in.
    if (values.count("outputFormat")) OutputRules::followOutputFormat(file);
    std::set<LPProject*> projects;
    if (patch.outputAction) {
        const auto action = static_cast<OutputAction>(modelNumber(*patch.outputAction));
        projects = OutputRules::setOutputAction(action, {file}, true);
    }
    if (!projects.empty()) model_.rebuildCreatorLinks({projects.begin(), projects.end()});
    if (patch.outputFolder && !model_.edits().setOutputFolderForFiles(
                                  {file}, AgentPath::normalized(*patch.outputFolder), patch.outputFilename))
        throw AgentSettingsError::patchRefused({}, {}, {"outputFolder: the file's output folder could not be set"});
    if (ObjectContext* c = model_.contexts().mainContext()) c->processPendingChanges();
    // A file that writes where something else of its project writes (its
    // output, its map or its declaration file where another file writes, or
    // where a whole build copies a file) is told of in every reply while it
    // does, as the build tells of it.
    std::vector<std::string> warnings;
    for (const auto& [path, others] : OutputClaims::clashesOf(*file))
        warnings.push_back(sharedOutputWarning(path, others));
    if (LPProject* p = file->parentProject()) {
        // Written on the writer's thread; the reply waits for it.
        Task<LPProject*> writing = AgentSettingsBroker::writeProjectFile(
            model_, p, logger_,
            "The file's settings were changed, but the project's configuration file could not be written.");
        co_await writing;
    }
    AgentFileSettingsSnapshot out = snapshot(resolved);
    out.warnings = std::move(warnings);
    co_return out;
}

std::vector<std::string> AgentFilesBroker::revised(const std::optional<std::string>& stored,
                                                   const std::vector<std::string>& adding, bool skipped) {
    std::vector<std::string> list;
    std::string text = asciiLowercased(stored.value_or(""));
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string entry = trimmedControls(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!entry.empty()) list.push_back(entry);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    for (const std::string& raw : adding) {
        std::string path = asciiLowercased(raw);
        if (skipped) {
            if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
        } else {
            list.erase(std::remove(list.begin(), list.end(), path), list.end());
        }
    }
    return list;
}

Task<AgentSkipFoldersOutcome> AgentFilesBroker::setSkipped(AgentSkipFoldersRequest request, double timeoutSeconds) {
    if (request.paths.empty()) throw AgentSettingsError::nothingToChange();
    LPProject* project = nullptr;
    std::vector<std::string> resolvedPaths;
    for (const std::string& path : request.paths) {
        std::string resolved = AgentPath::normalized(path);
        ModelLookups::Containing c =
            ModelLookups::projectContaining(resolved, false, model_.contexts().mainContext());
        if (!c.project) throw AgentCommandError::noProjectAtPath(resolved);
        if (!c.item || !c.item->isKindOf(LPFolder::entityName())) throw AgentCommandError::notAFolder(resolved);
        if (project && c.project != project) throw AgentCommandError::foldersSpanProjects();
        project = c.project;
        resolvedPaths.push_back(resolved);
    }
    if (!project->settings()) throw AgentCommandError::noProjectAtPath(request.paths.front());
    const std::string rootPath = AgentSettingsBroker::projectPath(project);

    co_await monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);

    // Everything found before the wait is looked up again after it.
    project = ModelLookups::projectOrFramework(rootPath, model_.contexts().mainContext());
    if (!project) throw AgentCommandError::noProjectAtPath(rootPath);
    LPProjectSettings* settings = project->settings();
    if (!settings) throw AgentCommandError::noProjectAtPath(request.paths.front());
    if (model_.queue().isBusy()) throw AgentSettingsError::modelIsIndexing();
    std::vector<std::string> relative;
    for (const std::string& resolved : resolvedPaths) {
        ModelLookups::Containing c =
            ModelLookups::projectContaining(resolved, false, model_.contexts().mainContext());
        if (c.project != project) throw AgentCommandError::noProjectAtPath(resolved);
        if (!c.item || !c.item->isKindOf(LPFolder::entityName())) throw AgentCommandError::notAFolder(resolved);
        std::optional<std::string> rel = c.item->inputAbbreviatedPath();
        if (!rel) continue;
        if (rel->find(',') != std::string::npos) throw AgentCommandError::folderNameHoldsSeparator(*rel);
        relative.push_back(*rel);
    }
    std::vector<std::string> list = revised(settings->skippedFoldersString(), relative, request.skipped);
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) joined += (i ? "," : "") + list[i];
    model_.configFiles().willChangeNonsyncingAttribute(settings);
    settings->setSkippedFoldersString(joined);
    if (ObjectContext* c = model_.contexts().mainContext()) c->processPendingChanges();
    {
        // Written on the writer's thread; the refresh reads it back once it
        // is on disk.
        Task<LPProject*> writing = AgentSettingsBroker::writeProjectFile(
            model_, project, logger_,
            "The skipped folders were changed, but the project's configuration file could not be written.");
        co_await writing;
    }
    project = ModelLookups::projectOrFramework(rootPath, model_.contexts().mainContext());
    if (!project) throw AgentCommandError::noProjectAtPath(rootPath);
    const bool canRefresh = canRefresh_ && canRefresh_();
    if (canRefresh) model_.queue().refreshProjectsOrFrameworks({project});
    if (request.wait) co_await monitor_.waitUntilQuiet(std::nullopt, 400, request.timeoutSeconds);

    AgentSkipFoldersOutcome out;
    out.projectPath = rootPath;
    out.skippedFolders = list;
    out.refreshed = canRefresh;
    co_return out;
}

}  // namespace pelorin
