/*
 * Builds the projects list's menus and carries out what is chosen in them. The context menu and
 * the static menu are made from one table and refreshed just before they open: the Open With and
 * agent submenus are rebuilt, then the policy sets titles and enabled states. Opening the context
 * menu on the outline first records the row by object ID, and commands look the object up again
 * when they run. The menu a command came from decides its target: the clicked row for the context
 * menu, otherwise the tree's selection. A third menu, for adding projects, runs hooks given by the
 * owner.
 */
#include "ui/projects/ProjectsListMenus.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "agent/tooling/AgentSessionLauncher.h"
#include "agent/tooling/AgentToolingInstaller.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectGroups.h"
#include "model/ProjectLifecycle.h"
#include "platform/DesktopServices.h"
#include "platform/FinderCompare.h"
#include "platform/MainLoop.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {
namespace {

using Command = ProjectsPaneCommand;

// Items are found by this property rather than by title, since updateMenu may change a title.
const char* const commandProperty = "projectsListCommand";

struct Item {
    Command command;
    const char* name;
    const char* title;
};

// The menus' items in order; a null name is a separator.
const std::vector<Item>& menuItems() {
    // The two menus share this table. A separator's command is not read: makeMenu moves on before
    // tagging it.
    static const std::vector<Item> items{
        {Command::showInFinder, "showInFinderMenuAction", "Show in File Manager"},
        {Command::openWithEditor, nullptr, nullptr},
        {Command::refreshProject, "refreshSelectedProjectMenuAction", "Refresh Selected Project"},
        {Command::buildProject, "buildSelectedProjectMenuAction", "Build Selected Project"},
        {Command::renameProject, nullptr, nullptr},
        {Command::renameProject, "renameSelectedProjectMenuAction", "Rename Selected Project"},
        {Command::removeProject, "removeSelectedProjectMenuAction", "Remove Selected Project"},
        {Command::refreshAll, nullptr, nullptr},
        {Command::refreshAll, "refreshAllProjectsAndFrameworksMenuAction", "Refresh All Projects"},
        {Command::orderAlphabetically, "orderProjectsAlphabeticallyMenuAction", "Order Alphabetically"},
        {Command::newGroup, nullptr, nullptr},
        {Command::newGroup, "newGroupMenuAction", "New Group"},
        {Command::renameGroup, "renameGroupMenuAction", "Rename Group"},
        {Command::deleteGroup, "deleteGroupMenuAction", "Delete Group"},
    };
    return items;
}

void tagCommand(QAction* action, Command command) {
    action->setProperty(commandProperty, static_cast<int>(command));
}

std::optional<Command> commandOf(const QAction* action) {
    const QVariant value = action->property(commandProperty);
    // Separators and the editor entries carry no command, and so are passed over when states are
    // set.
    if (!value.isValid()) return std::nullopt;
    return static_cast<Command>(value.toInt());
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

}  // namespace

ProjectsListMenus::ProjectsListMenus(ProjectsListEnvironment environment, ProjectsPaneMenuOwner owner, QWidget* host)
    : QObject(host), env_(std::move(environment)), owner_(owner), host_(host) {
    // Defaults fill the hooks left empty, so rebuildAgentItem and openWithAgent can call these
    // three without a check; calling an empty std::function would throw.
    if (!env_.installedTerminals) env_.installedTerminals = [] { return AgentMenu::installedTerminals(); };
    if (!env_.detectedAgents)
        env_.detectedAgents = [] {
            return AgentToolingInstaller(homeFolder(), AgentToolingInstaller::bundledBinaryPath(), true)
                .detectedAgents();
        };
    if (!env_.launchAgent)
        env_.launchAgent = [](const AgentSessionRequest& request, const std::string& folder) {
            AgentSessionLauncher().launch(request.command, folder, request.terminal);
        };
    contextual_ = makeMenu(contextualMenuName);
    static_ = makeMenu(staticMenuName);
    connect(contextual_, &QMenu::aboutToHide, this, &ProjectsListMenus::contextualMenuClosed);

    add_ = new QMenu(host_);
    add_->setObjectName(addProjectMenuName);
    struct AddItem {
        AddAction action;
        const char* name;
        const char* title;
        const std::function<void()>* hook;
    };
    // Each row points at its hook in env_, so the item's enabled state follows from whether the
    // hook was given. The state is set once, here.
    const AddItem addItems[] = {
        {AddAction::project, "addProjectMenuAction", "Add Project\u2026", &env_.addProject},
        {AddAction::framework, "addFrameworkMenuAction", "Add Framework\u2026", &env_.addFramework},
        {AddAction::foundation, "addNewFoundationProjectMenuAction", "New Foundation Project\u2026",
         &env_.newFoundationProject},
        {AddAction::tailwindCSS, "addNewTailwindCSSProjectMenuAction", "New Tailwind CSS Project\u2026",
         &env_.newTailwindCSSProject},
        {AddAction::bootstrap, "addNewBootstrapProjectMenuAction", "New Bootstrap Project\u2026",
         &env_.newBootstrapProject},
    };
    for (const AddItem& item : addItems) {
        if (item.action == AddAction::foundation) add_->addSeparator();
        QAction* action = add_->addAction(QString::fromUtf8(item.title));
        action->setObjectName(item.name);
        action->setEnabled(static_cast<bool>(*item.hook));
        connect(action, &QAction::triggered, this, [this, which = item.action] { performAdd(which); });
    }
}

ProjectsListMenus::~ProjectsListMenus() {
    *alive_ = false;
    // With a host the menus are its children and Qt deletes them with it; without one they have no
    // parent and would leak.
    if (host_) return;
    delete contextual_;
    delete static_;
    delete add_;
}

// Runs the owner's hook for an add item: at once unless the owner is a popover, which is closed
// first. For a new Foundation, Tailwind CSS or Bootstrap project the popover case also waits
// newProjectDelayMs. The hook is copied, so the delayed call does not depend on env_.
void ProjectsListMenus::performAdd(AddAction action) {
    std::function<void()> hook;
    switch (action) {
        case AddAction::project: hook = env_.addProject; break;
        case AddAction::framework: hook = env_.addFramework; break;
        case AddAction::foundation: hook = env_.newFoundationProject; break;
        case AddAction::tailwindCSS: hook = env_.newTailwindCSSProject; break;
        case AddAction::bootstrap: hook = env_.newBootstrapProject; break;
    }
    if (!hook) return;
    if (owner_ != ProjectsPaneMenuOwner::popover) {
        hook();
        return;
    }
    // A popover left open would keep the pointer and the keys from the
    // folder panel.
    if (env_.closeHost) env_.closeHost();
    if (action == AddAction::project || action == AddAction::framework) {
        hook();
        return;
    }
    // The popover is gone from the screen before the panel comes.
    MainLoop::after(std::chrono::milliseconds(newProjectDelayMs),
                    [hook = std::move(hook), alive = std::weak_ptr<bool>(alive_)] {
                        // The weak pointer and the flag both guard the wait: if this object is
                        // destroyed before the delay ends, the hook is not run.
                        if (auto a = alive.lock(); a && *a) hook();
                    });
}

// Makes one menu from the table. The slots capture the menu itself, because targetProject needs to
// know which menu a command came from. Titles and states set here are provisional, as updateMenu
// runs on aboutToShow.
QMenu* ProjectsListMenus::makeMenu(const char* name) {
    auto* menu = new QMenu(host_);
    menu->setObjectName(name);
    for (const Item& item : menuItems()) {
        if (!item.name) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setObjectName(item.name);
        tagCommand(action, item.command);
        connect(action, &QAction::triggered, this, [this, menu, command = item.command] { perform(command, menu); });
        if (item.command == Command::showInFinder) {
            // Rebuilt with the editors each time the menu opens.
            QAction* openWith = menu->addMenu(new QMenu("Open With", menu));
            openWith->setObjectName(openWithItemName);
            tagCommand(openWith, Command::openWithEditor);
        }
    }
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    return menu;
}

// Returns the first top-level item tagged with the command, or null. The Terminal entry sits
// inside the Open With submenu, so asking for openWithTerminal finds nothing here.
QAction* ProjectsListMenus::action(QMenu* menu, ProjectsPaneCommand command) {
    for (QAction* action : menu->actions())
        if (commandOf(action) == command) return action;
    return nullptr;
}

void ProjectsListMenus::attachTo(ProjectsOutlineView* outline, ProjectsTreeItemModel* model) {
    outline_ = outline;
    model_ = model;
    // The outline records the clicked row and rings it while the menu is
    // open.
    outline->setContextMenuProvider([this](const QModelIndex& clicked) {
        // The row has to be recorded before the menu is returned: updateMenu reads it as the menu
        // opens.
        setClickedRow(clicked);
        return contextual_;
    });
    // The outline is the receiver, so the connection ends with it and the captured pointer is not
    // used afterwards. This clears the outline's mark, while the recorded row is kept.
    connect(this, &ProjectsListMenus::contextualMenuClosed, outline, [outline] {
        outline->setContextualMenuTarget({});
    });
}

// Remembers the row by its object's ID and kind, not by its index, which may not outlast a change
// of the model. Clearing first makes an invalid index, or a missing model, mean no clicked row,
// written as -1.
void ProjectsListMenus::setClickedRow(const QModelIndex& row) {
    clickedObject_ = 0;
    clickedIsGroup_ = false;
    clickedRow_ = -1;
    if (!row.isValid() || !model_) return;
    // The row's place among the shown rows, counted from the top.
    clickedRow_ = 0;
    // The lower bound keeps a row the outline cannot place from reading as -1, which would mean no
    // row was clicked.
    if (outline_) clickedRow_ = std::max(0, outline_->rowOf(row));
    clickedObject_ = model_->data(row, ProjectsTreeItemModel::ObjectIDRole).toLongLong();
    clickedIsGroup_ = model_->data(row, ProjectsTreeItemModel::IsGroupRole).toBool();
}

// Finds the recorded row's present index. A project is asked of the model by ID; a group is
// searched for among the top-level rows. Nothing comes back when the object no longer has a row.
std::optional<QModelIndex> ProjectsListMenus::clickedIndex() const {
    if (clickedRow_ == -1 || !model_ || !env_.tree) return std::nullopt;
    if (!clickedIsGroup_) {
        const QModelIndex row = model_->indexOfProject(clickedObject_);
        if (row.isValid()) return row;
        return std::nullopt;
    }
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QModelIndex group = model_->index(r, 0);
        if (model_->data(group, ProjectsTreeItemModel::ObjectIDRole).toLongLong() == clickedObject_) return group;
    }
    return std::nullopt;
}

// Gathers the facts the policy decides from. Clicked objects are looked up again by ID, so one
// that is gone leaves its field unset. Without a tree or a model controller the matching facts
// keep their defaults.
ProjectsPaneMenuContext ProjectsListMenus::context(ProjectsPaneMenuKind kind) const {
    ProjectsPaneMenuContext c;
    c.kind = kind;
    c.owner = owner_;
    c.clickedRow = clickedRow_;
    ObjectContext* store = env_.tree ? env_.tree->context() : nullptr;
    if (clickedRow_ != -1 && store) {
        if (clickedIsGroup_) {
            if (const auto* group = ModelLookups::object<LPGroup>(clickedObject_, store))
                c.clickedGroup = ProjectsPaneMenuGroup::of(*group);
        } else if (const auto* project = ModelLookups::object<LPProject>(clickedObject_, store)) {
            c.clickedProject = ProjectsPaneMenuProject::of(*project);
        }
    }
    if (env_.tree)
        if (const LPProject* current = env_.tree->selectedProjectOrFramework())
            c.selectedProject = ProjectsPaneMenuProject::of(*current);
    if (env_.modelController) {
        c.modelIsBusy = env_.modelController->queue().isBusy();
        // The library is counted for the popover alone; with another owner libraryIsEmpty keeps
        // its default.
        if (owner_ == ProjectsPaneMenuOwner::popover)
            c.libraryIsEmpty = env_.modelController->groups().numberOfProjectsAndFrameworks().get() == 0;
    }
    c.buildIsRunning = env_.buildIsRunning && env_.buildIsRunning();
    return c;
}

// Finds the project a command acts on. A context menu opened on a project's row means that
// project, even if another is selected; a group's row, empty space and the other menu mean the
// tree's selection. Without a tree the result is null.
LPProject* ProjectsListMenus::targetProject(const QMenu* menu) const {
    if (!env_.tree) return nullptr;
    if (menu == contextual_ && clickedRow_ != -1 && !clickedIsGroup_)
        if (ObjectContext* store = env_.tree->context())
            if (auto* project = ModelLookups::object<LPProject>(clickedObject_, store)) return project;
    return env_.tree->selectedProjectOrFramework();
}

void ProjectsListMenus::updateMenu(QMenu* menu) {
    if (menu != contextual_ && menu != static_) return;
    const ProjectsPaneMenuKind kind =
        menu == contextual_ ? ProjectsPaneMenuKind::contextual : ProjectsPaneMenuKind::popupButton;
    // Both submenus are rebuilt before the loop, so that the agent item, a new object at this
    // opening, gets its state from the policy too.
    rebuildOpenWith(menu, targetProject(menu));
    rebuildAgentItem(menu);
    const ProjectsPaneMenuContext facts = context(kind);
    for (QAction* item : menu->actions()) {
        const std::optional<Command> command = commandOf(item);
        if (!command) continue;
        const ProjectsPaneMenuState state = ProjectsPaneMenuPolicy::state(*command, facts);
        if (state.title) item->setText(QString::fromStdString(*state.title));
        item->setEnabled(state.isEnabled);
    }
    // Inside "Open With" the terminal follows its own rule.
    QAction* openWithItem = menu->findChild<QAction*>(openWithItemName);
    if (openWithItem && openWithItem->menu()) {
        for (QAction* item : openWithItem->menu()->actions())
            if (commandOf(item) == Command::openWithTerminal)
                item->setEnabled(ProjectsPaneMenuPolicy::state(Command::openWithTerminal, facts).isEnabled);
    }
}

void ProjectsListMenus::rebuildOpenWith(QMenu* menu, LPProject* target) {
    // The item is owned by its submenu, a child of the menu; findChild searches deeper than direct
    // children and so reaches it.
    QAction* item = menu->findChild<QAction*>(openWithItemName);
    if (!item || !item->menu()) return;
    QMenu* openWith = item->menu();
    // clear() also deletes the old entries, with their connections, so that reopening does not
    // pile them up.
    openWith->clear();
    const std::string root = target ? ModelLookups::rootPath(target).value_or("") : "";
    if (!root.empty()) {
        for (const DesktopApplication& application : DesktopServices::shared().applicationsForFile(root)) {
            QAction* editor = openWith->addAction(QString::fromStdString(application.name));
            editor->setObjectName(QString::fromStdString("openWithEditor:" + application.id));
            // The desktop entry's icon: a file, or a name in the icon theme.
            const QString icon = QString::fromStdString(application.icon);
            if (!icon.isEmpty()) editor->setIcon(icon.startsWith('/') ? QIcon(icon) : QIcon::fromTheme(icon));
            connect(editor, &QAction::triggered, this,
                    [this, menu, id = application.id] { openWithEditor(menu, id); });
        }
    }
    // From here on the entries do not depend on a root: without a project folder the submenu holds
    // just the Terminal entry, which updateMenu then enables or disables.
    openWith->addSeparator();
    QAction* terminal = openWith->addAction(QIcon::fromTheme("utilities-terminal"), "Terminal");
    terminal->setObjectName("openWithTerminalMenuAction");
    tagCommand(terminal, Command::openWithTerminal);
    connect(terminal, &QAction::triggered, this, [this, menu] { perform(Command::openWithTerminal, menu); });
}

void ProjectsListMenus::rebuildAgentItem(QMenu* menu) {
    // Only the item of the previous opening.
    for (QAction* old : menu->actions()) {
        if (old->objectName() == AgentMenu::itemIdentifier) {
            menu->removeAction(old);
            // The submenu owns its item.
            delete old->menu();
            break;
        }
    }
    const std::vector<AgentToolingTarget> agents = env_.detectedAgents();
    // The old item is already gone here, so with no agents, or no entries below, the menu simply
    // has none.
    if (agents.empty()) return;
    const std::vector<AgentMenu::Entry> entries = AgentMenu::entries(agents, env_.installedTerminals());
    if (entries.empty()) return;
    auto* submenu = new QMenu(AgentMenu::title, menu);
    for (const AgentMenu::Entry& entry : entries) {
        if (entry.separatorBefore) submenu->addSeparator();
        QAction* start = submenu->addAction(QString::fromStdString(entry.title));
        start->setObjectName(QString::fromStdString("openWithAgent:" + entry.request.command + ":" +
                                                    entry.request.terminal.terminal.program));
        // The terminal's icon from the icon theme (loaded once by Qt).
        start->setIcon(QIcon::fromTheme(QString::fromStdString(entry.request.terminal.terminal.program),
                                        QIcon::fromTheme("utilities-terminal")));
        // The request is copied, since entries ends with this function while the item lives until
        // the next opening.
        connect(start, &QAction::triggered, this,
                [this, menu, request = entry.request] { openWithAgent(menu, request); });
    }
    QAction* item = submenu->menuAction();
    item->setObjectName(AgentMenu::itemIdentifier);
    tagCommand(item, Command::openWithAgent);
    // Right after "Open With", or at the end.
    QAction* openWith = menu->findChild<QAction*>(openWithItemName);
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = openWith ? actions.indexOf(openWith) : -1;
    // insertAction puts an item before another, so the one after Open With is the mark. In these
    // menus Open With is at 1 and a separator at 2, so the agent item becomes the new 2.
    if (at >= 0 && at + 1 < actions.size())
        menu->insertAction(actions.at(at + 1), item);
    else
        menu->addAction(item);
}

// The target and its folder are worked out again at the click. Nothing opens if the application is
// no longer among those offered for the folder.
void ProjectsListMenus::openWithEditor(QMenu* menu, const std::string& applicationId) {
    LPProject* target = targetProject(menu);
    const std::string root = target ? ModelLookups::rootPath(target).value_or("") : "";
    if (root.empty()) return;
    for (const DesktopApplication& application : DesktopServices::shared().applicationsForFile(root))
        if (application.id == applicationId) {
            DesktopServices::shared().openWith(application, {root});
            return;
        }
}

void ProjectsListMenus::openWithAgent(QMenu* menu, const AgentSessionRequest& request) {
    LPProject* target = targetProject(menu);
    const std::string root = target ? ModelLookups::rootPath(target).value_or("") : "";
    if (root.empty()) return;
    try {
        // Exceptions must not travel through Qt's signal delivery, so a failed launch ends here as
        // a message; without a presentError hook nothing is shown.
        env_.launchAgent(request, root);
    } catch (const std::exception& error) {
        if (env_.presentError) env_.presentError(error.what());
    }
}

// Carries out one command. Project and folder are found anew, and the cases check what they need,
// because the model can change between the menu's opening and the choice.
void ProjectsListMenus::perform(ProjectsPaneCommand command, QMenu* menu) {
    ModelController* model = env_.modelController;
    LPProject* target = targetProject(menu);
    const std::string root = target ? ModelLookups::rootPath(target).value_or("") : "";
    switch (command) {
        case Command::showInFinder:
            if (!root.empty()) DesktopServices::shared().revealFiles({root});
            break;
        case Command::openWithTerminal:
            if (!root.empty()) DesktopServices::shared().openTerminal(root);
            break;
        case Command::openWithEditor:
        case Command::openWithAgent:
            // Chosen through their submenus' entries.
            break;
        case Command::refreshProject:
            if (target && model) model->queue().refreshProjectsOrFrameworks({target});
            break;
        case Command::buildProject:
            if (target && env_.buildProject) env_.buildProject(target);
            break;
        case Command::renameProject:
            renameProject(menu);
            break;
        case Command::removeProject:
            if (!target || !model) break;
            // Editing ends first, while the edited row still exists.
            if (env_.endTextEditing) env_.endTextEditing();
            model->lifecycle().remove(target, true);
            break;
        case Command::refreshAll:
            if (model) model->queue().refreshAllProjectsAndFrameworks(this);
            break;
        case Command::orderAlphabetically:
            orderAlphabetically();
            break;
        case Command::newGroup:
            if (!model || model->queue().isBusy()) break;
            model->groups().addCustomProjectsGroup();
            if (env_.tree) env_.tree->rearrangeObjects();
            break;
        case Command::renameGroup:
        case Command::deleteGroup: {
            // These two act on the clicked row's group, with no fallback to the selection; a click
            // on a project's row does nothing.
            if (!model || model->queue().isBusy() || clickedRow_ == -1 || !clickedIsGroup_ || !env_.tree)
                break;
            ObjectContext* store = env_.tree->context();
            auto* group = store ? ModelLookups::object<LPGroup>(clickedObject_, store) : nullptr;
            if (!group) break;
            if (command == Command::renameGroup) {
                if (const auto row = clickedIndex()) editRow(*row);
            } else {
                if (env_.endTextEditing) env_.endTextEditing();
                model->groups().deleteCustomProjectsGroup(group);
            }
            break;
        }
    }
}

// Edits the clicked row when the context menu was opened on one, otherwise the first selected row.
// If the clicked project has no row any more, nothing is edited, rather than the selected project
// by mistake.
void ProjectsListMenus::renameProject(QMenu* menu) {
    if (!outline_) return;
    if (menu == contextual_ && clickedRow_ != -1) {
        // A group's row is renamed through its own command.
        if (clickedIsGroup_) return;
        if (const auto row = clickedIndex()) editRow(*row);
        return;
    }
    const QModelIndexList selected = outline_->selectionModel() ? outline_->selectionModel()->selectedRows()
                                                                : QModelIndexList{};
    if (!selected.isEmpty()) editRow(selected.front());
}

void ProjectsListMenus::editRow(const QModelIndex& row) {
    if (!outline_) return;
    outline_->setCurrentIndex(row);
    outline_->edit(row);
}

// Numbers the whole library by name, projects first and frameworks after them with one running
// index: two projects get 0 and 1, three frameworks 2, 3 and 4. Groups are not looked at, so
// inside a group the numbers rise by name but can leave gaps.
void ProjectsListMenus::orderAlphabetically() {
    if (!env_.modelController || !env_.tree) return;
    ObjectContext* store = env_.tree->context();
    if (!store) return;
    ModelLookups::ProjectsAndFrameworks lists = ModelLookups::projectsAndFrameworks(store);
    auto byName = [](const LPProject* a, const LPProject* b) {
        return finderLess(a->displayValue().value_or(""), b->displayValue().value_or(""));
    };
    std::stable_sort(lists.projects.begin(), lists.projects.end(), byName);
    std::stable_sort(lists.frameworks.begin(), lists.frameworks.end(), byName);
    std::vector<LPProject*> all = lists.projects;
    all.insert(all.end(), lists.frameworks.begin(), lists.frameworks.end());
    std::int64_t index = 0;
    for (LPProject* project : all) {
        // A new order is no change of the project's settings file.
        env_.modelController->configFiles().willChangeNonsyncingAttribute(project);
        project->setSortIndex(index++);
    }
    // Called once after the loop, when the new numbers are complete.
    env_.tree->rearrangeObjects();
}

}  // namespace pelorin
