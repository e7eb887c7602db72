/*
 * Decides which build steps are listed and how high their rows are, and carries out moves,
 * additions and deletions on the model without touching a widget. The filtered list from steps is
 * what drop rows are counted in, so moveStep works on that same list. Adding and deleting go
 * through the controller's edits, while a move rewrites the project's relation directly.
 */
#include "ui/settings/buildsteps/BuildStepRows.h"

#include <algorithm>

#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "model/ModelController.h"
#include "model/ProjectEdits.h"

namespace pelorin {

namespace {
const std::string kOneLine(1, ' ');
}  // namespace

std::vector<LPBuildStep*> BuildStepRows::steps(const LPProject* project) {
    std::vector<LPBuildStep*> out;
    if (!project) return out;
    for (LPBuildStep* step : project->buildSteps())
        if (step && !step->isDeleted()) out.push_back(step);
    return out;
}

// A collapsed step gets the collapsed height even when its type is unknown; only a missing type is
// tested before that. Expanded, three listed items give 84 + 24 * 3 = 156.
int BuildStepRows::height(const LPBuildStep* step, int (*scriptTextHeight)(const std::string& script)) {
    if (!step || !step->stepType()) return addStepRowHeight;
    if (!step->expanded().value_or(false)) return collapsedHeight;
    switch (*step->stepType()) {
        case BuildSteps::processListedItems: {
            int count = 0;
            for (LPFilesystemItem* item : step->itemsToProcess())
                if (item) ++count;
            return processItemsBaseHeight + processItemsEntryHeight * count;
        }
        case BuildSteps::processAllRemaining:
            return processRemainingExpandedHeight;
        case BuildSteps::runScript: {
            std::optional<std::string> script;
            if (LPUserScript* s = step->userScript()) script = s->scriptSourceString();
            // No script measures as one line.
            const std::string& measured = script && !script->empty() ? *script : kOneLine;
            const int text = scriptTextHeight ? scriptTextHeight(measured) : 0;
            // A text 200 high gives 295; anything up to 80, or no measuring function, gives 80 +
            // 95 = 175.
            return std::max(text, scriptMinimumTextHeight) + scriptChromeHeight;
        }
        default:
            return addStepRowHeight;
    }
}

bool BuildStepRows::moveStep(LPProject& project, const std::string& uuid, int dropRow) {
    std::vector<LPBuildStep*> list = steps(&project);
    auto found = std::find_if(list.begin(), list.end(), [&](LPBuildStep* s) {
        return s->uuidString().value_or("") == uuid && !uuid.empty();
    });
    // A step without an identifier reads as "", so the test above refuses an empty one rather than
    // matching such a step.
    if (found == list.end()) return false;
    const int from = static_cast<int>(found - list.begin());
    LPBuildStep* step = *found;
    list.erase(found);
    // The drop row was counted with the step still in place. Moving A of A, B, C to row 2 gives
    // index 1 once A is taken out, hence B, A, C; moving C to row 0 needs no correction.
    int to = from < dropRow ? dropRow - 1 : dropRow;
    to = std::max(to, 0);
    if (to < static_cast<int>(list.size()))
        list.insert(list.begin() + to, step);
    else
        list.push_back(step);
    // The relation takes the whole list again, in its new order.
    for (LPBuildStep* s : list) project.removeBuildStepsObject(s);
    for (LPBuildStep* s : list) project.addBuildStepsObject(s);
    return true;
}

bool BuildStepRows::canAdd(std::int64_t type) {
    return type == BuildSteps::processListedItems || type == BuildSteps::runScript;
}

// A step without the flag can be deleted; a null step cannot.
bool BuildStepRows::canDelete(const LPBuildStep* step) { return step && step->canDelete().value_or(true); }

LPBuildStep* BuildStepRows::addStep(ModelController& controller, std::int64_t type, LPProject* project) {
    if (!project || !canAdd(type)) return nullptr;
    // The position is the size of the whole relation, including deleted steps that steps leaves
    // out.
    LPBuildStep* step = controller.edits().establishNewBuildStep(type, project, project->buildSteps().size());
    if (step) step->setExpanded(true);
    return step;
}

bool BuildStepRows::deleteStep(ModelController& controller, LPBuildStep* step) {
    if (!canDelete(step)) return false;
    return controller.edits().deleteBuildStep(step);
}

}  // namespace pelorin
