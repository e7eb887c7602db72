#pragma once
// Small path and text helpers shared by the indexer, the import linker and
// the output rules. Paths compare exactly, as the file system does here.
#include <optional>
#include <string>
#include <string_view>

namespace pelorin::ProjectPaths {

// `path` relative to `root`, beginning with "/": the root removed from the
// front when the path lies below it (at a component boundary); "" for the
// root itself; the path unchanged when it lies elsewhere.
std::string strip(std::string_view path, std::string_view root);
// True when `path` is `root` or lies below it, both standardised first
// (liesIn of platform/PathContainment.h); an empty root holds nothing.
bool isInsideOrEqual(std::string_view path, std::string_view root);
// Why a folder setting (`name`, relative to the project's folder) cannot be
// taken, naming the setting as `what` ("build folder"): it leads outside
// the project. None when it stays inside (the project's folder included).
std::optional<std::string> folderNameRefusal(std::string_view name, std::string_view what);
// True when the text holds "node_modules" in any letter case.
bool containsNodeModules(std::string_view text);
// Prefix test in ASCII letter case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace pelorin::ProjectPaths
