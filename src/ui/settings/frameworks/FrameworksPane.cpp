#include "ui/settings/frameworks/FrameworksPane.h"

#include <memory>

#include "ui/settings/PSCategory.h"
#include "ui/settings/SettingsPaneRegistry.h"

namespace pelorin {

void registerFrameworksPane(SettingsPaneRegistry& registry, PSFrameworksCategoryController::Installs installs) {
    registry.add("frameworks",
                 {PSCategories::ownFrameworks, PSCategories::bourbonAndBitters, PSCategories::zurbFoundation,
                  PSCategories::susy, PSCategories::nib, PSCategories::jeet},
                 [installs](SettingsAppController& app) {
                     return std::make_unique<PSFrameworksCategoryController>(app, installs);
                 });
}

}  // namespace pelorin
