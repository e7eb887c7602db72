#pragma once
// What running a file's chain needs of the task group the file belongs to:
// whether the group is stopping, where to show which step runs, and the
// compiler's group whose files the steps work on. The compiler's task groups
// implement it; tests use small stand-ins. Main thread only.
#include <string>

namespace pelorin {

class BuildTaskGroup;

class PipelineTaskGroup {
public:
    virtual ~PipelineTaskGroup() = default;

    // True once the group is to stop: chains stop before their next step.
    virtual bool abortProcessing() const = 0;
    virtual void setAbortProcessing(bool abort) = 0;

    // Appended to each step's activity text (for example " (3 of 12)").
    virtual std::string progressSuffix() const = 0;
    // Shows the text in the activity item of the group's build when it
    // belongs to one, else in the group's own.
    virtual void setActivityMessage(const std::string& message) = 0;

    // The compiler's group that holds the files of the model this group's
    // steps work on; null for a group that holds none (steps then find no
    // file and refuse).
    virtual BuildTaskGroup* buildTaskGroup() { return nullptr; }
};

}  // namespace pelorin
