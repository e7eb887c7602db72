#pragma once
// Registers the tool pages (Terser, ESLint, PurgeCSS, Babel, Rollup) with
// the settings.
namespace pelorin {

class SettingsPaneRegistry;

void registerToolPanes(SettingsPaneRegistry& registry);

}  // namespace pelorin
