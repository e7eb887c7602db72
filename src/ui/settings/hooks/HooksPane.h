#pragma once
// Puts the Hooks page into the settings frame's registry.
namespace pelorin {

class SettingsPaneRegistry;

void registerHooksPane(SettingsPaneRegistry& registry);

}  // namespace pelorin
