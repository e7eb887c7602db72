/*
 * Registers the target browsers page under "browsers", with a factory that reads the system locale
 * anew for each page it makes.
 */
#include "ui/settings/browsers/BrowsersPane.h"

#include <QLocale>
#include <memory>

#include "ui/settings/PSCategory.h"
#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/browsers/BrowsersSettingsPage.h"

namespace pelorin {

void registerBrowsersPane(SettingsPaneRegistry& registry) {
    registry.add("browsers", {PSCategories::targetBrowsers}, [](SettingsAppController& app) {
        const QLocale::Territory territory = QLocale::system().territory();
        std::optional<std::string> region;
        // AnyTerritory means the locale names no region; the page then gets none.
        if (territory != QLocale::AnyTerritory) region = QLocale::territoryToCode(territory).toStdString();
        return std::make_unique<BrowsersSettingsPage>(app, region);
    });
}

}  // namespace pelorin
