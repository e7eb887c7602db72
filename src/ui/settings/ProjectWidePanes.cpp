#include "ui/settings/ProjectWidePanes.h"

#include <memory>

#include "ui/settings/PSBuildCategoryController.h"
#include "ui/settings/PSGeneralCategoryController.h"
#include "ui/settings/PSPreviewCategoryController.h"
#include "ui/settings/PSToolsCategoryController.h"
#include "ui/settings/SettingsPaneRegistry.h"

namespace pelorin {

void registerProjectWidePanes(SettingsPaneRegistry& registry) {
    registry.add("general", {PSCategories::general},
                 [](SettingsAppController& app) { return std::make_unique<PSGeneralCategoryController>(app); });
    registry.add("browserRefreshing", {PSCategories::browserRefreshing},
                 [](SettingsAppController& app) { return std::make_unique<PSPreviewCategoryController>(app); });
    registry.add("buildProcess", {PSCategories::buildProcess},
                 [](SettingsAppController& app) { return std::make_unique<PSBuildCategoryController>(app); });
    registry.add("tools", {PSCategories::autoprefixer, PSCategories::npm},
                 [](SettingsAppController& app) { return std::make_unique<PSToolsCategoryController>(app); });
}

}  // namespace pelorin
