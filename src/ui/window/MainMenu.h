#pragma once
// The application's menus: the menu bar of the main window and the tray
// icon's menu. Every item stands for one command; the window's controller
// says what each command does (Handlers) and the menu never acts on its
// own. Before a menu opens its items are validated: a command without a
// handler is disabled, a few titles follow the window's state (the pause
// items, the projects sidebar, the welcome page), and the update check is
// enabled only while updates can be checked. Actions carry their command's
// identifier as their object name. Main thread only.
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace pelorin {

class MainMenu : public QObject {
    Q_OBJECT

public:
    enum class Command {
        showFilesView,
        showLogView,
        showProjectSettingsView,
        showComponentsView,
        showBuildView,
        toggleProjectsSidebar,
        toggleSplashScreen,
        installAgentSkills,
        removeAgentSkills,
        bestDefaultsForBuildFolders,
        configureGitProtocol,
        showAppWindow,
        refreshAllProjectsAndFrameworks,
        openPreferencesWindow,
        openAboutWindow,
        showHelp,
        submitCrashReports,
        checkForUpdates,
        quitApp,
        addNewProject,
        addNewFramework,
        addNewZurbFoundationProject,
        addNewTailwindCSSProject,
        addNewBootstrapProject,
        editDefaultsForNewProjects,
        pauseAllFileWatching,
        sendFeedback,
        followTheDeveloper,
        previewInBrowser,
        find,
        closeWindow,
    };

    // What the titles and the enabled states follow.
    struct Facts {
        bool projectsSidebarCollapsed = false;
        bool splashVisible = false;
        bool splashAnimating = false;
        bool fileWatchingPaused = false;
        bool canCheckForUpdates = false;
    };

    struct ItemState {
        QString title;
        bool enabled = false;
        bool operator==(const ItemState&) const = default;
    };

    // The title and enabled state of an item of `command`, whose title as
    // built is `title`; `hasHandler`: something performs the command.
    static ItemState validate(Command command, const QString& title, bool hasHandler, const Facts& facts);
    // The action's object name for a command ("pauseAllFileWatchingMenuAction").
    static QString identifier(Command command);
    // The feedback mail's address: the recipient and a subject naming the
    // build, each percent-encoded for a query.
    static QString feedbackMailURL(const QString& recipient, const QString& build);

    using Handlers = std::map<Command, std::function<void()>>;

    // `facts` is asked each time a menu is about to open.
    MainMenu(Handlers handlers, std::function<Facts()> facts, QObject* parent = nullptr);
    ~MainMenu() override;

    // Fills the menu bar with the application's menus.
    void fillMenuBar(QMenuBar& bar);
    // The tray icon's menu (made on first use, owned by this object).
    QMenu* trayMenu();

    // A command's handler (replacing one given before; empty removes it);
    // its items are enabled or disabled at once.
    void setHandler(Command command, std::function<void()> handler);
    bool hasHandler(Command command) const;

    // Brings every item of every menu in line with the facts now.
    void validateAll();
    // Every action made for `command`, in every menu.
    std::vector<QAction*> actions(Command command) const;

signals:
    // The tray icon's menu is about to open.
    void trayMenuWillOpen();

private:
    QAction* add(QMenu& menu, Command command, const QString& title);
    void validate(QMenu& menu);
    void perform(Command command);

    Handlers handlers_;
    std::function<Facts()> facts_;
    // Each action's command and its title as built.
    struct Built {
        Command command;
        QString title;
    };
    std::map<QAction*, Built> built_;
    QMenu* trayMenu_ = nullptr;
};

}  // namespace pelorin
