/*
 * Looks up the current project from the shared selection on each call instead of keeping a
 * pointer, so a changed selection or a deletion shows at the next call. The calls to the files
 * list and the inspector do nothing until those have been set.
 */
#include "ui/settings/SettingsAppController.h"

#include <QApplication>
#include <QWidget>

#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/Binding.h"
#include "ui/settings/SettingsInspectorPane.h"

namespace pelorin {

SettingsAppController::SettingsAppController(ModelController& model, UserDefaults& defaults,
                                             Observable<ObjectID>& selection)
    : model_(model), defaults_(defaults), selection_(selection) {}

LPProject* SettingsAppController::selectedProjectOrFramework() const {
    ObjectContext* main = model_.contexts().mainContext();
    const ObjectID id = selection_.get();
    // An id of 0 means that nothing is selected.
    if (!main || id == 0) return nullptr;
    auto* project = ModelLookups::object<LPProject>(id, main);
    // The lookup can still return an object already marked as deleted, so callers get null for
    // that as well.
    return project && !project->isDeleted() ? project : nullptr;
}

LPProjectSettings* SettingsAppController::selectedProjectSettings() const {
    LPProject* project = selectedProjectOrFramework();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    return settings && !settings->isDeleted() ? settings : nullptr;
}

void SettingsAppController::endEditing() {
    // Typed text is stored before the focus moves, while the field is still being edited.
    Binding::commitAllEditing();
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
}

void SettingsAppController::postServerSettingsChanged() {
    NotificationCenter::defaultCenter().post(
        ModelController::ActiveProjectDidChangeServerSettingsNotification, nullptr);
}

void SettingsAppController::showFilesList() {
    if (showFilesList_) showFilesList_();
}

void SettingsAppController::updateSettingsInspector() {
    if (inspector_) inspector_->updateSettingsInspector();
}

}  // namespace pelorin
