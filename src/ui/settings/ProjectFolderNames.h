#pragma once
// The folder names a settings pane takes for a project (build folder,
// source folder, the preview's web root, npm's folder): what typing leaves
// in the field, what is stored, and whether a name stays inside the project.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::ProjectFolderNames {

// What the field shows while the name is typed: every ":" and the "/" at
// its start removed (a "/" typed at the end stays, so that nested folders
// can be typed).
std::string normalizedWhileTyping(std::string_view text);
// What is stored when the edit ends: ":" removed, "/" trimmed from both
// ends; `emptyName` when nothing is left.
std::string normalized(std::string_view text, std::string_view emptyName);
// Why `name` (relative to the project's folder) cannot be taken, naming it
// as `what` ("build folder"): it leads outside the project. None when it
// stays inside (the project's folder itself included).
std::optional<std::string> refusal(std::string_view name, std::string_view what);

}  // namespace pelorin::ProjectFolderNames
