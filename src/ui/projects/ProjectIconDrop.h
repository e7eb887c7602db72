#pragma once
// Making a picture from a project's folder the project's icon: the stored
// name is the picture's path from the folder's top ("/img/logo.png").
// Paths compare exactly, and only the folder's own path is taken off the
// front; a picture outside the folder is refused. Main thread.
#include <optional>
#include <string>

namespace pelorin {

class ModelController;
class LPProject;

class ProjectIconDrop {
public:
    // The icon name of `picture` for a project whose folder is `root`;
    // nothing when the picture is not inside the folder.
    static std::optional<std::string> iconName(const std::string& root, const std::string& picture);
    // Stores the picture as the project's icon: false (and nothing changes)
    // with no project, while the model is busy, or for a picture outside
    // the project's folder.
    static bool apply(LPProject* project, const std::string& picture, ModelController& controller);
};

}  // namespace pelorin
