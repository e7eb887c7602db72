/*
 * Builds the menu bar and the tray menu out of commands and keeps their items in step with the
 * application. add ties an action to a command and records it in built_; choosing the item leads
 * to perform, which looks up the handler in handlers_ at that moment. Title and enabled state come
 * from one rule, the static validate, fed with the presence of a handler and the facts from the
 * callback. It is applied when a menu opens, when a handler changes and after building. The Edit
 * menu's text commands stay outside this and follow the focused field.
 */
#include "ui/window/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

#include "ui/kit/FieldEditCommands.h"

namespace pelorin {

namespace {

struct CommandName {
    MainMenu::Command command;
    const char* identifier;
};

// add uses these strings as the object names of the actions. A command without a row here gets an
// empty identifier, and its actions no name.
constexpr CommandName kNames[] = {
    {MainMenu::Command::showFilesView, "showFilesViewMenuAction"},
    {MainMenu::Command::showLogView, "showLogViewMenuAction"},
    {MainMenu::Command::showProjectSettingsView, "showProjectSettingsViewMenuAction"},
    {MainMenu::Command::showComponentsView, "showComponentsViewMenuAction"},
    {MainMenu::Command::showBuildView, "showBuildViewMenuAction"},
    {MainMenu::Command::toggleProjectsSidebar, "toggleProjectsSidebarMenuAction"},
    {MainMenu::Command::toggleSplashScreen, "toggleSplashScreenMenuAction"},
    {MainMenu::Command::installAgentSkills, "installAgentSkillsMenuAction"},
    {MainMenu::Command::removeAgentSkills, "removeAgentSkillsMenuAction"},
    {MainMenu::Command::bestDefaultsForBuildFolders, "bestDefaultsForBuildFoldersMenuAction"},
    {MainMenu::Command::configureGitProtocol, "configureGitProtocolMenuAction"},
    {MainMenu::Command::showAppWindow, "showAppWindow"},
    {MainMenu::Command::refreshAllProjectsAndFrameworks, "refreshAllProjectsAndFrameworksAction"},
    {MainMenu::Command::openPreferencesWindow, "openPreferencesWindow"},
    {MainMenu::Command::openAboutWindow, "openAboutWindow"},
    {MainMenu::Command::showHelp, "showHelp"},
    {MainMenu::Command::submitCrashReports, "submitCrashReports"},
    {MainMenu::Command::checkForUpdates, "checkForUpdates"},
    {MainMenu::Command::quitApp, "quitApp"},
    {MainMenu::Command::addNewProject, "addNewProjectMenuAction"},
    {MainMenu::Command::addNewFramework, "addNewFrameworkMenuAction"},
    {MainMenu::Command::addNewZurbFoundationProject, "addNewZurbFoundationProjectMenuAction"},
    {MainMenu::Command::addNewTailwindCSSProject, "addNewTailwindCSSProjectMenuAction"},
    {MainMenu::Command::addNewBootstrapProject, "addNewBootstrapProjectMenuAction"},
    {MainMenu::Command::editDefaultsForNewProjects, "editDefaultsForNewProjectsMenuAction"},
    {MainMenu::Command::pauseAllFileWatching, "pauseAllFileWatchingMenuAction"},
    {MainMenu::Command::sendFeedback, "sendFeedbackMenuAction"},
    {MainMenu::Command::followTheDeveloper, "followTheDeveloperMenuAction"},
    {MainMenu::Command::previewInBrowser, "previewInBrowserMenuAction"},
    {MainMenu::Command::find, "findMenuAction"},
    {MainMenu::Command::closeWindow, "closeWindowMenuAction"},
};

}  // namespace

QString MainMenu::identifier(Command command) {
    for (const CommandName& name : kNames)
        if (name.command == command) return QString::fromLatin1(name.identifier);
    return {};
}

QString MainMenu::feedbackMailURL(const QString& recipient, const QString& build) {
    // Everything but the unreserved characters is encoded, so that an "&"
    // or a "?" cannot end the field it is in.
    const QByteArray to = QUrl::toPercentEncoding(recipient, "@");
    // The build goes in before the encoding, so it is encoded as well; only the parentheses are
    // spared. Build "7&8" gives "Pelorin%20Feedback%20(Build%207%268)".
    const QByteArray subject = QUrl::toPercentEncoding(QString("Pelorin Feedback (Build %1)").arg(build), "()");
    // Both values go in with a single arg call because encoded text contains percent signs. A
    // recipient with "a+b" becomes "a%2Bb", and a second call in a chain would take that "%2" for
    // the subject's place.
    return QString("mailto:%1?SUBJECT=%2").arg(QString::fromLatin1(to), QString::fromLatin1(subject));
}

// Works only from its arguments. `title` is the title the item was built with: the three toggles
// replace it, the other commands keep it. Without a handler the item is disabled whatever the
// facts say. For a splash screen that is visible and still animating, the result is "Hide Splash
// Screen", disabled.
MainMenu::ItemState MainMenu::validate(Command command, const QString& title, bool hasHandler, const Facts& facts) {
    ItemState state{title, hasHandler};
    switch (command) {
        case Command::toggleProjectsSidebar:
            state.title = facts.projectsSidebarCollapsed ? "Show Projects Sidebar" : "Hide Projects Sidebar";
            break;
        case Command::toggleSplashScreen:
            state.title = facts.splashVisible ? "Hide Splash Screen" : "Show Splash Screen";
            state.enabled = hasHandler && !facts.splashAnimating;
            break;
        case Command::pauseAllFileWatching:
            state.title = facts.fileWatchingPaused ? "Resume All File-Watching" : "Pause All File-Watching";
            break;
        case Command::checkForUpdates: state.enabled = hasHandler && facts.canCheckForUpdates; break;
        default: break;
    }
    return state;
}

MainMenu::MainMenu(Handlers handlers, std::function<Facts()> facts, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), facts_(std::move(facts)) {}

// The tray menu has no parent, so it is deleted here. This must happen while built_ still exists,
// because the menu takes its actions with it and each of them erases its entry as it goes.
MainMenu::~MainMenu() { delete trayMenu_; }

// An empty handler removes the command's entry, which disables its items. The loop goes on after a
// match, as one command can have an item in the menu bar and another in the tray menu.
void MainMenu::setHandler(Command command, std::function<void()> handler) {
    if (handler)
        handlers_[command] = std::move(handler);
    else
        handlers_.erase(command);
    // Its items, and their keys, follow at once, not when a menu next opens.
    const Facts facts = facts_ ? facts_() : Facts{};
    for (auto& [action, built] : built_) {
        if (built.command != command) continue;
        const ItemState state = validate(built.command, built.title, hasHandler(built.command), facts);
        action->setText(state.title);
        action->setEnabled(state.enabled);
    }
}

// The stored function is tested too, because the handlers passed to the constructor are taken as
// they are and may include an empty one.
bool MainMenu::hasHandler(Command command) const {
    const auto it = handlers_.find(command);
    return it != handlers_.end() && it->second;
}

// A command without a handler is ignored, so callers need not ask hasHandler first.
void MainMenu::perform(Command command) {
    const auto it = handlers_.find(command);
    if (it == handlers_.end() || !it->second) return;
    // The handler may replace itself; run a copy.
    const std::function<void()> handler = it->second;
    handler();
}

QAction* MainMenu::add(QMenu& menu, Command command, const QString& title) {
    QAction* action = menu.addAction(title);
    action->setObjectName(identifier(command));
    // The title is kept because validate overwrites the action's own text; each pass starts again
    // from this one.
    built_[action] = {command, title};
    // The entry has to go with its action, or the next pass over built_ would use a deleted
    // object. The pointer serves only as a key here, since the action is already being destroyed.
    connect(action, &QObject::destroyed, this, [this, action] { built_.erase(action); });
    // The command is captured, not its handler, so a handler set or removed after the menus were
    // built counts from the next click.
    connect(action, &QAction::triggered, this, [this, command] { perform(command); });
    return action;
}

void MainMenu::validate(QMenu& menu) {
    // Asked once for the whole menu, so that its items all reflect the same moment. Without a
    // callback the default Facts apply.
    const Facts facts = facts_ ? facts_() : Facts{};
    for (QAction* action : menu.actions()) {
        const auto it = built_.find(action);
        // Separators, submenus and the text commands of the Edit menu have no entry in built_ and
        // are left as they are.
        if (it == built_.end()) continue;
        const ItemState state = validate(it->second.command, it->second.title, hasHandler(it->second.command), facts);
        action->setText(state.title);
        action->setEnabled(state.enabled);
    }
}

// Goes through built_ instead of a menu, so it also reaches the items in submenus and, once that
// is made, the tray menu.
void MainMenu::validateAll() {
    const Facts facts = facts_ ? facts_() : Facts{};
    for (auto& [action, built] : built_) {
        const ItemState state = validate(built.command, built.title, hasHandler(built.command), facts);
        action->setText(state.title);
        action->setEnabled(state.enabled);
    }
}

// Empty until a menu with the command has been built. With both the menu bar and the tray menu
// made, quitApp yields two actions, in the order of built_ and not that of the menus.
std::vector<QAction*> MainMenu::actions(Command command) const {
    std::vector<QAction*> found;
    for (const auto& [action, built] : built_)
        if (built.command == command) found.push_back(action);
    return found;
}

void MainMenu::fillMenuBar(QMenuBar& bar) {
    // Keyboard shortcuts work while a menu is closed too, so every menu is
    // validated whenever any of them opens, and at once.
    auto menu = [this, &bar](const QString& title, const char* name) {
        QMenu* m = bar.addMenu(title);
        m->setObjectName(name);
        connect(m, &QMenu::aboutToShow, this, [this, m] { validate(*m); });
        return m;
    };
    auto shortcut = [](QAction* action, const QKeySequence& keys) {
        action->setShortcut(keys);
        return action;
    };

    QMenu* app = menu("&Pelorin", "applicationMenu");
    add(*app, Command::openAboutWindow, "About Pelorin");
    add(*app, Command::checkForUpdates, "Check for Updates\u2026");
    app->addSeparator();
    // The desktop's Preferences key where it has one, and Ctrl+, always.
    QList<QKeySequence> preferencesKeys = QKeySequence::keyBindings(QKeySequence::Preferences);
    // Qt shows the first shortcut of the list in the menu, so Ctrl+, is put in front. If the
    // platform's list already has it, the list stays unchanged and the key is not bound twice.
    if (!preferencesKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)))
        preferencesKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    add(*app, Command::openPreferencesWindow, "Preferences\u2026")->setShortcuts(preferencesKeys);
    app->addSeparator();
    add(*app, Command::installAgentSkills, "Install AI Agent Skills\u2026");
    add(*app, Command::removeAgentSkills, "Remove AI Agent Skills\u2026");
    app->addSeparator();
    shortcut(add(*app, Command::quitApp, "Quit Pelorin"), QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* file = menu("&File", "fileMenu");
    shortcut(add(*file, Command::addNewProject, "Add Project\u2026"), QKeySequence(Qt::CTRL | Qt::Key_O));
    add(*file, Command::addNewFramework, "Add Framework\u2026");
    QMenu* templates = file->addMenu("New Project From Template");
    templates->setObjectName("newProjectFromTemplateMenu");
    // validate does not descend into submenus, so opening the File menu leaves these items alone
    // and this menu needs a connection of its own.
    connect(templates, &QMenu::aboutToShow, this, [this, templates] { validate(*templates); });
    add(*templates, Command::addNewZurbFoundationProject, "Foundation Project\u2026");
    add(*templates, Command::addNewTailwindCSSProject, "Tailwind CSS Project\u2026");
    add(*templates, Command::addNewBootstrapProject, "Bootstrap Project\u2026");
    file->addSeparator();
    add(*file, Command::editDefaultsForNewProjects, "Edit Defaults For New Projects");
    add(*file, Command::bestDefaultsForBuildFolders, "Use Build Folders For New Projects\u2026");
    add(*file, Command::configureGitProtocol, "Git Protocol Selection\u2026");
    file->addSeparator();
    shortcut(add(*file, Command::refreshAllProjectsAndFrameworks, "Refresh All Projects"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    shortcut(add(*file, Command::pauseAllFileWatching, "Pause All File-Watching"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    shortcut(add(*file, Command::previewInBrowser, "Preview in Browser"), QKeySequence(Qt::CTRL | Qt::Key_B));
    file->addSeparator();
    shortcut(add(*file, Command::closeWindow, "Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W));

    QMenu* edit = menu("&Edit", "editMenu");
    // The text commands act on the field that had the keyboard when the menu
    // opened. Their keys are shown, not taken: the field handles them itself,
    // and a list keeps its own Ctrl+A and Ctrl+C.
    auto field = std::make_shared<QPointer<QWidget>>();
    std::vector<std::pair<QAction*, FieldEditCommands::Command>> fieldActions;
    for (const FieldEditCommands::Item& item : FieldEditCommands::items()) {
        // Qt draws the text after a tab in the shortcut column, so the keys appear there without
        // the action having a shortcut.
        QAction* action = edit->addAction(QString(item.title) + '\t' + QKeySequence(item.keys).toString(QKeySequence::NativeText));
        action->setObjectName(item.objectName);
        // No field is known yet. As these items are not in built_, it is the opening of this menu
        // that enables them.
        action->setEnabled(false);
        const FieldEditCommands::Command command = item.command;
        connect(action, &QAction::triggered, this, [field, command] {
            // Uses the current focus when no field was noted or the noted one is gone. The note is
            // cleared before the command runs.
            QWidget* target = *field ? field->data() : QApplication::focusWidget();
            *field = nullptr;
            FieldEditCommands::perform(command, target);
        });
        fieldActions.emplace_back(action, command);
        if (command == FieldEditCommands::Command::redo || command == FieldEditCommands::Command::paste)
            edit->addSeparator();
    }
    // Connected after the loop because the lambda takes a copy of fieldActions, which would
    // otherwise lack items. The window is looked up now as well, so the bar must already sit in
    // its window when fillMenuBar is called.
    connect(edit, &QMenu::aboutToShow, this, [field, fieldActions, window = QPointer<QWidget>(bar.window())] {
        QWidget* focus = QApplication::focusWidget();
        // When no widget of the application has the focus, the window still remembers which of its
        // children had it last.
        if (!focus && window) focus = window->focusWidget();
        *field = focus;
        for (const auto& [action, command] : fieldActions)
            action->setEnabled(FieldEditCommands::canPerform(command, *field));
    });
    edit->addSeparator();
    shortcut(add(*edit, Command::find, "Find"), QKeySequence::Find);

    QMenu* view = menu("&View", "viewMenu");
    shortcut(add(*view, Command::showFilesView, "Files"), QKeySequence(Qt::CTRL | Qt::Key_1));
    shortcut(add(*view, Command::showLogView, "Log"), QKeySequence(Qt::CTRL | Qt::Key_2));
    shortcut(add(*view, Command::showProjectSettingsView, "Project Settings"), QKeySequence(Qt::CTRL | Qt::Key_3));
    shortcut(add(*view, Command::showComponentsView, "Packages"), QKeySequence(Qt::CTRL | Qt::Key_4));
    shortcut(add(*view, Command::showBuildView, "Build"), QKeySequence(Qt::CTRL | Qt::Key_5));
    view->addSeparator();
    // Only a starting title; validate replaces it according to whether the sidebar is collapsed.
    shortcut(add(*view, Command::toggleProjectsSidebar, "Hide Projects Sidebar"),
             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    add(*view, Command::toggleSplashScreen, "Show Splash Screen");

    QMenu* window = menu("&Window", "windowMenu");
    add(*window, Command::showAppWindow, "Pelorin Window");

    QMenu* help = menu("&Help", "helpMenu");
    shortcut(add(*help, Command::showHelp, "Pelorin Help"), QKeySequence::HelpContents);
    add(*help, Command::sendFeedback, "Send Feedback\u2026");
    add(*help, Command::followTheDeveloper, "Follow the Developer");
    help->addSeparator();
    add(*help, Command::submitCrashReports, "Submit Crash Reports\u2026");

    // A new action starts out enabled. This pass disables those without a handler before their
    // keys can be used.
    validateAll();
}

// Made on the first call and handed out again afterwards, so its items enter built_ once. The menu
// stays owned by this object; callers must not delete it.
QMenu* MainMenu::trayMenu() {
    if (trayMenu_) return trayMenu_;
    trayMenu_ = new QMenu;
    trayMenu_->setObjectName("statusBarMenu");
    connect(trayMenu_, &QMenu::aboutToShow, this, [this] {
        // Emitted before the items are worked out, so that what a directly connected slot changes
        // in the handlers or the facts already shows in this opening.
        emit trayMenuWillOpen();
        validate(*trayMenu_);
    });
    add(*trayMenu_, Command::showAppWindow, "Show Pelorin");
    trayMenu_->addSeparator();
    // Replaces the object name that add has set, so this item can be told from the menu bar's item
    // for the same command.
    add(*trayMenu_, Command::pauseAllFileWatching, "Pause All File-Watching")
        ->setObjectName("statusBarMenuPauseFileWatchingMenuItem");
    add(*trayMenu_, Command::refreshAllProjectsAndFrameworks, "Refresh All Projects");
    add(*trayMenu_, Command::previewInBrowser, "Preview in Browser");
    trayMenu_->addSeparator();
    add(*trayMenu_, Command::addNewProject, "Add Project\u2026");
    add(*trayMenu_, Command::openPreferencesWindow, "Preferences\u2026");
    add(*trayMenu_, Command::openAboutWindow, "About Pelorin");
    trayMenu_->addSeparator();
    add(*trayMenu_, Command::quitApp, "Quit Pelorin");
    // Gives the items their titles and states before the menu is opened for the first time.
    validate(*trayMenu_);
    return trayMenu_;
}

}  // namespace pelorin
