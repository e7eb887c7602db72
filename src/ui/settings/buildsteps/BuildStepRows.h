#pragma once
// The rules of the Build Steps editor's list, apart from its widgets: the
// project's steps in build order, each row's height, moving a dragged step
// to a drop row, and which steps can be added and deleted. Main thread.
#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

class LPBuildStep;
class ModelController;
class LPProject;

class BuildStepRows {
public:
    // Heights, in points.
    static constexpr int addStepRowHeight = 50;
    static constexpr int collapsedHeight = 40;
    static constexpr int processItemsBaseHeight = 84;
    static constexpr int processItemsEntryHeight = 24;
    static constexpr int processRemainingExpandedHeight = 112;
    static constexpr int scriptMinimumTextHeight = 80;
    static constexpr int scriptChromeHeight = 95;

    // The project's steps in its order (none without a project).
    static std::vector<LPBuildStep*> steps(const LPProject* project);

    // A step row's height; `scriptTextHeight` measures a script's text
    // (used for an expanded run-script step only). Unknown types and a
    // step without a type are 50 points high, like the add-step row.
    static int height(const LPBuildStep* step, int (*scriptTextHeight)(const std::string& script));

    // Moves the step with the identifier so that it lands above drop row
    // `dropRow` (a row of the list, the add-step row being the last),
    // and gives the project its steps in the new order. False, changing
    // nothing, when no step of the project has the identifier.
    static bool moveStep(LPProject& project, const std::string& uuid, int dropRow);

    // Only process-items (0) and run-script (2) steps can be added.
    static bool canAdd(std::int64_t type);
    // The step the model made the project's default cannot be deleted.
    static bool canDelete(const LPBuildStep* step);
    // Asks the model controller for a new step of the type at the end of
    // the list, where the add-step row asked for it, and opens it; null for
    // a type that cannot be added or while the controller is busy.
    static LPBuildStep* addStep(ModelController& controller, std::int64_t type, LPProject* project);
    // Deletes the step unless it cannot be deleted or the controller is
    // busy; true when it was deleted.
    static bool deleteStep(ModelController& controller, LPBuildStep* step);
};

}  // namespace pelorin
