#pragma once
// Puts the framework pages into the settings frame's registry.
#include "ui/settings/frameworks/PSFrameworksCategoryController.h"

namespace pelorin {

class SettingsPaneRegistry;

void registerFrameworksPane(SettingsPaneRegistry& registry, PSFrameworksCategoryController::Installs installs);

}  // namespace pelorin
