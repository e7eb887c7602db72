/*
 * Carries project items from waiting, through in flight, to done, and keeps the counters in step
 * with those moves. The factories settle the project, its build environment and the tools' launch
 * environment, and groups made from items are also sorted into a process queue and a copy list.
 * Afterwards nextFileToProcess() and finishedProcessingFile() move one file at a time, while
 * copies move as a whole batch; both add to the parent build's count as well as the group's. Items
 * are held as raw pointers the model may free, so isLive() has to pass before one is read again.
 * noteFinished() comes last and wakes the coroutines waiting for the group.
 */
#include "pipeline/BuildTaskGroup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "log/LogNode.h"
#include "log/StandardResult.h"
#include "model/ApprovalKeys.h"
#include "model/Entities.h"
#include "model/EnvironmentVariableApproval.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/LeftoverSourceMap.h"
#include "pipeline/PipelineRuns.h"
#include "pipeline/ProjectToolRules.h"
#include "pipeline/TaskGroupSummary.h"
#include "platform/MainLoop.h"
#include "platform/PathContainment.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"
#include "shared/SpinnerItem.h"

// POSIX leaves it to the program to declare this null-terminated array of "NAME=value" strings.
extern char** environ;

namespace pelorin {

namespace {

// Falls back to 0 without a project or settings, and to production when the settings hold no
// choice.
int buildEnvironmentOf(LPProject* project) {
    if (!project) return 0;
    LPProjectSettings* settings = project->settings();
    if (!settings) return 0;
    return settings->buildEnvironmentOr(LPBuildEnvironmentProduction);
}

}  // namespace

// Splits each entry at its first '=', so "A=b=c" gives the name "A" and the value "b=c". Entries
// without '=' or with nothing before it are skipped. If a name occurs twice, emplace keeps the
// first.
LaunchEnvironmentSources LaunchEnvironmentSources::current() {
    LaunchEnvironmentSources sources;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        sources.processEnvironment.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    sources.enginesFolder = BundledTools::enginesFolder();
    return sources;
}

BuildTaskGroup::BuildTaskGroup(PrivateTag, BuildTaskGroupType type)
    : groupType_(type), ownSpinnerItem_(SpinnerItem::make()) {
    // A syntax check starts with the browser refresh off; setSkipBrowserRefresh() can still change
    // that.
    skipBrowserRefresh_ = type == BuildTaskGroupType::checkSyntax;
}

BuildTaskGroup::~BuildTaskGroup() = default;

std::shared_ptr<BuildTaskGroup> BuildTaskGroup::make(BuildTaskGroupType type,
                                                     const std::vector<LPFilesystemItem*>& itemsToProcess) {
    return make(type, itemsToProcess, LaunchEnvironmentSources::current());
}

std::shared_ptr<BuildTaskGroup> BuildTaskGroup::make(BuildTaskGroupType type,
                                                     const std::vector<LPFilesystemItem*>& itemsToProcess,
                                                     const LaunchEnvironmentSources& sources) {
    // The first item that has a project decides for the whole group. Items of other projects are
    // dropped later, in addItemsToProcess().
    LPProject* project = nullptr;
    for (LPFilesystemItem* item : itemsToProcess) {
        if (item && item->parentProject()) {
            project = item->parentProject();
            break;
        }
    }
    if (!project) return nullptr;
    auto group = std::make_shared<BuildTaskGroup>(PrivateTag{}, type);
    // Must be set before addItemsToProcess(), which compares every item's project with it.
    group->associatedProject_ = project;
    group->filesInProcessing_.reserve(100);
    group->addItemsToProcess(itemsToProcess);
    group->takeProject(project, sources);
    return group;
}

std::shared_ptr<BuildTaskGroup> BuildTaskGroup::makeForBuildStep(LPBuildStep* step) {
    return makeForBuildStep(step, LaunchEnvironmentSources::current());
}

// Does not go through takeProject(), so the hook list stays empty, and no item is added, so the
// totals stay 0.
std::shared_ptr<BuildTaskGroup> BuildTaskGroup::makeForBuildStep(LPBuildStep* step,
                                                                 const LaunchEnvironmentSources& sources) {
    if (!step || !step->parentProject()) return nullptr;
    auto group = std::make_shared<BuildTaskGroup>(PrivateTag{}, BuildTaskGroupType::runBuildStep);
    group->associatedBuildStep_ = step;
    group->browserRefreshCanUseInjection_ = false;
    group->buildEnvironment_ = buildEnvironmentOf(step->parentProject());
    group->associatedProject_ = step->parentProject();
    group->launchEnvironment_ = constructLaunchEnvironment(sources, step->parentProject());
    return group;
}

std::shared_ptr<BuildTaskGroup> BuildTaskGroup::makeForProject(BuildTaskGroupType type, LPProject* project) {
    return makeForProject(type, project, LaunchEnvironmentSources::current());
}

std::shared_ptr<BuildTaskGroup> BuildTaskGroup::makeForProject(BuildTaskGroupType type, LPProject* project,
                                                               const LaunchEnvironmentSources& sources) {
    if (!project) return nullptr;
    auto group = std::make_shared<BuildTaskGroup>(PrivateTag{}, type);
    group->browserRefreshCanUseInjection_ = false;
    group->associatedProject_ = project;
    group->buildEnvironment_ = buildEnvironmentOf(project);
    group->launchEnvironment_ = constructLaunchEnvironment(sources, project);
    return group;
}

// Item groups only: the project's hooks are sorted here, besides the settings the other factories
// also read.
void BuildTaskGroup::takeProject(LPProject* project, const LaunchEnvironmentSources& sources) {
    buildEnvironment_ = buildEnvironmentOf(project);
    std::vector<std::pair<std::int64_t, LPHook*>> hooks;
    for (LPHook* hook : project->hooks()) hooks.emplace_back(hook->runOrder().value_or(0), hook);
    // Compares the run order alone and is stable, so hooks with equal orders keep the project's
    // sequence. A missing order counts as 0: orders 2, none, 1, none come out as none, none, 1, 2.
    std::stable_sort(hooks.begin(), hooks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sortedProjectHooks_.clear();
    for (auto& [order, hook] : hooks) sortedProjectHooks_.push_back(hook);
    launchEnvironment_ = constructLaunchEnvironment(sources, project);
}

void BuildTaskGroup::addItemsToProcess(const std::vector<LPFilesystemItem*>& items) {
    associatedResultNodes_.reserve(associatedResultNodes_.size() + items.size());
    for (LPFilesystemItem* item : items) {
        if (!item || item->parentProject() != associatedProject_) continue;
        // Context and identifier are noted while the item is certainly alive, because isLive()
        // later needs them without reading the item. A failed insertion means the item is already
        // in the group, at whatever stage.
        if (!knownItems_.emplace(item, Identity{item->context(), item->objectID()}).second) continue;
        sortItem(item);
    }
    // Recounted from the five lists instead of added up, so items that sortItem() put in no list
    // are not counted. The percentage is left as it was until the next completion.
    numberOfItemsTotal_ =
        static_cast<std::int64_t>(filesToProcess_.size() + filesInProcessing_.size() + itemsToCopy_.size() +
                                  itemsInCopying_.size() + itemsDoneProcessing_.size());
    itemsDoneProcessing_.reserve(static_cast<std::size_t>(numberOfItemsTotal_));
    updateDeterminate();
}

// Copying is chosen by the output action; other items are processed only if they are files. A file
// set to ignore is therefore still processed, and cleanupPartialOutputFiles() removes its output.
// A non-file that is not copied enters neither list, yet its output path and type still count
// below.
void BuildTaskGroup::sortItem(LPFilesystemItem* item) {
    if (auto output = item->outputFullPath()) associatedOutputPaths_.insert(*output);
    if (item->outputActionOr(OutputAction::process) == OutputAction::copy) {
        itemsToCopy_.push_back(item);
    } else if (auto* file = dynamic_cast<LPFile*>(item)) {
        filesToProcess_.push_back(file);
        if (auto input = file->inputFullPath()) {
            // With two files on one input path, the later one takes this entry. The reverse map
            // keeps each file's path, so that it can be looked up after the file object is gone.
            liveFilesByInputPath_[*input] = file;
            inputPathOfLiveFile_[file] = *input;
        }
    }
    const auto type = item->fileType();
    // Injection stays possible only while every item added is a stylesheet; one item of another or
    // unknown type turns it off.
    if (!type || !isFileTypeAStylesheet(*type)) browserRefreshCanUseInjection_ = false;
}

void BuildTaskGroup::updateDeterminate() {
    if (numberOfItemsTotal_ > 1) ownSpinnerItem_->setIsDeterminate(true);
}

// The parent is held weakly, so once the build is gone, or if it has no entry, the group's own
// item is used.
std::shared_ptr<SpinnerItem> BuildTaskGroup::spinnerItem() const {
    if (auto build = parentBuild()) {
        if (auto item = build->spinnerItem()) return item;
    }
    return ownSpinnerItem_;
}

void BuildTaskGroup::setActivityMessage(const std::string& message) { spinnerItem()->setMessage(message); }

void BuildTaskGroup::appendResultNode(std::shared_ptr<LogNode> node) {
    if (node) associatedResultNodes_.push_back(std::move(node));
}

bool BuildTaskGroup::removeResultNode(const LogNode* node) {
    auto it = std::find_if(associatedResultNodes_.begin(), associatedResultNodes_.end(),
                           [node](const auto& n) { return n.get() == node; });
    if (it == associatedResultNodes_.end()) return false;
    associatedResultNodes_.erase(it);
    return true;
}

LPFile* BuildTaskGroup::liveFileForInputPath(const std::string& path) const {
    auto it = liveFilesByInputPath_.find(path);
    return it == liveFilesByInputPath_.end() ? nullptr : it->second;
}

void BuildTaskGroup::forgetProject() {
    associatedProject_ = nullptr;
    associatedBuildStep_ = nullptr;
    sortedProjectHooks_.clear();
    // Also makes noteFinished() record the end as aborted.
    abortProcessing_ = true;
}

// Compares addresses only and reads nothing from the item. Entries are never taken out, so
// finished items are still found.
bool BuildTaskGroup::holdsItem(const LPFilesystemItem* item) const { return item && knownItems_.count(item) > 0; }

// Looks the address up first, then asks the recorded context for the recorded identifier. A new
// object that happens to reuse a freed item's address under another identifier is thus not taken
// for the old one. The context itself is dereferenced, so it must still exist.
bool BuildTaskGroup::isLive(const LPFilesystemItem* item) const {
    if (!item) return false;
    auto it = knownItems_.find(item);
    if (it == knownItems_.end()) return false;
    const Identity& identity = it->second;
    // Only a pointer the context still holds under the same identifier is
    // dereferenced.
    if (!identity.context || identity.context->objectWithID(identity.id) != item) return false;
    return !item->isDeleted();
}

// Null means either that the queue is empty or that its front file has to wait; hasFilesToStart()
// tells the two apart. With leading files A and B before C, calls return A, then B, then null
// until both have finished, then C.
LPFile* BuildTaskGroup::nextFileToProcess() {
    while (!filesToProcess_.empty()) {
        LPFile* file = filesToProcess_.front();
        // Only the front of the queue is looked at, so a leading file queued behind a waiting
        // follower waits too. That is why leading files must come first.
        if (!leadingFiles_.count(file) &&
            (followersHeld() ||
             std::any_of(filesInProcessing_.begin(), filesInProcessing_.end(),
                         [&](LPFile* running) { return leadingFiles_.count(running) != 0; })))
            return nullptr;
        filesToProcess_.pop_front();
        // Entered before the liveness check, so that finishedProcessingFile() can treat a deleted
        // file like one that ran and take it out again.
        filesInProcessing_.insert(file);
        if (isLive(file)) return file;
        finishedProcessingFile(file);
    }
    return nullptr;
}

// Uses the file only as a lookup key, since it may already be freed. Null still counts as one
// completed item but changes no list.
void BuildTaskGroup::finishedProcessingFile(LPFile* file) {
    setNumberOfItemsCompleted(numberOfItemsCompleted_ + 1);
    if (auto build = parentBuild()) build->setNumberOfItemsCompleted(build->numberOfItemsCompleted() + 1);
    if (!file) return;
    itemsDoneProcessing_.insert(file);
    filesInProcessing_.erase(file);
    if (auto path = inputPathOfLiveFile_.find(file); path != inputPathOfLiveFile_.end()) {
        auto it = liveFilesByInputPath_.find(path->second);
        // The entry may belong to another file with the same input path, which must stay findable
        // until it ends itself.
        if (it != liveFilesByInputPath_.end() && it->second == file) liveFilesByInputPath_.erase(it);
        inputPathOfLiveFile_.erase(path);
    }
}

// When `file` is given, `folder` is ignored. Folder matching uses the input paths recorded when
// the files were added, so files without one never match. Files already in processing are not
// touched.
std::vector<LPFile*> BuildTaskGroup::withdrawFilesToStart(const LPFile* file, const std::string& folder) {
    std::vector<LPFile*> withdrawn;
    const auto leaves = [&](LPFile* waiting) {
        if (file) return waiting == file;
        auto path = inputPathOfLiveFile_.find(waiting);
        return path != inputPathOfLiveFile_.end() && liesBelow(path->second, folder);
    };
    for (auto it = filesToProcess_.begin(); it != filesToProcess_.end();) {
        if (!leaves(*it)) {
            ++it;
            continue;
        }
        withdrawn.push_back(*it);
        // Erasing from a deque invalidates its iterators, so the loop goes on from the one
        // returned.
        it = filesToProcess_.erase(it);
    }
    for (LPFile* left : withdrawn) finishedProcessingFile(left);
    return withdrawn;
}

void BuildTaskGroup::startedCopyingAllItems() {
    // Appended, not assigned, so items of an earlier batch still being copied are kept.
    itemsInCopying_.insert(itemsInCopying_.end(), itemsToCopy_.begin(), itemsToCopy_.end());
    itemsToCopy_.clear();
}

// Completes the batch in one step, including items whose copy was skipped because the model had
// deleted them. The count is taken before the list is cleared.
void BuildTaskGroup::finishedCopyingAllItems() {
    const auto count = static_cast<std::int64_t>(itemsInCopying_.size());
    setNumberOfItemsCompleted(numberOfItemsCompleted_ + count);
    if (auto build = parentBuild()) build->setNumberOfItemsCompleted(build->numberOfItemsCompleted() + count);
    itemsDoneProcessing_.insert(itemsInCopying_.begin(), itemsInCopying_.end());
    itemsInCopying_.clear();
}

// For a staged output this gives the staged place, not the final one, because that is where the
// steps must write.
std::optional<std::string> BuildTaskGroup::outputPathFor(const LPFilesystemItem& item) const {
    if (const auto input = item.inputFullPath()) {
        if (const auto planned = plannedOutputPaths_.find(*input); planned != plannedOutputPaths_.end())
            return planned->second;
    }
    return item.outputFullPath();
}

void BuildTaskGroup::addAssociatedOutputPath(const std::string& path) {
    const std::string final = finalPathOf(path);
    // The observer hears of a path once, when it is new to the set; repeated reports of the same
    // output stay silent.
    if (associatedOutputPaths_.insert(final).second && outputPathObserver_) outputPathObserver_(final);
}

void BuildTaskGroup::setPlannedOutputPath(const std::string& inputPath, const std::string& outputPath) {
    plannedOutputPaths_[inputPath] = outputPath;
    addAssociatedOutputPath(outputPath);
}

void BuildTaskGroup::setPlannedOutputPath(const std::string& inputPath, const std::string& outputPath,
                                          const std::string& stagedPath) {
    plannedOutputPaths_[inputPath] = stagedPath;
    // Needed before the steps report what they write, so that addAssociatedOutputPath() can
    // translate staged paths into final ones.
    outputPathsByStagedPath_[stagedPath] = outputPath;
    addAssociatedOutputPath(outputPath);
}

// Matches by plain text prefix, with no separator needed, so files named after the output are
// covered: with "/tmp/s/a.css" staged for "/site/a.css", "/tmp/s/a.css.map" becomes
// "/site/a.css.map". The first match in the map's sorted order wins.
std::string BuildTaskGroup::finalPathOf(const std::string& path) const {
    for (const auto& [staged, output] : outputPathsByStagedPath_)
        if (path.starts_with(staged)) return output + path.substr(staged.size());
    return path;
}

void BuildTaskGroup::cleanupPartialOutputFiles() {
    for (LPFilesystemItem* item : itemsDoneProcessing_) {
        // The liveness check has to stand first, as the output action is read from the item
        // itself.
        if (!isLive(item) || item->outputActionOr(OutputAction::process) != OutputAction::ignore) continue;
        // Only what this group's own steps were told to write: a stored
        // output path nothing here wrote may be anybody's file.
        const auto input = item->inputFullPath();
        const auto planned = input ? plannedOutputPaths_.find(*input) : plannedOutputPaths_.end();
        if (planned == plannedOutputPaths_.end()) continue;
        const std::optional<std::string> output = planned->second;
        LeftoverSourceMap::removeMapOf(*output);
        std::error_code ec;
        // The overload with an error code does not throw when the file is missing or cannot be
        // removed, so the loop reaches the remaining items.
        std::filesystem::remove(*output, ec);
    }
}

// With 3 of 8 items completed the percentage becomes 37.5. A total of 0 would divide by zero, so
// the old percentage is kept then.
void BuildTaskGroup::setNumberOfItemsCompleted(std::int64_t completed) {
    numberOfItemsCompleted_ = completed;
    if (numberOfItemsTotal_ > 0)
        progressPercentage_ =
            static_cast<double>(completed) / static_cast<double>(numberOfItemsTotal_) * 100.0;
}

// Both figures come from the same source, the build or the group, so they always belong together.
std::string BuildTaskGroup::progressSuffix() const {
    std::int64_t total = numberOfItemsTotal_;
    std::int64_t completed = numberOfItemsCompleted_;
    if (auto build = parentBuild()) {
        total = build->numberOfItemsTotal();
        completed = build->numberOfItemsCompleted();
    }
    if (total < 2) return {};
    return "   |   " + std::to_string(completed) + " of " + std::to_string(total) + " items complete";
}

std::string BuildTaskGroup::messageWithProgress(const std::string& prefix) const {
    return prefix + progressSuffix();
}

void BuildTaskGroup::coalesceResultsForUserNotification() { TaskGroupSummary::coalesce(*this); }

// Reached only while the group is unfinished. The awaiter lies in the suspended coroutine's frame,
// and its shared pointer keeps the group alive until the handler resumes it.
void BuildTaskGroup::FinishedAwaiter::await_suspend(std::coroutine_handle<> handle) {
    group->finishHandlers_.push_back([handle](BuildTaskGroup&) { handle.resume(); });
}

void BuildTaskGroup::noteFinished() {
    if (hasFinished()) return;
    // Set before the handlers are posted, so anyone who awaits from here on continues at once and
    // is not added to a list that nobody will run again.
    end_ = abortProcessing_ ? TaskGroupEnd::aborted : TaskGroupEnd::completed;
    auto handlers = std::move(finishHandlers_);
    finishHandlers_.clear();
    if (handlers.empty()) return;
    // The posted task owns the group and the handlers, so the group outlives the call even if the
    // caller drops its last reference. Posting also keeps waiting coroutines from resuming inside
    // noteFinished().
    auto self = shared_from_this();
    MainLoop::post([self, handlers = std::move(handlers)] {
        for (const auto& handler : handlers) handler(*self);
    });
}

// Splits at the first ":::", three characters long, so "A:::b:::c" gives "A" and "b:::c", and
// "A:::" gives "A" with an empty value.
std::vector<std::pair<std::string, std::string>> BuildTaskGroup::environmentEntries(
    const std::vector<std::string>& rawEntries) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& raw : rawEntries) {
        const std::size_t separator = raw.find(":::");
        if (separator == std::string::npos || separator == 0) continue;
        entries.emplace_back(raw.substr(0, separator), raw.substr(separator + 3));
    }
    return entries;
}

// Works in order: base environment with the project's approved variables, then the package lookup
// limits, then the project's tool rules. The last two run on the merged result, so they also see
// what the project set. Without a project, no variables are added and the tool rules are left out.
BuildTaskGroup::Environment BuildTaskGroup::constructLaunchEnvironment(
    const LaunchEnvironmentSources& sources, LPProject* project) {
    std::vector<std::pair<std::string, std::string>> variables;
    // The project's own variables only once approved here: a configuration
    // file from elsewhere must not load code into the tools it starts.
    if (project)
        variables = environmentEntries(EnvironmentVariableApproval::entriesInEffect(*project, ApprovalKeys::inEffect()));
    Environment environment =
        BundledTools::launchEnvironment(sources.enginesFolder, sources.processEnvironment, variables);
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const std::optional<std::string> root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    BundledTools::keepPackageLookupsToTrustedFolders(environment, sources.enginesFolder, root.value_or(""));
    // The tool rules are worked out from the root folder's path, so a project without one gets
    // none.
    if (root)
        ProjectToolRules::give(environment,
                               ProjectToolRules::of(sources.enginesFolder, *root,
                                                    ImportGraphWalks::activeFrameworkPaths(project),
                                                    PipelineRuns::scratchFolderRoot()));
    return environment;
}

}  // namespace pelorin
