/*
 * Gives settings pages their shared base: status hooks that do nothing, ownership of the widgets a
 * page makes, and the choice of the object its controls bind to.
 */
#include "ui/settings/SettingsPage.h"

#include <QWidget>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

SettingsPage::SettingsPage(SettingsAppController& appController) : app_(appController) {}

SettingsPage::~SettingsPage() {
    // Each pointer is a QPointer, so a widget already destroyed elsewhere, for example by a
    // parent, reads as null here and deleting it does nothing.
    for (QPointer<QWidget>& widget : topLevelObjects_) delete widget.data();
}

std::vector<PSSectionView*> SettingsPage::sectionViews() { return {}; }
void SettingsPage::willReloadOrResignActiveStatus() {}
void SettingsPage::didResignActiveStatus() {}
void SettingsPage::didAppearWithActiveStatus() {}

PSSectionView* SettingsPage::makeSection(const char* objectName) {
    auto* section = new PSSectionView;
    section->setObjectName(objectName);
    keep(section);
    return section;
}

void SettingsPage::keep(QWidget* widget) { topLevelObjects_.emplace_back(widget); }

std::shared_ptr<SettingsBindingTarget> SettingsPage::bindingTarget() const {
    if (mode_ != PSMode::projectSettings) return SettingsBindingTarget::userDefaults(app_.defaults());
    // In project mode the result is null when the settings or the main context is missing, so
    // callers check it before use.
    LPProjectSettings* settings = app_.selectedProjectSettings();
    ObjectContext* main = app_.modelController().contexts().mainContext();
    if (!settings || !main) return nullptr;
    return SettingsBindingTarget::modelObject(*main, *settings);
}

void SettingsPage::endEditing() const { app_.endEditing(); }

}  // namespace pelorin
