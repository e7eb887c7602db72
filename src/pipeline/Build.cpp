/*
 * Turns a project's build steps and remaining items into an ordered list of task groups, which a
 * caller then draws one at a time. The groups are laid out once, when the build is made: cleaning
 * comes first, then the steps in their order, with the items no step names inserted at their own
 * place. Cancelling, or forgetting the project, raises the abort flag on all groups and does not
 * remove them from the list.
 */
#include "pipeline/Build.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "model/ProjectSettingValues.h"
#include "platform/AsciiCase.h"
#include "platform/Uuid.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

// Compares the paths without regard to ASCII case, so /Site/JS and /site/js count as the same
// place. An item lacking either path is not its own output.
bool isItsOwnOutput(const LPFilesystemItem& item) {
    const std::optional<std::string> input = item.inputFullPath();
    const std::optional<std::string> output = item.outputFullPath();
    return input && output && equalsIgnoringASCIICase(*input, *output);
}

}  // namespace

// `cleaning` overrides the project's setting when given, but even true has no effect without an
// active build folder. A null project gives a build without groups.
std::shared_ptr<Build> Build::make(LPProject* project, std::optional<bool> cleaning) {
    auto build = std::make_shared<Build>(PrivateTag{}, project);
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    build->abortBuildOnFirstError_ = settings && ProjectSettingValues::abortBuildOnError(*settings);
    // Only the build folder in use is ever emptied: without one the outputs
    // lie among the sources, and whatever is in a folder of that name is the
    // user's.
    const bool wantsCleaning = cleaning ? *cleaning : settings && ProjectSettingValues::cleanBuild(*settings);
    build->cleanBuild_ = wantsCleaning && settings && settings->buildFolderActive().value_or(false);
    build->spinnerItem_->setListener(std::weak_ptr<SpinnerItemListener>(build));
    // Runs after construction because append() needs shared_from_this(), and after cleanBuild_ is
    // set because the layout depends on it.
    build->makeTaskGroups();
    return build;
}

Build::Build(PrivateTag, LPProject* project)
    : identifier_(makeUuidString()), associatedProject_(project), spinnerItem_(SpinnerItem::make()) {
    spinnerItem_->setCanCancel(true);
    spinnerItem_->setMessage("Building Project...");
}

Build::~Build() {
    // A group handed out earlier may be held elsewhere and outlive the build, so its link back is
    // cleared.
    for (const auto& group : taskGroups_) group->setParentBuild({});
}

void Build::append(const std::shared_ptr<BuildTaskGroup>& group, std::optional<std::size_t> at) {
    if (!group) return;
    // Refreshing is switched off for each group as it is added; makeTaskGroups() turns it on again
    // for the group that ends up last.
    group->setSkipBrowserRefresh(true);
    group->setParentBuild(std::weak_ptr<TaskGroupParentBuild>(shared_from_this()));
    numberOfItemsTotal_ += group->numberOfItemsTotal();
    // An index equal to the size, or beyond it, appends.
    if (at && *at < taskGroups_.size())
        taskGroups_.insert(taskGroups_.begin() + static_cast<std::ptrdiff_t>(*at), group);
    else
        taskGroups_.push_back(group);
}

void Build::makeTaskGroups() {
    LPProject* project = associatedProject_;
    if (!project) return;
    taskGroups_.reserve(30);
    std::vector<LPFilesystemItem*> remaining;
    for (LPFilesystemItem* item : project->memberItems()) remaining.push_back(item);
    std::set<LPFilesystemItem*> named;

    std::optional<std::size_t> insertionPoint;
    if (cleanBuild_) append(BuildTaskGroup::makeForProject(BuildTaskGroupType::cleanBuildFolder, project));
    for (LPBuildStep* step : project->buildSteps()) {
        if (!step) continue;
        switch (step->stepType().value_or(-1)) {
            case BuildSteps::runScript:
                append(BuildTaskGroup::makeForBuildStep(step));
                break;
            case BuildSteps::processListedItems: {
                std::vector<LPFilesystemItem*> items;
                for (LPFilesystemItem* item : step->itemsToProcess()) {
                    // An item listed twice is processed only where it is first named. The set also
                    // keeps it out of the remaining items later on.
                    if (item && named.insert(item).second) items.push_back(item);
                }
                if (!items.empty()) append(BuildTaskGroup::make(BuildTaskGroupType::processFiles, items));
                break;
            }
            case BuildSteps::processAllRemaining:
                // The remaining items go here; a second such step moves them
                // to where it stands.
                insertionPoint = taskGroups_.size();
                break;
            default:
                // A step of no known type adds no group and takes no place.
                break;
        }
    }
    // With no step for the remaining items, they go ahead of all the project's steps, but after
    // the cleaning group, which would otherwise delete their fresh outputs.
    if (!insertionPoint) insertionPoint = cleanBuild_ ? std::min<std::size_t>(1, taskGroups_.size()) : 0;

    std::vector<LPFilesystemItem*> first;
    std::vector<LPFilesystemItem*> second;
    for (LPFilesystemItem* item : remaining) {
        // Checked once all steps are read, so an item named by a step after the insertion point is
        // left out too.
        if (!item || item->isDeleted() || named.count(item)) continue;
        if (item->outputActionOr(OutputAction::ignore) == OutputAction::ignore ||
            item->isShadowItem().value_or(false))
            continue;
        if (item->isKindOf(LPFile::entityName())) {
            if (static_cast<LPFile*>(item)->createdByFile()) continue;
            (isFileTypeAPotentialCacheBustDependency(item->fileType().value_or(LPFileTypeNone)) ? first
                                                                                                : second)
                .push_back(item);
        } else if (item->isKindOf(LPFolder::entityName())) {
            // A skipped folder is copied whole; one whose output is itself
            // (no build folder in use) has nothing to copy.
            if (!static_cast<LPFolder*>(item)->shouldIndex().value_or(false) && !isItsOwnOutput(*item))
                first.push_back(item);
        }
    }
    if (!first.empty()) {
        // With groups clean, script A, script B and insertion point 2, this group lands at 2 and
        // the next at 3, which moves script B to 4.
        append(BuildTaskGroup::make(BuildTaskGroupType::processFiles, first), insertionPoint);
        ++*insertionPoint;
    }
    // Added even when no item is left for it, so a build with a project has at least one group.
    std::shared_ptr<BuildTaskGroup> rest =
        second.empty() ? BuildTaskGroup::makeForProject(BuildTaskGroupType::processFiles, project)
                       : BuildTaskGroup::make(BuildTaskGroupType::processFiles, second);
    append(rest, insertionPoint);

    // Only now is the last group known, since the insertions above can shift the others.
    if (!taskGroups_.empty()) taskGroups_.back()->setSkipBrowserRefresh(false);
    if (numberOfItemsTotal_ >= 2) spinnerItem_->setIsDeterminate(true);
}

// With 3 of 4 items completed the percentage is 75. A total of 0 leaves it as it was, avoiding a
// division by zero.
void Build::setNumberOfItemsCompleted(std::int64_t completed) {
    numberOfItemsCompleted_ = completed;
    if (numberOfItemsTotal_ > 0)
        progressPercentage_ =
            static_cast<double>(completed) / static_cast<double>(numberOfItemsTotal_) * 100.0;
}

// Each call moves on by one and a group is not handed out twice; null means that none are left.
std::shared_ptr<BuildTaskGroup> Build::nextTaskGroupToProcess() {
    if (indexOfNextTaskGroupToProcess_ >= taskGroups_.size()) return nullptr;
    return taskGroups_[indexOfNextTaskGroupToProcess_++];
}

void Build::forgetProject() {
    // The name must be read before the pointer is cleared. Cancelling comes before the groups
    // forget the project, so they are already told to stop by then.
    if (associatedProject_) nameOfForgottenProject_ = associatedProject_->displayValue();
    associatedProject_ = nullptr;
    cancelRequestedForSpinnerItem(*spinnerItem_);
    for (const auto& group : taskGroups_) group->forgetProject();
}

void Build::cancelRequestedForSpinnerItem(SpinnerItem& item) {
    // Requests for another spinner item are ignored. For its own, the build cannot be cancelled a
    // second time through the item, and the groups not yet drawn get the abort flag as well.
    if (&item != spinnerItem_.get()) return;
    spinnerItem_->setCanCancel(false);
    cancelled_ = true;
    for (const auto& group : taskGroups_) group->setAbortProcessing(true);
}

}  // namespace pelorin
