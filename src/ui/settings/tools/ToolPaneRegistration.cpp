/*
 * Adds one entry per tool to the settings registry: a name, the category it serves, and a factory
 * that builds the page for a given SettingsAppController. Pages are built only when a factory is
 * called, not during registration.
 */
#include "ui/settings/tools/ToolPaneRegistration.h"

#include <memory>

#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/tools/BabelSettingsPage.h"
#include "ui/settings/tools/ESLintSettingsPage.h"
#include "ui/settings/tools/PurgeCSSSettingsPage.h"
#include "ui/settings/tools/RollupSettingsPage.h"
#include "ui/settings/tools/TerserSettingsPage.h"

namespace pelorin {

void registerToolPanes(SettingsPaneRegistry& registry,
                       const std::function<bool(LPProject& project, const std::vector<std::string>& packages)>& installPackages) {
    registry.add("terser", {PSCategories::terser},
                 [](SettingsAppController& app) { return std::make_unique<TerserSettingsPage>(app); });
    registry.add("esLint", {PSCategories::esLint},
                 [](SettingsAppController& app) { return std::make_unique<ESLintSettingsPage>(app); });
    registry.add("purgeCSS", {PSCategories::purgeCSS},
                 [](SettingsAppController& app) { return std::make_unique<PurgeCSSSettingsPage>(app); });
    // Captured by copy: the factory may run after this function has returned, when a reference to
    // the default argument, a temporary, would dangle. An empty function is passed on to the page
    // as it is.
    registry.add("babel", {PSCategories::babel}, [installPackages](SettingsAppController& app) {
        return std::make_unique<BabelSettingsPage>(app, installPackages);
    });
    registry.add("rollup", {PSCategories::rollup},
                 [](SettingsAppController& app) { return std::make_unique<RollupSettingsPage>(app); });
}

}  // namespace pelorin
