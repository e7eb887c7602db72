#pragma once
// One whole-project build: an identifier, the project, one activity entry
// for the whole build, and the ordered task groups that run strictly one
// after another: optionally the cleaning of the build folder, then the
// project's build steps in order, with the project's remaining stylesheets
// and scripts (and unindexed folders) and then its other files where the
// "process remaining items" step stands. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/BuildTaskGroup.h"
#include "shared/SpinnerItem.h"

namespace pelorin {

class LPProject;

class Build : public TaskGroupParentBuild,
              public SpinnerItemListener,
              public std::enable_shared_from_this<Build> {
public:
    // `cleaning` absent: the project's own clean-build setting decides.
    // A project that does not use its build folder is never cleaned.
    static std::shared_ptr<Build> make(LPProject* project, std::optional<bool> cleaning);
    ~Build() override;
    Build(const Build&) = delete;
    Build& operator=(const Build&) = delete;

    const std::string& identifier() const { return identifier_; }
    LPProject* associatedProject() const { return associatedProject_; }
    const std::vector<std::shared_ptr<BuildTaskGroup>>& taskGroups() const { return taskGroups_; }
    std::size_t indexOfNextTaskGroupToProcess() const { return indexOfNextTaskGroupToProcess_; }
    // Cancelled by the user: no further group starts and the build ends as
    // aborted.
    bool wasCancelled() const override { return cancelled_; }

    // TaskGroupParentBuild
    std::shared_ptr<SpinnerItem> spinnerItem() const override { return spinnerItem_; }
    std::int64_t numberOfItemsTotal() const override { return numberOfItemsTotal_; }
    std::int64_t numberOfItemsCompleted() const override { return numberOfItemsCompleted_; }
    void setNumberOfItemsCompleted(std::int64_t completed) override;
    double progressPercentage() const override { return progressPercentage_; }
    // Also true once the build was cancelled, so that its end is an abort.
    bool abortBuildOnFirstError() const override { return abortBuildOnFirstError_ || cancelled_; }
    std::shared_ptr<BuildTaskGroup> nextTaskGroupToProcess() override;

    // SpinnerItemListener: the build's own entry stops every group of the
    // build, run or not yet run.
    void cancelRequestedForSpinnerItem(SpinnerItem& item) override;
    // Its project is leaving the model: the build is cancelled and it and
    // its groups let go of the project, whose name it keeps for its log.
    void forgetProject();
    const std::optional<std::string>& nameOfForgottenProject() const { return nameOfForgottenProject_; }

    struct PrivateTag {};
    Build(PrivateTag, LPProject* project);

  private:
    void makeTaskGroups();
    void append(const std::shared_ptr<BuildTaskGroup>& group, std::optional<std::size_t> at = std::nullopt);

    std::string identifier_;
    LPProject* associatedProject_ = nullptr;
    std::optional<std::string> nameOfForgottenProject_;
    std::shared_ptr<SpinnerItem> spinnerItem_;
    std::vector<std::shared_ptr<BuildTaskGroup>> taskGroups_;
    bool abortBuildOnFirstError_ = false;
    bool cleanBuild_ = false;
    bool cancelled_ = false;
    std::size_t indexOfNextTaskGroupToProcess_ = 0;
    std::int64_t numberOfItemsTotal_ = 0;
    std::int64_t numberOfItemsCompleted_ = 0;
    double progressPercentage_ = 0;
};

}  // namespace pelorin
