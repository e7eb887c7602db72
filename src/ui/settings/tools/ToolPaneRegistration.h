#pragma once
// Registers the tool pages (Terser, ESLint, PurgeCSS, Babel, Rollup) with
// the settings.
#include <functional>
#include <string>
#include <vector>

namespace pelorin {

class LPProject;
class SettingsPaneRegistry;

// `installPackages` installs npm packages into a project (the Babel page
// offers to install what its built-ins need); false when it could not start.
void registerToolPanes(
    SettingsPaneRegistry& registry,
    const std::function<bool(LPProject& project, const std::vector<std::string>& packages)>& installPackages = {});

}  // namespace pelorin
