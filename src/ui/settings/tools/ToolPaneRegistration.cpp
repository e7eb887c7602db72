#include "ui/settings/tools/ToolPaneRegistration.h"

#include <memory>

#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/tools/PSBabelCategoryController.h"
#include "ui/settings/tools/PSESLintCategoryController.h"
#include "ui/settings/tools/PSPurgeCSSCategoryController.h"
#include "ui/settings/tools/PSRollupCategoryController.h"
#include "ui/settings/tools/PSTerserCategoryController.h"

namespace pelorin {

void registerToolPanes(SettingsPaneRegistry& registry,
                       const std::function<bool(LPProject& project, const std::vector<std::string>& packages)>& installPackages) {
    registry.add("terser", {PSCategories::terser},
                 [](SettingsAppController& app) { return std::make_unique<PSTerserCategoryController>(app); });
    registry.add("esLint", {PSCategories::esLint},
                 [](SettingsAppController& app) { return std::make_unique<PSESLintCategoryController>(app); });
    registry.add("purgeCSS", {PSCategories::purgeCSS},
                 [](SettingsAppController& app) { return std::make_unique<PSPurgeCSSCategoryController>(app); });
    registry.add("babel", {PSCategories::babel},
                 [installPackages](SettingsAppController& app) {
                     return std::make_unique<PSBabelCategoryController>(app, installPackages);
                 });
    registry.add("rollup", {PSCategories::rollup},
                 [](SettingsAppController& app) { return std::make_unique<PSRollupCategoryController>(app); });
}

}  // namespace pelorin
