/*
 * Carries out the commands of the agent interface on the model and turns each outcome, thrown
 * errors included, into a reply. A command enters at reply(), goes through result() to the
 * answer<Kind> that the endpoint table names, and from there to a work method below or to a
 * sub-broker made on first use. Work methods note the log cursor before they start anything, so
 * that the report covers what the work logs. Many of them suspend, and model objects may go
 * meanwhile, so they are looked up again by path or id afterwards. Commands that edit the model
 * are followed by a save before the reply leaves.
 */
#include "agent/answers/AgentCommandBroker.h"

#include <coroutine>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <time.h>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentAppOperations.h"
#include "agent/answers/AgentCollectionsBroker.h"
#include "agent/answers/AgentCommandError.h"
#include "agent/answers/AgentDefaultsBroker.h"
#include "agent/answers/AgentFilesBroker.h"
#include "agent/answers/AgentGroupsBroker.h"
#include "agent/answers/AgentSettingsBroker.h"
#include "agent/answers/AgentSettingsError.h"
#include "agent/answers/AgentSettingsSchema.h"
#include "agent/answers/AgentVerbsBroker.h"
#include "agent/wire/AgentPath.h"
#include "indexing/ProjectLocator.h"
#include "log/agentlog/AgentLogRing.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "pipeline/ProjectCodeApproval.h"
#include "platform/MainLoop.h"
#include "platform/MainLoopWorkQueue.h"
#include "platform/Paths.h"
#include "platform/ToolConfinement.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

namespace {

// For example "Refreshing projects" and "the project indexer" give "Refreshing projects needs the
// project indexer, which ...". `what` therefore starts with a capital and reads as a singular
// subject.
std::string unavailableMessage(const char* what, const char* needs) {
    return std::string(what) + " needs " + needs + ", which this build of Pelorin does not have yet.";
}

// AgentGroupError is given its HTTP status here: 404 when the named group does not exist, 422 for
// every other case.
int groupErrorStatus(const AgentGroupError& e) {
    return e.which == AgentGroupError::Case::noGroupNamed ? 404 : 422;
}

}  // namespace

// No sub-broker is made here; each waits for its first use. The operations are kept twice, as
// handed in and as a plain pointer for calls, so coroutines hold them through holdApplication()
// while they are suspended.
AgentCommandBroker::AgentCommandBroker(ModelController& modelController, AgentLogRing& logRing,
                                       AgentActivityMonitor& monitor,
                                       const std::shared_ptr<AgentAppOperations>& operations,
                                       UserDefaults& defaults, MessageLogger logger)
    : model_(modelController),
      ring_(logRing),
      monitor_(monitor),
      application_(operations),
      operations_(operations.get()),
      userDefaults_(defaults),
      logger_(std::move(logger)) {}

// Defined here and not in the header, because destroying the sub-brokers needs their complete
// types, which the includes above supply.
AgentCommandBroker::~AgentCommandBroker() = default;

// Works before or after the files broker is made: an existing one is told now, a later one gets
// the kept model in files().
void AgentCommandBroker::setReadModel(std::shared_ptr<AgentReadModel> readModel) {
    readModel_ = std::move(readModel);
    if (files_) files_->setReadModel(readModel_);
}

// Made on the first call and kept, so that later commands meet the same broker with whatever state
// it holds. The five accessors below work the same way.
AgentSettingsBroker& AgentCommandBroker::settings() {
    if (!settings_) settings_ = std::make_unique<AgentSettingsBroker>(model_, monitor_, logger_);
    return *settings_;
}
AgentDefaultsBroker& AgentCommandBroker::defaults() {
    if (!defaults_) defaults_ = std::make_unique<AgentDefaultsBroker>(model_, userDefaults_);
    return *defaults_;
}
AgentGroupsBroker& AgentCommandBroker::groups() {
    if (!groups_) groups_ = std::make_unique<AgentGroupsBroker>(model_);
    return *groups_;
}
AgentFilesBroker& AgentCommandBroker::files() {
    if (!files_) {
        // The callback copies the pointer and not `this`. It asks anew at each call, so an indexer
        // that becomes available later is noticed.
        AgentAppOperations* ops = operations_;
        files_ = std::make_unique<AgentFilesBroker>(model_, monitor_, logger_, [ops] { return ops->canIndexProjects(); });
        // Hands over a read model that was set before this broker existed; without this line that
        // earlier call to setReadModel() would be lost on it.
        files_->setReadModel(readModel_);
    }
    return *files_;
}
AgentVerbsBroker& AgentCommandBroker::verbs() {
    if (!verbs_) verbs_ = std::make_unique<AgentVerbsBroker>(model_, operations_, &ring_, &monitor_);
    return *verbs_;
}
AgentCollectionsBroker& AgentCommandBroker::collections() {
    if (!collections_) collections_ = std::make_unique<AgentCollectionsBroker>(model_, monitor_, logger_);
    return *collections_;
}

// ---------------------------------------------------------------- replies

Task<AgentReply> AgentCommandBroker::reply(AgentCommand command) {
    // Held in the coroutine's frame, so the operations outlive each suspension until the reply is
    // made.
    const std::shared_ptr<AgentAppOperations> holding = holdApplication();
    // Asked before the command is moved into result(), after which its contents can no longer be
    // relied on.
    const bool keeps = changesKeptState(command.kind);
    std::optional<AgentReply> r;
    try {
        // The handlers only fill in `r`. C++ allows no co_await inside a catch block, so the save
        // has to come after them, which also makes it run for refusals.
        r = co_await result(std::move(command));
    } catch (const AgentCommandError& e) {
        r = AgentReply::failure(e.httpStatus(), e.code(), e.errorDescription());
    } catch (const AgentSettingsError& e) {
        r = AgentReply::failure(e.httpStatus(), e.code(), e.errorDescription());
    } catch (const AgentGroupError& e) {
        r = AgentReply::failure(groupErrorStatus(e), e.code(), e.errorDescription());
    } catch (const AgentVerbError& e) {
        r = AgentReply::failure(e.httpStatus(), e.code(), e.errorDescription());
    } catch (const AgentUnavailableError& e) {
        // 501 tells a caller that this program lacks the ability, as opposed to a request that was
        // refused.
        r = AgentReply::failure(501, "notAvailable", e.what());
    } catch (const std::exception& e) {
        // The specific error types have to stand before this one: handlers are tried in order, and
        // one for std::exception placed first would take those derived from it and lose their
        // status and code.
        r = AgentReply::failure(500, "unexpected", e.what());
    } catch (...) {
        r = AgentReply::failure(500, "unexpected", "An unknown error occurred.");
    }
    if (keeps) {
        // What the reply tells of is in the data file before the reply
        // goes, so that it outlives the process, however that ends. A
        // refusal may have changed something on the way too (a setting
        // whose configuration file could not be written, say).
        Task<std::optional<std::string>> saving = dataSaved();
        std::optional<std::string> failure = co_await saving;
        // Only a success is replaced. If a command was refused with 422 and the save fails too,
        // the caller still gets the 422, which says more about the request.
        if (failure && r->statusCode == 200) {
            const AgentSettingsError e = AgentSettingsError::dataNotSaved("The change was made", *failure);
            r = AgentReply::failure(e.httpStatus(), e.code(), e.errorDescription());
        }
    }
    co_return std::move(*r);
}

bool AgentCommandBroker::changesKeptState(AgentCommandKind kind) {
    using K = AgentCommandKind;
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. Each new kind has to be put on one of the two sides.
    switch (kind) {
        // Edits of the model, which the data file keeps.
        case K::addProject:
        case K::removeProject:
        case K::setProjectEnabled:
        case K::setSettings:
        case K::applyOutputPaths:
        case K::setFile:
        case K::skipFolders:
        case K::addGroup:
        case K::removeGroup:
        case K::renameGroup:
        case K::moveProject:
        case K::renameProject:
        case K::addToCollection:
        case K::removeFromCollection:
        case K::reorderCollection:
        case K::setCollectionRow: return true;
        // Reads.
        case K::status:
        case K::projects:
        case K::schema:
        case K::log:
        case K::waitForQuiet:
        case K::settings:
        case K::settingsSchema:
        case K::defaults:
        case K::defaultsSchema:
        case K::files:
        case K::fileSettings:
        case K::fileSchema:
        case K::groups:
        case K::collections:
        case K::collectionSchema:
        // Work on the project's files, whose results are on disk when the
        // work is reported done, and a refresh, which reads the model
        // anew from disk; the model keeps nothing of them that a start
        // does not find again.
        case K::process:
        case K::build:
        case K::refresh:
        case K::optimize:
        case K::checkSyntax:
        case K::packages:
        case K::preview:
        // Pausing lasts until the program ends; the defaults are written to
        // the preferences file before their answer.
        case K::setWatching:
        case K::setDefaults: return false;
    }
    // Reached only by a value outside the enumeration. Answering true costs at most a needless
    // save, while false could lose a change.
    return true;
}

Task<AgentReply> AgentCommandBroker::result(AgentCommand command) {
    // The command is a by-value parameter, so it stays in this coroutine's frame while the answer
    // is awaited.
    switch (command.kind) {
// Each endpoint row of the included table becomes one case. A row with Kind `build` and Request
// `AgentBuildRequest` gives `case AgentCommandKind::build`, which calls
// answer<AgentCommandKind::build> with the command's AgentBuildRequest. A row without a matching
// answer specialization does not build into a working program.
#define PELORIN_ENDPOINT(Name, Method, Path, Kind, Request, Summary)                                   \
    case AgentCommandKind::Kind: {                                                                  \
        Task<AgentReply> answering = answer<AgentCommandKind::Kind>(command.record<Request>());     \
        co_return co_await answering;                                                               \
    }
// The table also holds rows for client verbs. They are defined as nothing here, so they add no
// case.
#define PELORIN_CLIENT_VERB(Word, Parser)
#include "agent/AgentEndpointTable.inc"
    }
    // Every case returns, so this is met only when no row has the kind. reply() turns it into a
    // 500 "unexpected".
    throw std::logic_error("unknown agent command");
}

// ---------------------------------------------------------------- summaries

std::optional<AgentProjectSummary> AgentCommandBroker::summary(const LPProject* project, bool isFramework) {
    // A null project, a missing root folder and a root without a path all end in nullopt, so a
    // summary from this overload always has a path.
    const LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt;
    if (!path) return std::nullopt;
    AgentProjectSummary s;
    s.path = *path;
    s.name = project->displayValue().value_or("");
    s.isFramework = isFramework;
    // An unset flag is reported as disabled.
    s.isEnabled = project->enabled().value_or(false);
    const LPProjectSettings* settings = project->settings();
    s.usesBuildFolder = settings && settings->buildFolderActive().value_or(false);
    // The folder name is given only while the build folder is in use; a name left in the settings
    // of a project that does not use one stays out of the summary.
    if (s.usesBuildFolder) s.buildFolderName = settings->buildFolderName();
    if (const LPGroup* g = project->parentGroup()) s.group = g->displayValue();
    return s;
}

// For callers that need a summary in any case. Where the other overload gives nothing, this one
// returns just the name, with the path left at its initial value, and for a null project an empty
// name.
AgentProjectSummary AgentCommandBroker::summary(const LPProject* project) {
    bool framework = project && project->isKindOf(LPFramework::entityName());
    if (auto s = summary(project, framework)) return *s;
    AgentProjectSummary s;
    s.name = project ? project->displayValue().value_or("") : std::string();
    return s;
}

AgentStatus AgentCommandBroker::status() { return status(*operations_, model_, ring_); }

AgentStatus AgentCommandBroker::status(AgentAppOperations& operations, ModelController& model,
                                       AgentLogRing& ring) {
    // Reads only its arguments and no member of the broker; the overload above passes the broker's
    // own.
    AgentStatus s;
    s.isIndexing = operations.isModelBusy();
    s.isCompiling = operations.isCompilingAnything();
    s.isFileWatchingPaused = operations.isFileWatchingPaused();
    s.activeBuild = operations.activeBuild();
    ModelLookups::ProjectsAndFrameworks all =
        ModelLookups::projectsAndFrameworks(model.contexts().mainContext());
    // These counts include projects without a root path, which projects() leaves out, so its list
    // can be shorter than the two numbers added together.
    s.projectCount = static_cast<std::int64_t>(all.projects.size());
    s.frameworkCount = static_cast<std::int64_t>(all.frameworks.size());
    s.logCursor = ring.newestCursor();
    // The field stays unset when nothing is missing, so its presence alone tells the reader that
    // there is something to report.
    if (std::vector<std::string> missing = ToolConfinement::offered().missing(); !missing.empty())
        s.toolsNotKeptFrom = std::move(missing);
    return s;
}

AgentProjectSummaryList AgentCommandBroker::projects() {
    ModelLookups::ProjectsAndFrameworks all =
        ModelLookups::projectsAndFrameworks(model_.contexts().mainContext());
    AgentProjectSummaryList out;
    // Projects come before frameworks, and the flag is given by the list an entry is in, not asked
    // of the object.
    for (LPProject* p : all.projects)
        if (auto s = summary(p, false)) out.push_back(*s);
    for (LPProject* p : all.frameworks)
        if (auto s = summary(p, true)) out.push_back(*s);
    return out;
}

LPProject* AgentCommandBroker::projectContaining(const std::string& normalized) {
    LPProject* p =
        ModelLookups::projectContaining(normalized, false, model_.contexts().mainContext()).project;
    // Callers get a valid pointer or an exception, so none of them checks for null. It expects a
    // normalized path, and the error quotes it in that form.
    if (!p) throw AgentCommandError::noProjectAtPath(normalized);
    return p;
}

// ---------------------------------------------------------------- work commands

Task<void> AgentCommandBroker::waitForAdmission(std::string root, double timeoutSeconds) {
    // The usual case returns without suspending at all.
    if (monitor_.admissionState(root) == AgentAdmissionState::ready) co_return;
    // The outcome of the wait is not used. The state asked for next decides, so a project that
    // becomes ready just as the time runs out is still admitted.
    co_await monitor_.waitUntilQuiet(root, 1, timeoutSeconds);
    switch (monitor_.admissionState(root)) {
        case AgentAdmissionState::ready: co_return;
        case AgentAdmissionState::modelIsIndexing: throw AgentCommandError::modelIsIndexing();
        case AgentAdmissionState::projectIsBuilding: throw AgentCommandError::projectIsBuilding(root);
    }
}

namespace {

// How long ago the file's status last changed (it was made, written or
// moved), in seconds; nullopt when it is no regular file.
std::optional<double> secondsSinceChange(const std::string& path) {
    // stat follows links, so a link to a regular file counts as that file, with the target's
    // times.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The nanosecond part may be negative and still adds up: changed at 98.9 s and asked at 100.2
    // s gives 2 + (-0.7) = 1.3. A wall clock that was set back can make the whole result negative.
    return static_cast<double>(now.tv_sec - st.st_ctim.tv_sec) +
           static_cast<double>(now.tv_nsec - st.st_ctim.tv_nsec) / 1e9;
}

}  // namespace

Task<LPFile*> AgentCommandBroker::fileSoonIndexed(std::string normalized, double timeoutSeconds) {
    // A file already indexed is given back at once; null means that it is not in the index and is
    // not expected to get there.
    if (LPFile* file = ModelLookups::file(normalized, model_.contexts().mainContext())) co_return file;
    // A file made a moment ago reaches the index once the folder watch has
    // told of it, a fraction of a second later; one older than this the
    // index has passed over (in a skipped folder, say), and is not waited
    // for.
    constexpr double kJustMade = 5;
    const std::optional<double> age = secondsSinceChange(normalized);
    // With watching paused nothing would tell the index of the new file, so waiting would only use
    // up the time.
    if (!age || *age > kJustMade || operations_->isFileWatchingPaused()) co_return nullptr;
    const std::string root = [&] {
        LPProject* p =
            ModelLookups::projectContaining(normalized, false, model_.contexts().mainContext()).project;
        // A disabled project yields an empty root, which ends the search below. An unset flag
        // counts as enabled here.
        LPProjectRootFolder* r = p && p->enabled().value_or(true) ? p->rootFolder() : nullptr;
        return r ? r->inputFullPath().value_or("") : std::string();
    }();
    if (root.empty()) co_return nullptr;
    // The wait ends when the file is five seconds old or the caller's timeout is up, whichever is
    // first. A file 1.5 s old with a timeout of 600 waits min(600, 3.5) = 3.5 s. A negative age
    // counts as zero, which keeps the wait at five seconds or less.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration<double>(std::min(timeoutSeconds, kJustMade - std::max(*age, 0.0)));
    while (true) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) co_return nullptr;
        // A named task: GCC 12 may destroy a temporary awaited in a loop twice.
        Task<bool> quiet = monitor_.waitUntilQuiet(root, 50, left);
        // Whether the project fell quiet does not matter; the lookup that follows does. Quiet
        // without the file starts another round with the time that is left.
        co_await quiet;
        if (LPFile* file = ModelLookups::file(normalized, model_.contexts().mainContext())) co_return file;
    }
}

Task<AgentWorkReport> AgentCommandBroker::process(AgentProcessRequest request) {
    const std::shared_ptr<AgentAppOperations> holding = holdApplication();
    std::vector<std::string> requested;
    // A set, so that several files of one project wait for its admission once.
    std::set<std::string> roots;
    for (const std::string& path : request.paths) {
        std::string normalized = AgentPath::normalized(path);
        requested.push_back(normalized);
        Task<LPFile*> finding = fileSoonIndexed(normalized, request.timeoutSeconds);
        LPFile* file = co_await finding;
        // One unknown path refuses the whole request before any file has been handed to the
        // pipeline.
        if (!file) throw AgentCommandError::noFileAtPath(normalized);
        if (LPProject* p = file->parentProject())
            if (LPProjectRootFolder* r = p->rootFolder())
                if (auto rootPath = r->inputFullPath()) roots.insert(*rootPath);
    }
    for (const std::string& root : roots) {
        // A named task: GCC 12 may destroy a temporary awaited in a loop twice.
        Task<void> admission = waitForAdmission(root, request.timeoutSeconds);
        co_await admission;
    }

    // Objects found before the waits are looked up again after them.
    std::set<LPFile*> files;
    // The same path given twice is one entry in `files`, so it is processed once, while
    // `requested` keeps both for the report.
    for (const std::string& normalized : requested) {
        LPFile* file = ModelLookups::file(normalized, model_.contexts().mainContext());
        if (!file) throw AgentCommandError::noFileAtPath(normalized);
        files.insert(file);
    }
    // Approvals are given only when the request asks for them, and are recorded before
    // processFiles(), so that they are in place when the work starts.
    if (request.runProjectCode.value_or(false)) {
        std::set<LPProject*> projects;
        for (LPFile* file : files)
            if (LPProject* project = file->parentProject()) projects.insert(project);
        for (LPProject* project : projects)
            if (auto entry = ProjectCodeApproval::currentApproval(*project))
                model_.approvals().recordApproval(entry->first, entry->second);
        // And the code each file loads of its own.
        for (LPFile* file : files) {
            LPProject* project = file->parentProject();
            LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
            const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
            const auto uuid = project ? project->uuid() : std::nullopt;
            const auto input = file->inputFullPath();
            // An approval of a file's own code is made from the project's uuid, its root and the
            // file's name, so a file that lacks any of the parts is passed over and gets none.
            if (!root || !uuid || uuid->empty() || !input) continue;
            // Three sources are gathered in one list: the file's own code files, the plugins of
            // its stylesheet and its inline Less scripts. Each name gets an approval of its own.
            std::vector<std::string> own = ProjectCodeApproval::ownCodeFiles(*root, *input);
            for (std::string& plugin : ProjectCodeApproval::stylesheetPluginFiles(*root, *file))
                own.push_back(std::move(plugin));
            for (std::string& script : ProjectCodeApproval::lessInlineScriptFiles(*root, *file))
                own.push_back(std::move(script));
            for (const std::string& name : own) {
                const auto entry = ProjectCodeApproval::ownFileApproval(*uuid, *root, name);
                model_.approvals().recordApproval(entry.first, entry.second);
            }
        }
    }
    // Both marks are taken before the work is handed over; taken later, they could miss its first
    // log entries or task groups.
    const std::uint64_t before = ring_.newestCursor();
    const std::uint64_t groupsBefore = operations_->taskGroupMark();
    // An empty request hands nothing over and goes on to an ordinary report. For the rest, false
    // from processFiles() means that there is no pipeline to do the work.
    if (!files.empty() && !operations_->processFiles(files, request.mode))
        throw AgentUnavailableError(unavailableMessage("Processing files", "the build pipeline"));
    if (!request.wait) co_return AgentWorkReportBuilder::report(ring_, before, requested, false);
    // The reply waits for the work this request set off (and later rounds
    // of it on these files), not for whatever else runs meanwhile: a tool
    // that hangs on another file does not hold it up.
    const std::uint64_t groupsAfter = operations_->taskGroupMark();
    Task<bool> done = monitor_.waitUntilFilesDone(requested, groupsBefore, groupsAfter, request.settleMilliseconds,
                                                  request.timeoutSeconds);
    const bool finished = co_await done;
    // The last argument tells the report that time ran out. Files that were done but failed are no
    // timeout; their errors are in the log entries after `before`.
    co_return AgentWorkReportBuilder::report(ring_, before, requested, !finished);
}

Task<AgentWorkReport> AgentCommandBroker::waitForQuiet(std::optional<std::string> projectPath,
                                                       std::optional<std::uint64_t> since,
                                                       std::int64_t settleMilliseconds, double timeoutSeconds) {
    const std::shared_ptr<AgentAppOperations> holding = holdApplication();
    // Fixed before the wait, so that entries logged while waiting are part of the report.
    const std::uint64_t cursor = since ? *since : ring_.newestCursor();
    std::optional<std::string> project;
    if (projectPath) project = AgentPath::normalized(*projectPath);
    // Projects kept from the last run are not quiet until the refresh that
    // follows the start has read them again.
    bool quiet = co_await monitor_.waitUntilQuiet(project, settleMilliseconds, timeoutSeconds, true);
    co_return AgentWorkReportBuilder::report(ring_, cursor, {}, !quiet);
}

Task<AgentWorkReport> AgentCommandBroker::build(AgentBuildRequest request) {
    const std::shared_ptr<AgentAppOperations> holding = holdApplication();
    const std::string normalized = AgentPath::normalized(request.path);
    LPProject* project = projectContaining(normalized);
    if (!operations_->canBuild())
        throw AgentUnavailableError(unavailableMessage("Building a project", "the build pipeline"));
    const std::uint64_t before = ring_.newestCursor();
    AgentBuildStart start = operations_->startBuild(project, false, request.clean);
    // startBuild() gives either a refusal or the id of the started build. The refusal has to be
    // dealt with first, since std::get below throws when the variant holds no string.
    if (const auto* refusal = std::get_if<AgentBuildRefusal>(&start)) throw AgentCommandError::buildRefused(*refusal);
    const std::string id = std::get<std::string>(start);
    if (!request.wait) co_return AgentWorkReportBuilder::report(ring_, before, {normalized}, false);
    // Waits for this one build by its id, not for the project to fall quiet. Only timedOut marks
    // the report; other resolutions count as finished.
    AgentBuildResolution r = co_await monitor_.wait(id, request.timeoutSeconds);
    co_return AgentWorkReportBuilder::report(ring_, before, {normalized}, r == AgentBuildResolution::timedOut);
}

Task<AgentWorkReport> AgentCommandBroker::refresh(AgentRefreshRequest request) {
    const std::shared_ptr<AgentAppOperations> holding = holdApplication();
    // A busy model is refused and not waited for, even when the request asks to wait for the
    // result.
    if (model_.queue().isBusy()) throw AgentCommandError::modelIsIndexing();
    const std::uint64_t before = ring_.newestCursor();
    std::vector<LPProject*> targets;
    std::vector<std::string> requested;
    // With a path, the refresh covers the one project that contains it and the report names that
    // path. Without one, it covers all projects and frameworks and `requested` stays empty.
    if (request.path) {
        std::string normalized = AgentPath::normalized(*request.path);
        targets.push_back(projectContaining(normalized));
        requested.push_back(normalized);
    } else {
        ModelLookups::ProjectsAndFrameworks all =
            ModelLookups::projectsAndFrameworks(model_.contexts().mainContext());
        targets = all.projects;
        targets.insert(targets.end(), all.frameworks.begin(), all.frameworks.end());
    }
    if (!operations_->canIndexProjects())
        throw AgentUnavailableError(unavailableMessage("Refreshing projects", "the project indexer"));
    model_.queue().refreshProjectsOrFrameworks(targets);
    if (!request.wait) co_return AgentWorkReportBuilder::report(ring_, before, requested, false);
    // Waits with no project named, even when only one was refreshed.
    bool quiet = co_await monitor_.waitUntilQuiet(std::nullopt, request.settleMilliseconds, request.timeoutSeconds);
    co_return AgentWorkReportBuilder::report(ring_, before, requested, !quiet);
}

void AgentCommandBroker::checkCanBeAdded(const std::string& path) {
    std::error_code ec;
    // The overload with an error code does not throw: a path that is missing or cannot be read
    // counts as no folder and gets the same refusal.
    if (!std::filesystem::is_directory(path, ec)) throw AgentCommandError::notAFolder(path);
    ModelLookups::Containing c =
        ModelLookups::projectContaining(path, false, model_.contexts().mainContext());
    // Refused when the path belongs to a project or is itself a known item, so adding cannot make
    // a second entry for the same folder.
    if (c.project || c.item) throw AgentCommandError::alreadyInAProject(path);
}

namespace {
// Continues a coroutine once the model's data file has been saved, giving
// why it could not be, or once `patience` has passed with the save still
// under way (a big one, or one waiting for the file's lock), giving
// `unfinished` (nothing: a save that fails later says so in the log).
struct StoreSaveAwaiter {
    ModelController& model;
    MainLoop::Duration patience;
    std::optional<std::string> unfinished;
    struct State {
        bool resumed = false;
        std::optional<std::string> failure;
    };
    // Shared with the callbacks, because the later of save and timer may fire when the coroutine
    // and this awaiter have long gone.
    std::shared_ptr<State> state = std::make_shared<State>();
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        auto resume = [state = state, h](std::optional<std::string> failure) {
            // Save and timer both call this; the first wins and the other does nothing. Without
            // the check the coroutine would be resumed twice.
            if (state->resumed) return;
            state->resumed = true;
            state->failure = std::move(failure);
            // Resuming goes through the main loop's work queue, so the coroutine does not continue
            // inside the save's callback, nor inside await_suspend when the save reports at once.
            MainLoopWorkQueue::shared().add([h] { h.resume(); });
        };
        model.contexts().saveDataToDisk(resume);
        // No timer is set when the save has already reported.
        if (!state->resumed) MainLoop::after(patience, [resume, unfinished = unfinished] { resume(unfinished); });
    }
    std::optional<std::string> await_resume() { return state->failure; }
};
}  // namespace

Task<std::optional<std::string>> AgentCommandBroker::dataSaved() {
    // Nothing unsaved means nothing to wait for, and nullopt stands for success here as it does
    // after a save.
    if (!model_.contexts().hasUnsavedData()) co_return std::nullopt;
    // A save that takes this long has met a disk that does not answer.
    StoreSaveAwaiter saving{model_, std::chrono::seconds(60), "It was still being written a minute later."};
    co_return co_await saving;
}

Task<AgentProjectSummary> AgentCommandBroker::addProject(std::string path, bool asFramework, double timeoutSeconds) {
    const std::shared_ptr<AgentAppOperations> holding = holdApplication();
    const std::string normalized = AgentPath::normalized(path);
    // Checked before any waiting, so that a wrong path is refused at once.
    checkCanBeAdded(normalized);
    if (!operations_->canIndexProjects())
        throw AgentUnavailableError(unavailableMessage("Adding a project", "the project indexer"));
    // Lets running work end before the add is queued. The result is not looked at, so after a
    // timeout the add is queued all the same.
    co_await monitor_.waitUntilQuiet(std::nullopt, 1, timeoutSeconds);
    if (asFramework)
        model_.queue().addNewFrameworks({normalized});
    else
        model_.queue().addNewProjects({normalized});
    co_await monitor_.waitUntilQuiet(std::nullopt, defaultSettleMilliseconds, timeoutSeconds);
    LPProject* p =
        ModelLookups::projectContaining(normalized, false, model_.contexts().mainContext()).project;
    // The add is judged by its effect: a project with a root path is now found at the folder. The
    // queue call itself gives no verdict.
    std::optional<AgentProjectSummary> s = summary(p, asFramework);
    if (!s) throw whyNotAdded(normalized, asFramework);
    // Added is not kept until the data file holds it.
    // A named awaiter: GCC 12 may destroy a temporary awaiter twice.
    StoreSaveAwaiter saving{model_, std::chrono::seconds(5)};
    // Five seconds are given, with no message for a save still under way, so a slow save passes
    // here as no failure. reply() calls dataSaved() afterwards, as it does after the other edits.
    if (std::optional<std::string> failure = co_await saving)
        throw AgentSettingsError::dataNotSaved("The " + std::string(asFramework ? "framework" : "project") +
                                                   " at \"" + normalized + "\" was added",
                                               *failure);
    co_return *s;
}

AgentCommandError AgentCommandBroker::whyNotAdded(const std::string& path, bool asFramework) {
    // Asked again, the indexer's judgement of the folder says what stopped
    // it (nothing changed in between).
    ObjectContext* main = model_.contexts().mainContext();
    // Returns the error for the caller to throw, here as in every branch below.
    if (!main) return AgentCommandError::noProjectAtPath(path);
    // Links are resolved first, so the folder is judged by its real path. This only evaluates; the
    // outcome is read for its reason and nothing is added.
    ProjectLocator::AddOutcome outcome = ProjectLocator::evaluateAdd(
        resolveSymlinksInPath(path), asFramework, ProjectLocator::existingProjects(*main));
    switch (outcome.kind) {
        case ProjectLocator::AddOutcome::Kind::askBeforeReplacing: {
            std::string names;
            for (LPProject* project : outcome.projects) {
                LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
                std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
                // Joins the roots as quoted names: two projects give "/a/x", "/a/y". A project
                // without a root path is left out of the text.
                if (rootPath) names += (names.empty() ? "" : ", ") + std::string("\"") + *rootPath + "\"";
            }
            return AgentCommandError::notAdded(
                path, "It holds the project" + std::string(outcome.projects.size() == 1 ? " " : "s ") + names +
                          ", which adding it would replace. Pelorin asks before it replaces a project, and the "
                          "answer was Cancel (without a window, it always is). Remove " +
                          (outcome.projects.size() == 1 ? "that project" : "those projects") +
                          " first (pelorin remove <path>), then add the folder.");
        }
        case ProjectLocator::AddOutcome::Kind::refuse:
            return AgentCommandError::notAdded(
                path, outcome.message + (outcome.details.empty() ? "" : ": " + outcome.details));
        // For these two the judgement names no obstacle, so the general message below sends the
        // reader to the log.
        case ProjectLocator::AddOutcome::Kind::selectExisting:
        case ProjectLocator::AddOutcome::Kind::add: break;
    }
    return AgentCommandError::notAdded(path, "Pelorin's log says why: pelorin log --errors-only");
}

namespace {
// Continues a coroutine once the model has no batch running or queued.
struct ModelIdleAwaiter {
    ModelController& model;
    // An idle model skips the suspension, so whenIdle() is used only when there is something to
    // wait for.
    bool await_ready() const { return model.queue().isIdle(); }
    void await_suspend(std::coroutine_handle<> h) const {
        // The coroutine is resumed from the work queue and not from within the model queue's own
        // callback.
        model.queue().whenIdle([h] { MainLoopWorkQueue::shared().add([h] { h.resume(); }); });
    }
    void await_resume() const noexcept {}
};
}  // namespace

Task<void> AgentCommandBroker::removeProject(std::string path) {
    const std::shared_ptr<AgentAppOperations> holding = holdApplication();
    LPProject* project = projectContaining(AgentPath::normalized(path));
    // The id is taken before the removal, because the pointer may not be used once the object has
    // gone.
    const ObjectID id = project->objectID();
    if (!operations_->removeProject(project))
        throw AgentUnavailableError(unavailableMessage("Removing a project", "the project indexer"));
    // A project removed while the model is busy goes once the model falls
    // idle: the reply waits until it has gone.
    for (;;) {
        ObjectContext* context = model_.contexts().mainContext();
        LPProject* still = context ? context->objectWithID<LPProject>(id) : nullptr;
        // Ends when the object is gone or marked deleted, or when the model is idle and there is
        // no batch left to wait for. The context is fetched anew in each round, and a missing one
        // counts as gone.
        if (!still || still->isDeleted() || model_.queue().isIdle()) co_return;
        ModelIdleAwaiter idle{model_};
        co_await idle;
    }
}

void AgentCommandBroker::setProjectEnabled(bool enabled, const std::string& path) {
    LPProject* project = projectContaining(AgentPath::normalized(path));
    // Three outcomes: no value means that the program cannot do this at all, false that the model
    // is busy now, and true that it was done. The first two become different errors, since only a
    // busy model is worth another try.
    std::optional<bool> done = operations_->setProjectEnabled(project, enabled);
    if (!done) throw AgentUnavailableError(unavailableMessage("Enabling or disabling a project", "the project indexer"));
    if (!*done) throw AgentCommandError::modelIsIndexing();
}

bool AgentCommandBroker::isFileWatchingPaused() const { return operations_->isFileWatchingPaused(); }

void AgentCommandBroker::setFileWatching(bool paused) { operations_->setFileWatchingPaused(paused); }

AgentSettingsSnapshot AgentCommandBroker::settingsListing(const std::string& path,
                                                          const std::optional<std::string>& language) {
    // The whole snapshot is taken first, so a path that is refused there is reported before the
    // language is looked at.
    AgentSettingsSnapshot snapshot = settings().snapshot(path);
    if (!language) return snapshot;
    // Narrowed to one language: its settings alone, without the
    // project-wide ones.
    if (!AgentSettingsSchema::language(*language)) throw AgentSettingsError::unknownLanguage(*language);
    snapshot.project.clear();
    // erase() returns the iterator after the removed entry, so the loop steps on by itself only
    // when it keeps one. A known language that the snapshot has no entry for leaves the map empty,
    // which is no error.
    for (auto it = snapshot.languages.begin(); it != snapshot.languages.end();)
        it = it->first == *language ? std::next(it) : snapshot.languages.erase(it);
    return snapshot;
}

AgentSettingDescriptorList AgentCommandBroker::settingsSchema(const std::string& path,
                                                              const std::optional<std::string>& language) {
    LPProject* project = projectContaining(AgentPath::normalized(path));
    // Without a language the descriptors are made from the project; with one they need the entity
    // of its settings object, so a project without settings is refused below.
    if (!language) return AgentSettingsSchema::descriptors(project);
    LPProjectSettings* settings = project->settings();
    if (!settings) throw AgentCommandError::noProjectAtPath(path);
    return AgentSettingsSchema::languageDescriptors(*language, settings->entity());
}

}  // namespace pelorin
