/*
 * Carries the model controller's requests to the application through a bridge held weakly. The
 * bridge is locked anew for a call, so the application may go away between two calls; without one,
 * errors and indexing alerts go to the controller's log, a query answers null, and the other
 * requests have no effect on the application. The spinner methods share a single item, which is
 * filled in here and then handed over by reference.
 */
#include "model/ApplicationLink.h"

#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/ModelController.h"

namespace pelorin {

// An isolated controller logs the error with its domain and code. Otherwise the description and
// reason are joined for the user, "Cannot save." and "Disk full." giving "Cannot save. Disk
// full.", and that text goes to the log if the bridge is gone.
void ApplicationLink::report(const ModelControllerError& error) {
    if (c_.isIsolated()) {
        std::string info = "{NSLocalizedDescription = " + error.description;
        if (!error.failureReason.empty()) info += "; NSLocalizedFailureReason = " + error.failureReason;
        info += "}";
        c_.log("LPModelController could not complete an operation: " + error.domain + " " +
               std::to_string(error.code) + " — " + error.description + ". " + info);
        return;
    }
    std::string text = error.description;
    if (!error.failureReason.empty()) text += " " + error.failureReason;
    if (auto b = bridge())
        b->presentError(text);
    else
        c_.log("LPModelController could not complete an operation: " + text);
}

void ApplicationLink::showSpinner(const std::string& message, bool cancellable) {
    // The same item is used again for the next spinner, so the finished mark left by finishSpinner
    // has to be cleared before it is pushed.
    spinner_.isFinished = false;
    spinner_.canCancel = cancellable;
    spinner_.message = message;
    if (auto b = bridge()) b->pushSpinnerItem(spinner_);
}

void ApplicationLink::finishSpinner(const std::string& message) {
    spinner_.isFinished = true;
    spinner_.message = message;
    if (auto b = bridge()) b->popSpinnerItem(spinner_, false);
}

void ApplicationLink::dismissSpinnerImmediately() {
    if (auto b = bridge()) b->popSpinnerItem(spinner_, true);
}

void ApplicationLink::showAppMessage(const ModelAppMessage& message) {
    if (auto b = bridge()) b->showAppMessage(message);
}

void ApplicationLink::presentIndexingAlert(const std::string& message, const std::optional<std::string>& details,
                                           bool offeringHelp) {
    auto b = bridge();
    if (!b) {
        c_.log("Suppressed alert (isolated controller): " + message + " — " + details.value_or(""));
        return;
    }
    ModelAlert alert;
    alert.messageText = message;
    alert.informativeText = details.value_or("");
    alert.buttons = {"OK"};
    if (offeringHelp) alert.buttons.push_back("Help");
    // Help is the second button only when it was added above, so the answer counts only together
    // with offeringHelp.
    if (b->runModalAlert(alert) == kAlertSecondButtonReturn && offeringHelp) b->openHelpPage(ModelHelpTopic::indexing);
}

void ApplicationLink::tellWatcherToSkipNextChange(const std::string& path) {
    if (auto b = bridge()) b->skipNextChange(path);
}

void ApplicationLink::startWatchingFolder(const std::optional<std::string>& path) {
    if (!path) return;
    if (auto b = bridge()) b->watchFolder(*path);
}

void ApplicationLink::stopWatchingFolder(const std::optional<std::string>& path) {
    if (!path) return;
    if (auto b = bridge()) b->stopWatchingFolders({*path});
}

void ApplicationLink::autoBuildItemsFound(const std::vector<ManagedObject*>& objects) {
    auto b = bridge();
    if (!b) return;
    std::vector<LPFilesystemItem*> items;
    // Null objects are skipped, and the kind is tested first because static_cast checks nothing
    // itself.
    for (ManagedObject* o : objects)
        if (o && o->isKindOf(LPFilesystemItem::entityName())) items.push_back(static_cast<LPFilesystemItem*>(o));
    // Called even when no filesystem item was among the objects; the list is then empty.
    b->autoBuildItemsAffectedDuringProjectRefresh(items);
}

void ApplicationLink::buildImportersOf(const std::vector<LPFilesystemItem*>& items) {
    if (auto b = bridge()) b->buildImportersOf(items);
}

LPProject* ApplicationLink::projectCurrentlyBuilding() {
    auto b = bridge();
    // Null also stands for having no bridge, so a caller cannot tell that apart from no build.
    return b ? b->projectCurrentlyBuilding() : nullptr;
}

void ApplicationLink::selectProjectOrFramework(LPProject* project) {
    if (auto b = bridge()) b->selectProjectOrFramework(project);
}

void ApplicationLink::rearrangeProjectAndFileTrees() {
    if (auto b = bridge()) b->rearrangeProjectAndFileTrees();
}

void ApplicationLink::captureAnyTextEditInProgress() {
    auto b = bridge();
    if (!b) return;
    if (b->isTextEditInProgress()) {
        if (LPProject* p = b->selectedProjectOrFramework()) {
            c_.log("A textView was actively editing when a refresh was triggered; re-writing the config.pelorin file "
                   "before refreshing '" +
                   p->displayValue().value_or("") +
                   "' to save the new value of this textView in the project config file.");
            // Queued only when an edit is in progress and a project is selected; with no selection
            // there is no settings file to write.
            c_.configFiles().queueSettingsFileRewrite(p);
        }
    }
    // Asked for whether or not an edit was seen above.
    b->endTextEditing();
}

void ApplicationLink::invalidateCachedWebpPreset(const std::string& uuid) {
    // Only a prefix counts: "lppnwebp-1" stops here, while "my-lppnwebp-1" is passed on.
    if (uuid.rfind("lppnwebp-", 0) == 0) return;
    if (auto b = bridge()) b->invalidateCachedWebpPreset(uuid);
}

}  // namespace pelorin
