#pragma once
// Puts the framework pages into the settings frame's registry.
#include "ui/settings/frameworks/FrameworksSettingsPage.h"

namespace pelorin {

class Compiler;
class SettingsPaneRegistry;

// The installs of the application's compiler.
FrameworksSettingsPage::Installs compilerInstalls(Compiler& compiler);

void registerFrameworksPane(SettingsPaneRegistry& registry, const FrameworksSettingsPage::Installs& installs);

}  // namespace pelorin
