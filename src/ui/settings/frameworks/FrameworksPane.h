#pragma once
// Puts the framework pages into the settings frame's registry.
#include "ui/settings/frameworks/PSFrameworksCategoryController.h"

namespace pelorin {

class LPCompiler;
class SettingsPaneRegistry;

// The installs of the application's compiler.
PSFrameworksCategoryController::Installs compilerInstalls(LPCompiler& compiler);

void registerFrameworksPane(SettingsPaneRegistry& registry,
                            const PSFrameworksCategoryController::Installs& installs);

}  // namespace pelorin
