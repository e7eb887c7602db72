#pragma once
// The folder names a settings pane takes for a project (build folder,
// source folder, the preview's web root): what typing leaves in the field,
// and whether a name stays inside the project.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::ProjectFolderNames {

// What the field shows while the name is typed: "/" and ":" trimmed from
// both ends, ".." made "." (one pass), "./" and the remaining ":" removed;
// `emptyName` when nothing is left.
std::string normalizedWhileTyping(std::string_view text, std::string_view emptyName);
// Why `name` (relative to the project's folder) cannot be taken, naming it
// as `what` ("build folder"): it leads outside the project. None when it
// stays inside (the project's folder itself included).
std::optional<std::string> refusal(std::string_view name, std::string_view what);

}  // namespace pelorin::ProjectFolderNames
