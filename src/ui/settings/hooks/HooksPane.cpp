/*
 * Registers the Hooks page under its category, with a factory that builds the page for the
 * settings controller it is given.
 */
#include "ui/settings/hooks/HooksPane.h"

#include <memory>

#include "ui/settings/PSCategory.h"
#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/hooks/HooksSettingsPage.h"

namespace pelorin {

void registerHooksPane(SettingsPaneRegistry& registry) {
    registry.add("hooks", {PSCategories::hooks},
                 [](SettingsAppController& app) { return std::make_unique<HooksSettingsPage>(app); });
}

}  // namespace pelorin
