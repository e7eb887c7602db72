/*
 * Supplies the parts language panes share: choosing what their controls bind to, owning the
 * sections they make, and passing changed defaults on to the root page.
 */
#include "ui/settings/languages/PSLanguage.h"

#include "model/Entities.h"
#include "model/EntityValues.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"
#include "ui/settings/languages/LanguagesSettingsPage.h"

namespace pelorin {

PSLanguage::PSLanguage(LanguagesSettingsPage& rootLanguagesController, SettingsAppController& appController)
    : root_(rootLanguagesController), app_(appController) {}

PSLanguage::~PSLanguage() {
    bindings_.unbindAll();
    // A section may already have been deleted by its Qt parent. QPointer is null then and deleting
    // null does nothing, so no section is deleted twice.
    for (QPointer<PSSectionView>& section : sections_) delete section.data();
}

// Every mode but project settings uses the user defaults. In project mode the result is null if
// the settings, the main context or the language's object is missing, so callers must test it.
std::shared_ptr<SettingsBindingTarget> PSLanguage::bindingInfo(PSMode mode) const {
    if (mode != PSMode::projectSettings)
        return SettingsBindingTarget::userDefaultsDictionary(app_.defaults(), languageDefaultsKey());
    LPProjectSettings* settings = app_.selectedProjectSettings();
    ObjectContext* main = app_.modelController().contexts().mainContext();
    if (!settings || !main) return nullptr;
    ManagedObject* defaults = EntityValues::entityAtPath(settings->objectID(), languageDefaultsKey(), main);
    if (!defaults) return nullptr;
    return SettingsBindingTarget::modelObject(*main, *defaults);
}

void PSLanguage::willReloadOrResignActiveStatus() { bindings_.unbindAll(); }

void PSLanguage::didAppearWithActiveStatus() {}

void PSLanguage::languageSettingAction(const std::string& key) { root_.languageSettingAction(key); }

PSSectionView* PSLanguage::makeSection(const char* objectName) {
    auto* section = new PSSectionView;
    section->setObjectName(objectName);
    sections_.emplace_back(section);
    return section;
}

}  // namespace pelorin
