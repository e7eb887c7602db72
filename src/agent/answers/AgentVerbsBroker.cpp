/*
 * Carries out an agent's requests to optimize images, check syntax, run npm and open a preview.
 * optimize and checkSyntax resolve paths with chooseFiles and pass them to run, which lets earlier
 * work settle, submits the new work and reports on it; performPackageAction goes through its own
 * submit, wait and report steps. Reports are built from a log ring cursor that must be read just
 * before the work is submitted. The operations, ring and monitor pointers may be null: the work
 * methods then throw AgentUnavailableError, and preview throws serverNotRunning when operations is
 * null.
 */
#include "agent/answers/AgentVerbsBroker.h"

#include <algorithm>
#include <set>
#include <utility>

#include "agent/answers/AgentActivityMonitor.h"
#include "agent/answers/AgentAppOperations.h"
#include "agent/answers/AgentCommandError.h"
#include "agent/wire/AgentPath.h"
#include "log/agentlog/AgentLogRing.h"
#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "packages/PackageAction.h"
#include "platform/ErrorTable.h"

namespace pelorin {

namespace {

// The text ends by saying that nothing was started, so use it only where no work has been handed
// over yet.
std::string notAvailable(const char* what, const char* needs) {
    return std::string(what) + " needs " + needs +
           ", which this build of Pelorin does not have yet. Nothing was started.";
}

// Text made only of blanks gives an empty string, which performPackageAction uses to drop such
// names. For "  ab " the first kept index is 2 and the last 3, so the length is 3 - 2 + 1 = 2.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

namespace {

// What each refusal says: its code, its HTTP status and its message ({0}
// the kind of file wanted, {1} the files that are not).
struct VerbErrorRow {
    AgentVerbError::Case which;
    const char* code;
    int status;
    const char* message;
};

constexpr VerbErrorRow kVerbErrors[] = {
    {AgentVerbError::Case::wrongKindOfFile, "wrongKindOfFile", 422, "This command wants {0}. These are not: {1}."},
    {AgentVerbError::Case::nothingNamed, "nothingNamed", 422, "No files were named, so there was nothing to do."},
    {AgentVerbError::Case::packagesRequired, "packagesRequired", 422,
     "Uninstalling needs the packages named: there is no \"npm uninstall\" without arguments."},
    {AgentVerbError::Case::npmDirectoryUnknown, "npmDirectoryUnknown", 404,
     "Pelorin could not work out which folder npm should run in for this project. Check that the project holds a "
     "package.json."},
    {AgentVerbError::Case::serverNotRunning, "serverNotRunning", 409,
     "Pelorin's Preview Server is not running, so there is no address to open. Check the Server popover in Pelorin."},
};
// A row added out of order stops the build here, before a refusal could go out with another case's
// code and status.
static_assert(rowsInCaseOrder(kVerbErrors));

}  // namespace

// Sorting makes the message independent of the order in the request: b.css and a.css are listed as
// "a.css, b.css". The vector is taken by value, so the caller's order is untouched.
AgentVerbError AgentVerbError::wrongKindOfFile(std::vector<std::string> paths, const std::string& wanted) {
    std::sort(paths.begin(), paths.end());
    std::string joined;
    for (const std::string& p : paths) joined += (joined.empty() ? "" : ", ") + p;
    return {Case::wrongKindOfFile, filledMessage(rowOf(kVerbErrors, Case::wrongKindOfFile).message, {wanted, joined})};
}
AgentVerbError AgentVerbError::nothingNamed() { return {Case::nothingNamed, rowOf(kVerbErrors, Case::nothingNamed).message}; }
AgentVerbError AgentVerbError::packagesRequired() {
    return {Case::packagesRequired, rowOf(kVerbErrors, Case::packagesRequired).message};
}
AgentVerbError AgentVerbError::npmDirectoryUnknown() {
    return {Case::npmDirectoryUnknown, rowOf(kVerbErrors, Case::npmDirectoryUnknown).message};
}
AgentVerbError AgentVerbError::serverNotRunning() {
    return {Case::serverNotRunning, rowOf(kVerbErrors, Case::serverNotRunning).message};
}

std::string AgentVerbError::code() const { return rowOf(kVerbErrors, which_).code; }

int AgentVerbError::httpStatus() const { return rowOf(kVerbErrors, which_).status; }

AgentVerbsBroker::AgentVerbsBroker(ModelController& modelController, AgentAppOperations* operations,
                                   AgentLogRing* logRing, AgentActivityMonitor* monitor)
    : model_(modelController), operations_(operations), ring_(logRing), monitor_(monitor) {}

bool AgentVerbsBroker::isOptimizable(const LPFile& file) {
    const LPFileType type = file.fileType().value_or(LPFileTypeNone);
    // Every bit of the type must lie inside the optimizable mask; one bit outside it is enough to
    // refuse. A file without a type has no bit outside either and would pass, hence the separate
    // test for LPFileTypeNone.
    return type != LPFileTypeNone && !hasAnyFileType(type, ~LPFileTypeMaskOptimizableImage);
}

bool AgentVerbsBroker::isCheckable(const LPFile& file) { return file.isKindOf(LPFileJS::entityName()); }

// Resolves paths to distinct files in the order they were first named. An unknown path throws at
// once, while files of the wrong kind are gathered so that one error can name them all.
std::vector<LPFile*> AgentVerbsBroker::chooseFiles(const std::vector<std::string>& paths,
                                                   bool (*accepts)(const LPFile&), const char* wanted) {
    std::vector<LPFile*> files;
    std::set<LPFile*> seen;
    std::vector<std::string> refused;
    for (const std::string& path : paths) {
        const std::string normalized = AgentPath::normalized(path);
        LPFile* file = ModelLookups::file(normalized, model_.contexts().mainContext());
        if (!file) throw AgentCommandError::noFileAtPath(normalized);
        if (!accepts(*file))
            refused.push_back(normalized);
        else if (seen.insert(file).second)
            files.push_back(file);
    }
    // This must come before the empty test: if every file was refused, the caller should learn
    // which ones, not that nothing was named. After it, files can be empty only when no path was
    // given.
    if (!refused.empty()) throw AgentVerbError::wrongKindOfFile(std::move(refused), wanted);
    if (files.empty()) throw AgentVerbError::nothingNamed();
    return files;
}

Task<AgentWorkReport> AgentVerbsBroker::optimize(AgentOptimizeRequest request) {
    std::vector<LPFile*> files = chooseFiles(request.paths, &isOptimizable, imageWanted);
    // run looks the files up again after a possible wait and labels the report with these paths,
    // so they must be normalized just as chooseFiles normalizes them.
    std::vector<std::string> requested;
    for (const std::string& path : request.paths) requested.push_back(AgentPath::normalized(path));
    // Copied to a local so that the lambda holds the pointer itself and not this.
    AgentAppOperations* operations = operations_;
    Task<AgentWorkReport> running = run(
        std::move(files), std::move(requested), request.wait, request.settleMilliseconds, request.timeoutSeconds,
        [operations](const std::set<LPFile*>& chosen) { return operations && operations->optimizeImages(chosen); });
    AgentWorkReport report = co_await running;
    co_return report;
}

// Follows the same path as optimize; only the test for files, the wording of a refusal and the
// operation submitted differ.
Task<AgentWorkReport> AgentVerbsBroker::checkSyntax(AgentSyntaxCheckRequest request) {
    std::vector<LPFile*> files = chooseFiles(request.paths, &isCheckable, scriptWanted);
    std::vector<std::string> requested;
    for (const std::string& path : request.paths) requested.push_back(AgentPath::normalized(path));
    AgentAppOperations* operations = operations_;
    Task<AgentWorkReport> running =
        run(std::move(files), std::move(requested), request.wait, request.settleMilliseconds, request.timeoutSeconds,
            [operations](const std::set<LPFile*>& chosen) { return operations && operations->checkSyntax(chosen); });
    // Each problem keeps the severity it was logged with: the checker's
    // warnings are warnings here too.
    AgentWorkReport report = co_await running;
    co_return report;
}

// The files passed in serve only to find their projects. The set that is submitted comes from
// requestedPaths, so the two must describe the same files.
Task<AgentWorkReport> AgentVerbsBroker::run(std::vector<LPFile*> files, std::vector<std::string> requestedPaths,
                                            bool wait, std::int64_t settleMilliseconds, double timeoutSeconds,
                                            std::function<bool(const std::set<LPFile*>&)> submit) {
    if (files.empty()) throw AgentVerbError::nothingNamed();
    if (!ring_ || !monitor_ || !operations_)
        throw AgentUnavailableError(notAvailable("This command", "the build pipeline"));
    // Two files of one project give one root. A file without a project, root folder or path adds
    // none, and with no roots the settling step below is skipped.
    std::set<std::string> roots;
    for (LPFile* file : files)
        if (LPProject* project = file->parentProject())
            if (LPProjectRootFolder* root = project->rootFolder())
                if (auto path = root->inputFullPath()) roots.insert(*path);

    // A build of one of these projects settles first, so that its results
    // stay out of this report.
    for (const std::string& root : roots) {
        // isModelBusy is not tied to a root, so a busy model means waiting even when the project
        // itself is not compiling.
        if (!operations_->isModelBusy() && !operations_->isCompiling(root)) continue;
        // The result is not examined, so the work goes ahead even if this wait times out. The wait
        // after submission gets the full timeoutSeconds again: with 60, a request can take about
        // 120 seconds.
        Task<bool> settling = monitor_->waitUntilQuiet(root, 1, timeoutSeconds);
        co_await settling;
        break;
    }
    // Files found before the wait may have left the model during it.
    std::set<LPFile*> chosen;
    // Looks each path up afresh, since pointers from before the wait may no longer be valid. Paths
    // that have gone are dropped quietly, and only when none is left does the request fail.
    for (const std::string& path : requestedPaths)
        if (LPFile* file = ModelLookups::file(path, model_.contexts().mainContext())) chosen.insert(file);
    if (chosen.empty()) throw AgentVerbError::nothingNamed();

    // The position of this line matters: read before the settling wait, the cursor would let the
    // earlier build's entries into the report; read after submit, it could miss results logged at
    // once.
    const std::uint64_t before = ring_->newestCursor();
    if (!submit(chosen)) throw AgentUnavailableError(notAvailable("This command", "the build pipeline"));
    // Without waiting, the report holds only what has been logged by now. Its last argument says
    // that a wait ran out, so it is false here.
    if (!wait) co_return AgentWorkReportBuilder::report(*ring_, before, std::move(requestedPaths), false);
    std::optional<std::string> project =
        roots.size() == 1 ? std::optional<std::string>(*roots.begin()) : std::nullopt;
    Task<bool> waiting = monitor_->waitUntilQuiet(project, settleMilliseconds, timeoutSeconds);
    const bool quiet = co_await waiting;
    co_return AgentWorkReportBuilder::report(*ring_, before, std::move(requestedPaths), !quiet);
}

// Problems with the request itself, such as an unknown project, missing package names or no npm
// folder, are raised before the check for missing services, so they are reported even when npm
// could not run.
Task<AgentWorkReport> AgentVerbsBroker::performPackageAction(AgentPackageRequest request) {
    const std::string normalized = AgentPath::normalized(request.path);
    LPProject* project =
        ModelLookups::projectContaining(normalized, false, model_.contexts().mainContext()).project;
    if (!project) throw AgentCommandError::noProjectAtPath(normalized);
    std::vector<std::string> names;
    for (const std::string& name : request.packages)
        if (std::string t = trimmed(name); !t.empty()) names.push_back(std::move(t));
    if (request.action == AgentPackageAction::uninstall && names.empty())
        throw AgentVerbError::packagesRequired();
    // The action is converted by number, so AgentPackageAction and PackageActionType must keep
    // matching values. No names are passed as nullopt, not as an empty list.
    std::optional<PackageAction> action = PackageAction::forProject(
        static_cast<PackageActionType>(static_cast<int>(request.action)),
        names.empty() ? std::nullopt : std::optional<std::vector<std::string>>(names), project);
    if (!action) throw AgentVerbError::npmDirectoryUnknown();
    // npm updates the packages an update names, and every package when it
    // names none.
    if (action->actionType == PackageActionType::update && !names.empty()) {
        std::vector<PackageUpdateInfo> updates;
        updates.reserve(names.size());
        for (const std::string& name : names) updates.push_back(PackageUpdateInfo{.name = name});
        action->updateInfoEndpoints = std::move(updates);
    }
    // What the request says applies to this run only.
    auto bits = [](const std::vector<AgentDependencyList>& lists) {
        PackageDependencyList set;
        for (AgentDependencyList list : lists) set.insert(std::int64_t{1} << static_cast<int>(list));
        return set;
    };
    // For these four options, one missing from the request leaves what forProject chose.
    if (request.install) action->dependenciesToInstall = bits(*request.install);
    if (request.saveTo) action->dependencyListsToUpdate = bits(*request.saveTo);
    if (request.exactVersions) action->saveExactVersionsInLists = *request.exactVersions;
    if (request.updatePackageLock) action->npmUpdatePackageLockFile = *request.updatePackageLock;
    action->raiseSemVerLimitsForBreakingUpdates = request.raiseVersionLimits;
    // Scripts are approved only when the request says so; leaving the option out counts as no.
    action->approveScripts = request.runScripts.value_or(false);
    if (!operations_ || !ring_ || !monitor_)
        throw AgentUnavailableError(notAvailable("Running npm", "the package manager"));
    // Read before the action starts, so that its first log entries fall inside the report.
    const std::uint64_t before = ring_->newestCursor();
    if (!operations_->performPackageAction(*action, project))
        throw AgentUnavailableError(notAvailable("Running npm", "the package manager"));
    // The report is given package names here, where run gives it file paths.
    if (!request.wait) co_return AgentWorkReportBuilder::report(*ring_, before, names, false);
    // Waits without naming a project and with a fixed settle time of 400 milliseconds. A timeout
    // does not throw; it only marks the report.
    auto waiting = monitor_->waitUntilQuiet(std::nullopt, 400, request.timeoutSeconds);
    const bool quiet = co_await waiting;
    co_return AgentWorkReportBuilder::report(*ring_, before, names, !quiet);
}

// With a path, the project holding it is selected for preview first; without one, the current
// selection is left alone.
AgentPreviewOutcome AgentVerbsBroker::preview(const AgentPreviewRequest& request) {
    if (request.path) {
        const std::string normalized = AgentPath::normalized(*request.path);
        LPProject* project =
            ModelLookups::projectContaining(normalized, false, model_.contexts().mainContext()).project;
        if (!project) throw AgentCommandError::noProjectAtPath(normalized);
        // Guarded because the null check comes later. That order lets a wrong path be reported as
        // such even when there is nothing to preview with.
        if (operations_) operations_->selectProjectToPreview(project);
    }
    if (!operations_) throw AgentVerbError::serverNotRunning();
    // The wire's address kinds are in the order of the preview's address
    // types, the user's default first.
    const int addressType = static_cast<int>(request.address);
    // The address is fetched before the browser is asked to open, so without one nothing opens. A
    // project selected above stays selected even then.
    std::optional<std::string> url = operations_->previewURL(addressType, request.relativePath);
    if (!url) throw AgentVerbError::serverNotRunning();
    operations_->previewInBrowser(request.browserBundleID, addressType, request.relativePath);
    return AgentPreviewOutcome{*url};
}

}  // namespace pelorin
