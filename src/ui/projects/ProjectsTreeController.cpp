/*
 * Keeps the tree and the current project in step with the store. Model notifications and search
 * changes lead to rearrangeObjects(), which rebuilds the model, drops a current project that is
 * gone, and then announces the rebuild. The current project is assigned in
 * setSelectedProjectOrFramework(), which compares identifiers and tells the callback, the defaults
 * and the observers. Blocks that run later hold a weak reference to `alive_` and do nothing once
 * the controller is destroyed.
 */
#include "ui/projects/ProjectsTreeController.h"

#include <utility>

#include "app/WindowAppOperations.h"
#include "model/Entities.h"
#include "model/EntityValues.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"

namespace pelorin {

ProjectsTreeController::ProjectsTreeController(ModelController& modelController, UserDefaults& defaults,
                                               std::function<void(LPProject*)> currentProjectDidChange)
    : modelController_(modelController),
      defaults_(defaults),
      currentProjectDidChange_(std::move(currentProjectDidChange)) {
    startObservingModel();
    rearrangeObjects();
    restoreLastSelectedProject();
}

ProjectsTreeController::ProjectsTreeController(WindowAppOperations& appController)
    : ProjectsTreeController(appController.modelController(), appController.defaults(),
                             [&appController](LPProject* project) {
                                 // Remembers the project and moves the
                                 // preview's servers to it.
                                 appController.selectProjectOrFramework(project);
                             }) {}

// The flag is cleared as well as released: a block already running may hold a strong reference,
// and then lock() alone would still succeed.
ProjectsTreeController::~ProjectsTreeController() { *alive_ = false; }

ObjectContext* ProjectsTreeController::context() const {
    return modelController_.contexts().mainContextIfOpen();
}

void ProjectsTreeController::startObservingModel() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Announced on the main thread; one from elsewhere is taken up there.
    auto onMain = [alive = std::weak_ptr<bool>(alive_), this](void (ProjectsTreeController::*handler)(
                      const Notification&)) {
        return [alive, this, handler](const Notification& note) {
            if (MainLoop::isMain()) {
                (this->*handler)(note);
                return;
            }
            // The notification is captured by copy, since the reference ends with the observer
            // call. The flag is tested when the block runs, because the controller may be
            // destroyed between posting and running.
            MainLoop::post([alive, this, handler, note] {
                if (auto a = alive.lock(); a && *a) (this->*handler)(note);
            });
        };
    };
    for (const char* name :
         {ModelController::FinishedAddingProjectsNotification,
          ModelController::FinishedRefreshingNotification, ModelController::DidRemoveCustomProjectsGroup,
          ModelController::DidRearrangeProjectGroups})
        modelObservations_.push_back(
            center.observe(name, &modelController_, onMain(&ProjectsTreeController::handleModelNotification)));
    // Handled apart from the others since the removal is still ahead: the selection is cleared now
    // and no rebuild is made.
    modelObservations_.push_back(center.observe(ModelController::WillRemoveProjectOrFrameworkNotification,
                                                &modelController_,
                                                onMain(&ProjectsTreeController::handleWillRemoveProject)));
}

void ProjectsTreeController::rearrangeObjects() {
    ObjectContext* main = context();
    if (!main) return;
    model_.rebuild(ModelLookups::groups("FetchAllGroups", main));
    // Runs before the notification below, so an observer of the rebuild no longer finds a project
    // that is gone; a cleared selection is therefore announced ahead of didRebuildNotification.
    if (ObjectID current = current_) {
        auto* project = ModelLookups::object<LPProject>(current, main);
        // Kept while it exists, also when the search hides it.
        if (!project || project->isDeleted()) setSelectedProjectOrFramework(nullptr);
    }
    NotificationCenter::defaultCenter().post(didRebuildNotification, this);
}

void ProjectsTreeController::selectProjectOrFramework(LPProject* project) {
    // A missing node counts as hidden only while there is search text. Clearing the text rebuilds
    // the tree at once, so the project has its node, if it gets one at all, before it is announced
    // as current.
    if (project && !model_.node(*project) && !scopedSearchString().empty()) setScopedSearchString(std::string());
    setSelectedProjectOrFramework(project);
}

LPProject* ProjectsTreeController::selectedProjectOrFramework() const {
    ObjectContext* main = context();
    if (!main || !current_) return nullptr;
    auto* project = ModelLookups::object<LPProject>(current_, main);
    return project && !project->isDeleted() ? project : nullptr;
}

void ProjectsTreeController::setSelectedProjectOrFramework(LPProject* project) {
    const ObjectID id = project && !project->isDeleted() ? project->objectID() : 0;
    // Stored before anyone is told, so a callback that asks for the current project gets the new
    // one. 0 stands for none, and a deleted project is treated as none.
    const ObjectID previous = std::exchange(current_, id);
    if (id != previous) {
        observeSelectedProject(id ? project : nullptr);
        if (currentProjectDidChange_) currentProjectDidChange_(id ? project : nullptr);
        // Clearing the selection keeps the remembered project.
        if (id)
            if (std::optional<std::string> uuid = project->uuid())
                defaults_.set(DefaultsKeys::lastSelectedProject, Value(*uuid));
        postSelectionAttributesDidChange();
    }
    // Observers of the selection hear of every assignment, also of the same
    // project again.
    selected_.set(id);
}

void ProjectsTreeController::observeSelectedProject(LPProject* project) {
    // Dropping the old subscriptions comes first and unconditionally, so the previous project is
    // no longer followed even when the new selection is none.
    selectedProjectObservations_.clear();
    ObjectContext* main = context();
    if (!project || !main) return;
    for (const char* keyPath : {"displayValue", "iconImageName", "enabled", "rootFolder.valid"})
        selectedProjectObservations_.push_back(EntityValues::observe(
            project->objectID(), keyPath, main,
            [alive = std::weak_ptr<bool>(alive_), this](const EntityValues::Change& change) {
                // A deleted project is no change of what it shows: the next
                // rebuild clears it.
                if (change.entityDeleted) return;
                if (auto a = alive.lock(); a && *a) postSelectionAttributesDidChange();
            }));
}

void ProjectsTreeController::postSelectionAttributesDidChange() {
    NotificationCenter::defaultCenter().post(selectionAttributesDidChangeNotification, this);
}

void ProjectsTreeController::setScopedSearchString(const std::optional<std::string>& text) {
    const std::string wanted = text.value_or("");
    if (wanted == scopedSearchString()) return;
    model_.setScopedSearchString(wanted);
    rearrangeObjects();
}

void ProjectsTreeController::handleModelNotification(const Notification& note) {
    // Rebuilt first, so the new project can have its node when the selection below looks for it;
    // otherwise a search would be cleared without need.
    rearrangeObjects();
    if (note.name != ModelController::FinishedAddingProjectsNotification) return;
    const auto* added = note.get<LPProject*>(ModelController::lastProjectAddedKey);
    if (!added || !*added || (*added)->isDeleted()) return;
    // A new project always becomes current; a new framework only when
    // nothing was.
    if (dynamic_cast<LPFramework*>(*added) && selectedProjectOrFramework()) return;
    selectProjectOrFramework(*added);
}

void ProjectsTreeController::handleWillRemoveProject(const Notification& note) {
    const auto* project = note.get<LPProject*>("project");
    // Compared by identifier, as the selection is held; the removal of another project leaves it
    // alone.
    if (project && *project && (*project)->objectID() == current_) setSelectedProjectOrFramework(nullptr);
}

void ProjectsTreeController::restoreLastSelectedProject() {
    const std::optional<std::string> uuid = defaults_.stringForKey(DefaultsKeys::lastSelectedProject);
    if (!uuid) return;
    // The uuid is copied into the timer, so what is put back is what was remembered when the
    // controller was made, whatever is selected during the delay.
    MainLoop::after(restoreDelay, [alive = std::weak_ptr<bool>(alive_), this, uuid = *uuid] {
        auto a = alive.lock();
        if (!a || !*a) return;
        if (LPProject* project = ModelLookups::project(uuid, context())) selectProjectOrFramework(project);
    });
}

}  // namespace pelorin
