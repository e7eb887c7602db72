#pragma once
// The application-wide current project and the projects tree.
//
// The current project (a project or a framework) is what the panes, build
// commands, the preview and scripts act on. It changes only through
// selectProjectOrFramework() (which first clears a search that hides the
// project) or the setter; it is remembered under the defaults key
// "lastSelectedProjectUUID" and put back one second after the controller is
// made. Made for the application controller, the preview follows it: every
// change tells the application controller, whose servers then serve the
// project.
//
// The tree is rebuilt from the store whenever the model controller finishes
// adding or refreshing projects, removes a group or rearranges the groups,
// when the search text changes, and on rearrangeObjects(). Each rebuild
// posts didRebuildNotification; a change of the current project, or of its
// name, icon, enabled state or root folder's validity, posts
// selectionAttributesDidChangeNotification (both with the controller as
// sender, on the default centre).
//
// The current project is held by object identifier, so a project deleted
// under it never dangles: it reads as none, and the next rebuild clears it.
// Main thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Observable.h"
#include "platform/Subscription.h"
#include "model/EntityID.h"
#include "ui/projects/ProjectsTreeModel.h"

namespace pelorin {

class ModelController;
class LPProject;
class ObjectContext;
class UserDefaults;
class WindowAppOperations;
struct Notification;

class ProjectsTreeController {
public:
    static constexpr const char* didRebuildNotification = "LPProjectsTreeDidRebuild";
    static constexpr const char* selectionAttributesDidChangeNotification =
        "LPProjectsTreeSelectionAttributesDidChange";
    // How long after it is made the controller puts back the remembered
    // project.
    static constexpr std::chrono::milliseconds restoreDelay{1000};

    // Over the model controller and the defaults that remember the current
    // project; `currentProjectDidChange` is told of each new current project
    // (null when it was cleared). Observes the model, builds the tree and
    // schedules the restoring of the remembered project.
    ProjectsTreeController(ModelController& modelController, UserDefaults& defaults,
                           std::function<void(LPProject*)> currentProjectDidChange = {});
    // The application's: the preview serves the current project.
    explicit ProjectsTreeController(WindowAppOperations& appController);
    ~ProjectsTreeController();
    ProjectsTreeController(const ProjectsTreeController&) = delete;
    ProjectsTreeController& operator=(const ProjectsTreeController&) = delete;

    const ProjectsTreeModel& model() const { return model_; }
    ModelController& modelController() const { return modelController_; }
    // The main context the tree's identifiers belong to; null while the store
    // is not open.
    ObjectContext* context() const;

    // Rebuilds the tree and drops a current project that is no longer in
    // the store. Nothing (and no notification) while the store is not open.
    void rearrangeObjects();

    // Makes the project (or none) current, clearing first a search that
    // hides it.
    void selectProjectOrFramework(LPProject* project);
    // The current project; null when there is none or it was deleted.
    LPProject* selectedProjectOrFramework() const;
    ObjectID selectedProjectID() const { return current_; }
    // Assigns the current project without looking at the search.
    void setSelectedProjectOrFramework(LPProject* project);
    // Told of every assignment, also of the same project again.
    Observable<ObjectID>& selection() { return selected_; }

    // The search text of the projects lists; a change rebuilds the tree
    // (none and the empty text are the same).
    std::string scopedSearchString() const { return model_.scopedSearchString().value_or(""); }
    void setScopedSearchString(const std::optional<std::string>& text);

private:
    void startObservingModel();
    void handleModelNotification(const Notification& note);
    void handleWillRemoveProject(const Notification& note);
    void restoreLastSelectedProject();
    void observeSelectedProject(LPProject* project);
    void postSelectionAttributesDidChange();

    ModelController& modelController_;
    UserDefaults& defaults_;
    std::function<void(LPProject*)> currentProjectDidChange_;
    ProjectsTreeModel model_;
    ObjectID current_ = 0;
    // Announces each assignment once it is complete.
    Observable<ObjectID> selected_{0};
    std::vector<Subscription> selectedProjectObservations_;
    std::vector<Subscription> modelObservations_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
