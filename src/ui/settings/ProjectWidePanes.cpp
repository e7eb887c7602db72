/*
 * Fills the registry with four entries, each made of an identifier, the categories it covers and a
 * factory. No page is built here: a factory creates one when it is called, from the controller it
 * is given, and hands ownership to the caller.
 */
#include "ui/settings/ProjectWidePanes.h"

#include <memory>

#include "ui/settings/BuildSettingsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/PreviewSettingsPage.h"
#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/ToolsSettingsPage.h"

namespace pelorin {

void registerProjectWidePanes(SettingsPaneRegistry& registry) {
    registry.add("general", {PSCategories::general},
                 [](SettingsAppController& app) { return std::make_unique<GeneralSettingsPage>(app); });
    registry.add("browserRefreshing", {PSCategories::browserRefreshing},
                 [](SettingsAppController& app) { return std::make_unique<PreviewSettingsPage>(app); });
    registry.add("buildProcess", {PSCategories::buildProcess},
                 [](SettingsAppController& app) { return std::make_unique<BuildSettingsPage>(app); });
    // One page serves two categories, so both lead to the same entry.
    registry.add("tools", {PSCategories::autoprefixer, PSCategories::npm},
                 [](SettingsAppController& app) { return std::make_unique<ToolsSettingsPage>(app); });
}

}  // namespace pelorin
