#pragma once
// The commands of a projects list (the sidebar or the popover) and its two
// menus: the row menu of a right click, which acts on the clicked project
// (or, on the empty space below the rows, on the current project), and the
// action menu, which always acts on the current project. Each time a menu
// opens its "Open With" submenu lists the editors found for the folder and
// a terminal, an "Open with Agent" submenu is put beside it when a coding
// agent and a terminal are found, and every item is enabled and titled by
// ProjectsPaneMenuPolicy. Programs are started with separate arguments and a
// working folder, never through a shell. Main thread.
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/EntityID.h"
#include "ui/projects/AgentMenu.h"
#include "ui/projects/ProjectsPaneMenuPolicy.h"

class QAction;
class QMenu;
class QModelIndex;
class QWidget;

namespace pelorin {

class ModelController;
class LPProject;
class ProjectsOutlineView;
class ProjectsTreeController;
class ProjectsTreeItemModel;

// What the commands need from the application; the hooks left empty do
// nothing (or, for the lookups, use the machine's own).
struct ProjectsListEnvironment {
    ModelController* modelController = nullptr;
    ProjectsTreeController* tree = nullptr;
    // A build or another task group is running.
    std::function<bool()> buildIsRunning;
    std::function<void(LPProject*)> buildProject;
    // Ends the typing in any text field of the window.
    std::function<void()> endTextEditing;
    // The coding agents found in the user's home folder.
    std::function<std::vector<AgentToolingTarget>()> detectedAgents;
    // By default AgentMenu::installedTerminals().
    std::function<std::vector<InstalledTerminal>()> installedTerminals;
    // Starts the agent in the terminal, in the folder; by default through
    // AgentSessionLauncher. Throws to report a failure.
    std::function<void(const AgentSessionRequest&, const std::string& folder)> launchAgent;
    // Shows an error to the user.
    std::function<void(const std::string& message)> presentError;
    // The add-project menu's actions (each opens a folder panel); an
    // action left empty shows disabled.
    std::function<void()> addProject;
    std::function<void()> addFramework;
    std::function<void()> newFoundationProject;
    std::function<void()> newTailwindCSSProject;
    std::function<void()> newBootstrapProject;
    // Closes the list's host (the popover) before an add-project action.
    std::function<void()> closeHost;
};

class ProjectsListMenus : public QObject {
    Q_OBJECT

public:
    // Object names of the menus and of the "Open With" item.
    static constexpr const char* contextualMenuName = "projectsContextualMenu";
    static constexpr const char* staticMenuName = "projectsStaticContextualMenu";
    static constexpr const char* openWithItemName = "openWithMenuItem";
    static constexpr const char* addProjectMenuName = "addNewProjectMenu";
    // How long the popover's new-project actions wait after it closed.
    static constexpr int newProjectDelayMs = 100;

    ProjectsListMenus(ProjectsListEnvironment environment, ProjectsPaneMenuOwner owner, QWidget* host);
    ~ProjectsListMenus() override;

    QMenu* contextualMenu() const { return contextual_; }
    QMenu* staticMenu() const { return static_; }
    // The menu of the add-project button: add a project or a framework,
    // or make a new project from a kit. In the popover each action closes
    // the popover first, and the new-project ones run a tenth of a second
    // later (nothing when the popover has gone by then).
    QMenu* addProjectMenu() const { return add_; }
    enum class AddAction { project, framework, foundation, tailwindCSS, bootstrap };
    void performAdd(AddAction action);
    // The item of a command in a menu.
    static QAction* action(QMenu* menu, ProjectsPaneCommand command);

    // The list's right clicks open the row menu for the row under the
    // pointer (the empty space when none); the list's rows are renamed in
    // place.
    void attachTo(ProjectsOutlineView* outline, ProjectsTreeItemModel* model);
    // Records the clicked row without opening a menu.
    void setClickedRow(const QModelIndex& row);
    int clickedRow() const { return clickedRow_; }
    // What a menu shows when it opens: its submenus rebuilt, its items
    // enabled and titled.
    void updateMenu(QMenu* menu);

    // The project a command of the menu acts on; null for none.
    LPProject* targetProject(const QMenu* menu) const;
    // Runs a command as chosen from the menu.
    void perform(ProjectsPaneCommand command, QMenu* menu);

signals:
    // The row menu closed (a row marked for it is unmarked).
    void contextualMenuClosed();

private:
    QMenu* makeMenu(const char* name);
    ProjectsPaneMenuContext context(ProjectsPaneMenuKind kind) const;
    void rebuildOpenWith(QMenu* menu, LPProject* target);
    void rebuildAgentItem(QMenu* menu);
    void openWithEditor(QMenu* menu, const std::string& applicationId);
    void openWithAgent(QMenu* menu, const AgentSessionRequest& request);
    void renameProject(QMenu* menu);
    void editRow(const QModelIndex& row);
    void orderAlphabetically();
    std::optional<QModelIndex> clickedIndex() const;

    ProjectsListEnvironment env_;
    ProjectsPaneMenuOwner owner_;
    QWidget* host_;
    // Children of the host (owned here when there is none).
    QMenu* contextual_;
    QMenu* static_;
    QMenu* add_;
    QPointer<ProjectsOutlineView> outline_;
    ProjectsTreeItemModel* model_ = nullptr;
    int clickedRow_ = -1;
    ObjectID clickedObject_ = 0;
    bool clickedIsGroup_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin
