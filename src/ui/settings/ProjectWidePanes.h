#pragma once
// Registers the project-wide pages of the settings: General, Browser-
// Refreshing, Build Process, and Autoprefixer with npm.

namespace pelorin {

class SettingsPaneRegistry;

void registerProjectWidePanes(SettingsPaneRegistry& registry);

}  // namespace pelorin
