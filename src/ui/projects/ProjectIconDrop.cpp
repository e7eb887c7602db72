/*
 * Turns a dropped picture's path into an icon name relative to the project's folder, and hands
 * that name to the project edits when the project and the queue allow it.
 */
#include "ui/projects/ProjectIconDrop.h"

#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ProjectEdits.h"
#include "platform/PathContainment.h"

namespace pelorin {

std::optional<std::string> ProjectIconDrop::iconName(const std::string& root, const std::string& picture) {
    std::string folder = root;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder == "/" || !liesBelow(picture, folder)) return std::nullopt;
    // The slash stays on the name: "/home/a/site" has 12 characters, so "/home/a/site/logo.png"
    // gives "/logo.png".
    return picture.substr(folder.size());
}

bool ProjectIconDrop::apply(LPProject* project, const std::string& picture, ModelController& controller) {
    if (!project || controller.queue().isBusy() || !project->rootFolder()) return false;
    const std::optional<std::string> name =
        iconName(project->rootFolder()->inputFullPath().value_or(""), picture);
    if (!name) return false;
    controller.edits().chooseProjectIcon(project, *name);
    return true;
}

}  // namespace pelorin
