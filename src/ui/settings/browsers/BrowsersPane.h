#pragma once
// Puts the Target Browsers page into the settings frame's registry.
namespace pelorin {

class SettingsPaneRegistry;

void registerBrowsersPane(SettingsPaneRegistry& registry);

}  // namespace pelorin
