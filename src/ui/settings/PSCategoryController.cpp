#include "ui/settings/PSCategoryController.h"

#include <QWidget>

#include "model/Entities.h"
#include "model/LPModelController.h"
#include "model/ModelContexts.h"
#include "ui/settings/PSSectionView.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

PSCategoryController::PSCategoryController(SettingsAppController& appController) : app_(appController) {}

PSCategoryController::~PSCategoryController() {
    for (QPointer<QWidget>& widget : topLevelObjects_) delete widget.data();
}

std::vector<PSSectionView*> PSCategoryController::sectionViews() { return {}; }
void PSCategoryController::willReloadOrResignActiveStatus() {}
void PSCategoryController::didResignActiveStatus() {}
void PSCategoryController::didAppearWithActiveStatus() {}

PSSectionView* PSCategoryController::makeSection(const char* objectName) {
    auto* section = new PSSectionView;
    section->setObjectName(objectName);
    keep(section);
    return section;
}

void PSCategoryController::keep(QWidget* widget) { topLevelObjects_.emplace_back(widget); }

std::shared_ptr<SettingsBindingTarget> PSCategoryController::bindingTarget() const {
    if (mode_ != PSMode::projectSettings) return SettingsBindingTarget::userDefaults(app_.defaults());
    LPProjectSettings* settings = app_.selectedProjectSettings();
    ObjectContext* main = app_.modelController().contexts().mainContext();
    if (!settings || !main) return nullptr;
    return SettingsBindingTarget::modelObject(*main, *settings);
}

void PSCategoryController::endEditing() const { app_.endEditing(); }

}  // namespace pelorin
