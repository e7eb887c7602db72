#include "ui/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <vector>

#include "agent/tooling/AgentToolingInstaller.h"
#include "agent/wire/AgentBuildOutcome.h"
#include "app/SpinnerStack.h"
#include "app/TaskGroupNotifications.h"
#include "app/UserNotifier.h"
#include "app/WindowAppOperations.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "packages/ChangelogPage.h"
#include "packages/PackageAction.h"
#include "packages/PackageActionRunner.h"
#include "pipeline/BuildTaskGroupType.h"
#include "pipeline/BundledTools.h"
#include "pipeline/Compiler.h"
#include "pipeline/MarkdownEngine.h"
#include "pipeline/TaskGroupRunner.h"
#include "platform/AlertService.h"
#include "platform/CrashNote.h"
#include "platform/DesktopLaunch.h"
#include "platform/DesktopServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Process.h"
#include "platform/UserDefaults.h"
#include "preview/PreviewBrowser.h"
#include "preview/PreviewTLSManager.h"
#include "preview/ServerController.h"
#include "scripting/AgentToolingOffer.h"
#include "shared/DefaultsKeys.h"
#include "shared/SpinnerItem.h"
#include "shared/Version.h"
#include "ui/files/FilesListPane.h"
#include "ui/files/FilesListQuickLookSource.h"
#include "ui/files/FilesListScopePopover.h"
#include "ui/files/FilesOutlineView.h"
#include "ui/files/FilesTreeController.h"
#include "ui/files/QuickLookCoordinator.h"
#include "ui/inspectors/FileInspectorPane.h"
#include "ui/inspectors/GeneralFileInspectorPanes.h"
#include "ui/inspectors/RootInspectorPane.h"
#include "ui/inspectors/options/FileOptionPane.h"
#include "ui/kit/ApplicationLook.h"
#include "ui/kit/FocusIndicator.h"
#include "ui/kit/OneLineText.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ServerButton.h"
#include "ui/kit/WindowAlertPresenter.h"
#include "ui/kit/WindowPlacement.h"
#include "ui/log/LogPane.h"
#include "ui/log/LogScopePopover.h"
#include "ui/packages/PackageInspectorPane.h"
#include "ui/packages/PackagesListPane.h"
#include "ui/preferences/BrowsersPrefPane.h"
#include "ui/preferences/GeneralPrefPane.h"
#include "ui/preferences/NotificationsPrefPane.h"
#include "ui/preferences/PreferencesWindow.h"
#include "ui/projects/ProjectIconButton.h"
#include "ui/projects/ProjectIconDrop.h"
#include "ui/projects/ProjectsListMenus.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsPane.h"
#include "ui/projects/ProjectsPopover.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/settings/ProjectWidePanes.h"
#include "ui/settings/SettingsAppController.h"
#include "ui/settings/SettingsInspectorPane.h"
#include "ui/settings/SettingsListPane.h"
#include "ui/settings/SettingsPaneRegistry.h"
#include "ui/settings/browsers/BrowsersPane.h"
#include "ui/settings/buildsteps/BuildStepItemsDialog.h"
#include "ui/settings/buildsteps/BuildStepsPane.h"
#include "ui/settings/frameworks/FrameworksPane.h"
#include "ui/settings/hooks/HooksPane.h"
#include "ui/settings/languages/LanguagesSettingsPage.h"
#include "ui/settings/languages/panes/LanguagePaneRegistration.h"
#include "ui/settings/tools/ESLintSettingsPage.h"
#include "ui/settings/tools/ToolPaneRegistration.h"
#include "ui/updates/UpdateController.h"
#include "ui/window/AboutWindow.h"
#include "ui/window/ActiveWindowWatcher.h"
#include "ui/window/AnnouncementFeed.h"
#include "ui/window/AutoPause.h"
#include "ui/window/BuildFolderDefaults.h"
#include "ui/window/CommandPane.h"
#include "ui/window/CrashWindow.h"
#include "ui/window/DropRules.h"
#include "ui/window/EmptyPane.h"
#include "ui/window/GlobalShortcut.h"
#include "ui/window/MainMenu.h"
#include "ui/window/MainWindow4.h"
#include "ui/window/PaneMessageView.h"
#include "ui/window/ProjectsQuickLookSource.h"
#include "ui/window/ServerPopover.h"
#include "ui/window/SplitViewLayout.h"
#include "ui/window/SystemTrayIconView.h"
#include "ui/window/TemplateProjectPanels.h"
#include "ui/window/TrayIcon.h"
#include "ui/window/WindowApplicationInterface.h"

namespace pelorin {

namespace {

constexpr int kFirstWidth = 1180;
constexpr int kFirstHeight = 740;

// The windows' alert presenters in the order they were installed, each with
// the presenter it replaced. Windows need not end in the reverse order they
// were made (a new window may be made before the one it replaces is gone):
// one that ends hands what it replaced on to the window that replaced it, so
// that no presenter is ever put back after its window is gone.
struct InstalledAlerts {
    AlertPresenter* presenter;
    AlertPresenter* previous;
};

std::vector<InstalledAlerts>& installedAlerts() {
    static std::vector<InstalledAlerts> windows;
    return windows;
}

void installWindowAlerts(AlertPresenter& presenter) {
    installedAlerts().push_back({&presenter, AlertService::installPresenter(&presenter)});
}

void removeWindowAlerts(AlertPresenter& presenter) {
    std::vector<InstalledAlerts>& windows = installedAlerts();
    const auto own = std::find_if(windows.begin(), windows.end(),
                                  [&](const InstalledAlerts& w) { return w.presenter == &presenter; });
    if (own == windows.end()) return;
    AlertPresenter* previous = own->previous;
    windows.erase(own);
    for (InstalledAlerts& w : windows)
        if (w.previous == &presenter) w.previous = previous;
    // Only the window's own presenter is taken back; one installed after it
    // (a test's) stays.
    AlertPresenter* current = AlertService::installPresenter(previous);
    if (current != &presenter) AlertService::installPresenter(current);
}

// Widths a pane asks for, set by its owner.
struct FixedPaneWidths : SplitViewPaneWidthDataSource {
    PaneWidth widths;
    PaneWidth widthsForPane() const override { return widths; }
};

// What the inspector shows beside a child whose own content is not made:
// a line of explanation.
struct InspectorMessage : InspectablePaneDataSource {
    std::unique_ptr<PaneMessageView> view = std::make_unique<PaneMessageView>("inspectorMessage", "");
    QWidget* headerView() const override { return nullptr; }
    QWidget* centerView() const override { return view.get(); }
    QWidget* footerView() const override { return nullptr; }
    std::optional<PaneWidth> widthsForPane() const override { return PaneWidth(250, PaneWidth::greatestWidth, 250); }
};

// The settings inspector as the inspector's content.
struct SettingsInspectorContent : InspectablePaneDataSource {
    SettingsInspectorPane* view = nullptr;
    QWidget* headerView() const override { return nullptr; }
    QWidget* centerView() const override { return view; }
    QWidget* footerView() const override { return nullptr; }
    std::optional<PaneWidth> widthsForPane() const override {
        return PaneWidth(SettingsInspectorPane::preferredWidth, PaneWidth::greatestWidth,
                         SettingsInspectorPane::preferredWidth);
    }
};

// What the inspector presents while a child of the command pane is shown,
// and what brings that content up to date first.
struct InspectorContent {
    InspectablePaneDataSource* content = nullptr;
    std::function<void()> update;
};

std::string projectName(LPProject* project) {
    std::string name = project->displayValue().value_or("");
    if (name.empty()) name = std::filesystem::path(ModelLookups::rootPath(project).value_or("")).filename().string();
    return name;
}

// The question asked before building a project without a build folder.
std::string noBuildFolderWarning(const std::string& displayValue) {
    return "\"" + (displayValue.empty() ? std::string("This Project") : displayValue) +
           "\" is not set to use a Build Folder. If you proceed, some files may overwrite themselves (for example, "
           "by minifying in-place). For safety, you should enable the build folder in Project Settings.";
}

// The settings pages, one registration per family of panes.
SettingsPaneRegistry makeSettingsPaneRegistry(WindowAppOperations& app) {
    SettingsPaneRegistry registry;
    registerProjectWidePanes(registry);
    registerHooksPane(registry);
    registerBrowsersPane(registry);
    registerFrameworksPane(registry, compilerInstalls(app.appCompiler()));
    PSLanguagePanes& languages = registerLanguagesCategory(registry);
    registerLanguagePanes(languages);
    registerToolPanes(registry, [&app](LPProject& project, const std::vector<std::string>& packages) {
        std::optional<PackageAction> action = PackageAction::forProject(PackageActionType::install, packages, &project);
        if (!action) return false;
        app.packageActionRunner().performPackageAction(*action, &project);
        return true;
    });
    return registry;
}

}  // namespace

struct MainWindow::Impl {
    WindowAppOperations& app;
    std::function<void()> quit;
    // Before the first widget, so that every one is made in the look.
    ApplicationLook look;
    // The keyboard's place, shown on the controls that do not draw it.
    FocusIndicator focusIndicator;
    WindowAlertPresenter alerts;
    // The last failed launch told, and whether its alert is up.
    DesktopLaunch::Report lastLaunchReport;
    std::chrono::steady_clock::time_point lastLaunchReportAt;
    bool launchAlertShowing = false;
    MainWindow4 window;
    SplitViewLayout split{*window.splitView()};
    // The current project; the preview follows it.
    std::unique_ptr<ProjectsTreeController> tree = std::make_unique<ProjectsTreeController>(app);
    // The current project's files, for the files list.
    std::unique_ptr<FilesTreeController> files =
        std::make_unique<FilesTreeController>(app.modelController(), app.defaults(), tree->selection());
    FixedPaneWidths projectsWidths;
    CommandPane* commandPane = nullptr;
    FilesListPane* filesList = nullptr;
    LogPane* logView = nullptr;
    // The sidebar's menus; the command pane's project menu is its action
    // menu.
    ProjectsListMenus* sidebarMenus = nullptr;
    ProjectsPane* projectsPane = nullptr;
    ProjectsPopover* popover = nullptr;
    QPointer<ProjectsQuickLookSource> projectsQuickLook;
    // Made on the first click of the server button.
    ServerPopover* serverPopover = nullptr;
    std::unique_ptr<AboutWindow> about;
    std::unique_ptr<AnnouncementController> announcements;
    // Made on first use and kept for the run.
    std::unique_ptr<PreferencesWindow> preferences;
    // Made once launching has finished, unless updates are turned off.
    std::unique_ptr<UpdateController> updates;
    std::unique_ptr<GlobalShortcut> pauseShortcut;
    // The right-hand pane, and the file inspector it shows beside the
    // files list.
    RootInspectorPane* inspector = nullptr;
    std::unique_ptr<FileInspectorPane> fileInspector;
    std::map<CommandPaneChild, InspectorContent> inspectorContents;
    InspectorMessage inspectorMessage;
    // The project settings: the command pane's list and, beside it, the
    // settings inspector (the inspector's content while the list is shown).
    std::unique_ptr<SettingsAppController> settingsApp;
    SettingsListPane* settingsList = nullptr;
    SettingsInspectorPane* settingsInspector = nullptr;
    SettingsInspectorContent settingsContent;
    // The packages pane and the inspector shown beside it.
    PackagesListPane* packagesList = nullptr;
    std::unique_ptr<PackageInspectorPane> packageInspector;
    std::vector<Subscription> subscriptions;
    Subscription activeItemSubscription;
    Subscription pausedSubscription;
    std::vector<Subscription> itemSubscriptions;
    std::unique_ptr<MainMenu> menu;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<TemplateProjectPanels> templates;
    Subscription interfaceModeSubscription;
    std::unique_ptr<AutoPause> autoPause;
    std::unique_ptr<ActiveWindowWatcher> activeWindows;
    std::vector<Subscription> autoPauseSubscriptions;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool reloadPosted = false;
    // The project the command pane was last shown for (none before the
    // first reload; "" for no project).
    std::optional<std::string> shownProjectUuid;

    Impl(WindowAppOperations& a, std::function<void()> q) : app(a), quit(std::move(q)), look(a.defaults()) {}
    ~Impl() {
        *alive = false;
        // The settings widgets reach settingsApp to the end: they go first.
        delete settingsInspector;
        delete settingsList;
    }

    std::weak_ptr<bool> token() const { return alive; }

    void reloadLater() {
        if (reloadPosted) return;
        reloadPosted = true;
        MainLoop::post([this, alive = token()] {
            if (auto a = alive.lock(); a && *a) {
                reloadPosted = false;
                reload();
            }
        });
    }

    std::vector<LPProject*> liveProjects(bool withFrameworks = false) {
        std::vector<LPProject*> all;
        for (LPProject* project : app.modelController().allProjects())
            if (project && !project->isDeleted()) all.push_back(project);
        if (withFrameworks) {
            for (LPProject* framework : app.modelController().allFrameworks())
                if (framework && !framework->isDeleted()) all.push_back(framework);
        }
        return all;
    }

    void reload() {
        LPProject* current = tree->selectedProjectOrFramework();
        const bool noProjects = liveProjects().empty();
        const std::string currentUuid = current ? current->uuid().value_or("") : "";

        CommandPane::ProjectFacts facts;
        facts.hasSelection = current != nullptr;
        facts.showsNewProjectDefaults = settingsList && commandPane->activeChild() == CommandPaneChild::settingsList &&
                                        settingsList->settingsMode() != PSMode::projectSettings;
        if (current) {
            facts.displayValue = projectName(current);
            LPProjectRootFolder* root = current->rootFolder();
            facts.rootFolderValid = root && root->valid().value_or(false);
            facts.enabled = current->enabled().value_or(true);
            facts.isFramework = dynamic_cast<LPFramework*>(current) != nullptr;
            const std::string icon = current->iconImageName().value_or("");
            if (!icon.empty() && icon.front() == '/')
                facts.iconFile = ModelLookups::rootPath(current).value_or("") + icon;
            else
                facts.iconName = icon;
        }
        commandPane->updateProject(facts);
        // The window's title names the project shown, as the task bar lists it.
        window.setWindowTitle(current && !facts.displayValue.empty()
                                  ? oneLineText(QString::fromStdString(facts.displayValue)) +
                                        QString::fromUtf8(" \u2014 Pelorin")
                                  : QStringLiteral("Pelorin"));
        // Only a project of its own, on disk, takes a picture as its icon.
        commandPane->projectIconButton()->setCanAcceptDrag(current && facts.rootFolderValid && !facts.isFramework);

        // The selection changed: the welcome page goes; a project shows
        // its files in place of the empty pane; no project, the empty pane.
        if (currentUuid != shownProjectUuid) {
            shownProjectUuid = currentUuid;
            if (packagesList) packagesList->currentProjectChanged();
            if (commandPane->splashWebViewIsVisible()) commandPane->toggleSplashScreen();
            // The defaults of new projects stay on screen: they belong to
            // no project. A child the empty pane stood in for comes back.
            const std::optional<CommandPaneChild> wanted = commandPane->requestedChild();
            if (!facts.hasSelection && !facts.showsNewProjectDefaults)
                commandPane->displayChild(CommandPaneChild::emptyPane);
            else if (facts.hasSelection && (!commandPane->activeChild() ||
                                            commandPane->activeChild() == CommandPaneChild::emptyPane))
                commandPane->displayChild(
                    wanted && *wanted != CommandPaneChild::emptyPane ? *wanted : CommandPaneChild::filesList);
        }
        if (commandPane->activeChild() == CommandPaneChild::emptyPane) {
            if (QWidget* empty = commandPane->childWidget(CommandPaneChild::emptyPane)) {
                auto* pane = static_cast<EmptyPane*>(empty);
                pane->setMode(noProjects ? EmptyPane::Mode::empty : EmptyPane::Mode::noSelectedProject);
            }
        }
    }

    // What the inspector presents beside the child shown, and the panes'
    // widths for it.
    void childShown(CommandPaneChild child, bool switched) {
        const bool presents = CommandPaneWidths::showsInspector(child);
        presentInspectorContent(presents ? std::optional<CommandPaneChild>(child) : std::nullopt);
        // The title says when the defaults of new projects are edited.
        reloadLater();
        if (!switched) return;
        if (presents) split.prepareRightPaneForUncollapse();
        split.updatePaneWidthConstraints();
    }

    // The inspector shows the content of the child (brought up to date
    // first), a line of explanation while the child has none, or nothing.
    void presentInspectorContent(std::optional<CommandPaneChild> child) {
        if (!inspector) return;
        if (!child) {
            inspector->presentContentFromController(nullptr);
            return;
        }
        if (auto found = inspectorContents.find(*child); found != inspectorContents.end() && found->second.content) {
            if (found->second.update) found->second.update();
            inspector->presentContentFromController(found->second.content);
            return;
        }
        switch (*child) {
            case CommandPaneChild::settingsList:
                inspectorMessage.view->setMessage("", "The project's settings for the category chosen.");
                break;
            case CommandPaneChild::packagesList:
                inspectorMessage.view->setMessage("", "Select a package to see its details.");
                break;
            default: inspectorMessage.view->setMessage("", "Select a file to see how Pelorin builds it."); break;
        }
        inspector->presentContentFromController(&inspectorMessage);
    }

    // What a child of the command pane shows in the inspector: `update`
    // runs before each presentation. Shown at once when the child is.
    void setInspectorContent(CommandPaneChild child, InspectablePaneDataSource* content,
                             std::function<void()> update = {}) {
        inspectorContents[child] = {content, std::move(update)};
        if (commandPane && commandPane->activeChild() == child) presentInspectorContent(child);
    }

    FileOptionPaneHooks fileOptionPaneHooks() {
        FileOptionPaneHooks hooks;
        hooks.optimizeImages = [this](const std::vector<LPFilesystemItem*>& images) {
            app.appCompiler().makeAndExecuteTaskGroup(BuildTaskGroupType::optimizeImages, images);
        };
        hooks.checkSyntax = [this](const std::vector<LPFilesystemItem*>& scripts) {
            app.appCompiler().makeAndExecuteTaskGroup(BuildTaskGroupType::checkSyntax, scripts);
        };
        hooks.showPreview = [] { QuickLookCoordinator::shared().updateQuickLookPanel(true); };
        hooks.openHelp = [] { DesktopServices::shared().openURL(WindowApplicationInterface::helpBaseURL); };
        return hooks;
    }

    void makeFileInspector() {
        FileInspectorPane::Services services;
        services.modelController = &app.modelController();
        services.defaults = &app.defaults();
        services.filesListIsActive = [this] { return commandPane->activeChild() == CommandPaneChild::filesList; };
        services.selectedProjectOrFramework = [this] { return tree->selectedProjectOrFramework(); };
        services.selectedItems = [this] { return files->selectedObjects(); };
        services.reloadFilesList = [this] {
            if (filesList) filesList->reloadPreservingSelection();
        };
        services.processFiles = [this](const std::vector<LPFilesystemItem*>& items) {
            app.appCompiler().makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, items);
        };
        services.revealInFilesList = [this](LPFilesystemItem& item) { files->selectFilesystemItem(item); };
        services.buildProject = [this](LPProject* project) {
            if (project) buildProject(project->uuid().value_or(""));
        };
        services.showProjectSettings = [this](int category) { showProjectSettings(categoryOfNumber(category)); };
        fileInspector = std::make_unique<FileInspectorPane>(std::move(services));
        fileInspector->setRootInspectorPane(inspector);
        registerGeneralFileInspectorPanes(fileInspector->paneFactory());
        registerFileOptionPanes(fileInspector->paneFactory(), fileOptionPaneHooks());
        setInspectorContent(CommandPaneChild::filesList, fileInspector.get(),
                            [this] { fileInspector->updateFileInspector(); });
    }

    // The panes' backgrounds and the dividers between them, from the
    // palette in force (again after each change of appearance).
    void paintPanes() {
        const Palette& colours = Palette::current();
        // The lists of the side and middle panes lie on the pane's colour;
        // the inspector's fields keep the fields' own, as enabled fields do.
        auto fill = [](QWidget* pane, const QColor& colour, bool listsOnPane) {
            QPalette p = pane->palette();
            p.setColor(QPalette::Window, colour);
            if (listsOnPane) p.setColor(QPalette::Base, colour);
            pane->setPalette(p);
            pane->setAutoFillBackground(true);
        };
        fill(window.leftPane(), colours.appSecondaryPaneBackgroundColor, true);
        fill(window.middlePane(), colours.appBackgroundColor, true);
        fill(window.rightPane(), colours.appTertiaryPaneBackgroundColor, false);
        // The dividers are the style's (drawn from the palette): a style
        // sheet here would hand back, at each switch, the colours every
        // pane had before it.
        window.splitView()->update();
        // The activity area is a dark status bar: light text on it.
        QPalette bar = window.spinnerContainerView()->palette();
        const QColor text = colours.statusBarBackgroundColor.lightness() < 128 ? QColor(240, 240, 242)
                                                                              : colours.primaryLabelColor;
        bar.setColor(QPalette::WindowText, text);
        bar.setColor(QPalette::ButtonText, text);
        window.spinnerContainerView()->setPalette(bar);
    }

    void showActiveItem(const std::shared_ptr<SpinnerItem>& item) {
        itemSubscriptions.clear();
        window.spinnerContainerView()->setVisible(item != nullptr);
        if (!item) return;
        auto update = [this, weak = std::weak_ptr<SpinnerItem>(item)] {
            auto i = weak.lock();
            if (!i) return;
            window.spinnerLabel()->setText(QString::fromStdString(i->message()));
            window.spinnerCancelButton()->setVisible(i->canCancel() && !i->isFinished());
            QProgressBar* bar = window.spinner();
            if (i->isDeterminate()) {
                bar->setRange(0, 1000);
                bar->setValue(static_cast<int>(i->progressPercentage() * 10.0));
            } else {
                bar->setRange(0, i->isFinished() ? 1 : 0);
                bar->setValue(i->isFinished() ? 1 : 0);
            }
        };
        itemSubscriptions.push_back(item->messageProperty().subscribe([update](auto&, auto&) { update(); }));
        itemSubscriptions.push_back(item->canCancelProperty().subscribe([update](auto&, auto&) { update(); }));
        itemSubscriptions.push_back(item->isFinishedProperty().subscribe([update](auto&, auto&) { update(); }));
        itemSubscriptions.push_back(item->isDeterminateProperty().subscribe([update](auto&, auto&) { update(); }));
        itemSubscriptions.push_back(
            item->progressPercentageProperty().subscribe([update](auto&, auto&) { update(); }));
        update();
    }

    // The projects to choose from, under `anchor`.
    void showProjectsPopover(QWidget* anchor) {
        if (!popover) {
            popover = new ProjectsPopover(*tree, listEnvironment(), &window);
            // Space there previews through the sidebar's list.
            popover->list()->outlineView()->setQuickLookHandler(
                [this] { QuickLookCoordinator::shared().presentItemsOf(projectsQuickLook); });
        }
        popover->showProjectsPopover(anchor);
    }

    void closeProjectsPopover() {
        if (popover) popover->dismissProjectsPopover();
    }

    // What the projects lists' commands reach of the application.
    ProjectsListEnvironment listEnvironment() {
        ProjectsListEnvironment env;
        env.modelController = &app.modelController();
        env.tree = tree.get();
        env.buildIsRunning = [this] { return app.isCompilingAnything(); };
        env.buildProject = [this](LPProject* project) { buildProject(project->uuid().value_or("")); };
        env.endTextEditing = [this] {
            if (auto interface = app.applicationInterface()) interface->endTextEditing();
        };
        // The same actions as the File menu's.
        env.addProject = [this] { addProject(); };
        env.addFramework = [this] { addFramework(); };
        env.newFoundationProject = [this] { templates->choose(TemplateProjectPanels::Kind::foundation); };
        env.newTailwindCSSProject = [this] { templates->choose(TemplateProjectPanels::Kind::tailwindCSS); };
        env.newBootstrapProject = [this] { templates->choose(TemplateProjectPanels::Kind::bootstrap); };
        env.presentError = [](const std::string& message) {
            AlertRequest failed;
            failed.messageText = "Unable To Start the Agent";
            failed.informativeText = message;
            failed.buttons = {"OK"};
            AlertService::run(failed);
        };
        return env;
    }

    // By uuid: the model may have changed since the choice was offered.
    LPProject* projectWithUuid(const std::string& uuid) {
        for (LPProject* project : liveProjects(true))
            if (project->uuid() == uuid) return project;
        return nullptr;
    }


    // The current project's menu: the sidebar's action menu.
    void showProjectMenu(QPoint at) {
        if (sidebarMenus) sidebarMenus->staticMenu()->popup(at);
    }

    // A whole-project build on request; a project without a build folder
    // asks first, since its outputs may overwrite its sources.
    void buildProject(const std::string& uuid) {
        if (auto interface = app.applicationInterface()) interface->endTextEditing();
        LPProject* project = projectWithUuid(uuid);
        if (!project) return;
        bool allowInactive = false;
        LPProjectSettings* settings = project->settings();
        if (!(settings && settings->buildFolderActive().value_or(false))) {
            AlertRequest warning;
            warning.messageText = "WARNING: This May Overwrite Files";
            warning.informativeText = noBuildFolderWarning(project->displayValue().value_or(""));
            warning.style = AlertStyle::critical;
            warning.buttons = {"Open Project Settings", "Cancel", "I Have Backups; Build Anyway"};
            const int answer = AlertService::run(warning);
            // The question waited in a loop of its own: look the project up
            // again.
            project = projectWithUuid(uuid);
            if (!project) return;
            if (answer == kAlertFirstButtonReturn) {
                tree->selectProjectOrFramework(project);
                showProjectSettings(PSCategories::buildProcess);
                return;
            }
            if (answer != kAlertThirdButtonReturn) return;
            allowInactive = true;
        }
        const AgentBuildStart started = app.startBuild(project, allowInactive, std::nullopt);
        if (const auto* refusal = std::get_if<AgentBuildRefusal>(&started)) {
            AlertRequest unable;
            unable.messageText = "Unable To Build";
            unable.informativeText = errorDescription(*refusal);
            unable.buttons = {"OK"};
            AlertService::run(unable);
        }
    }

    // The open panel for a folder to add as a project or a framework.
    void chooseFolderToAdd(bool asFramework) {
        // It starts in the home folder (a program started from the desktop
        // works in "/").
        auto* panel =
            new QFileDialog(&window, asFramework ? "Add a Framework" : "Add a Project", QDir::homePath());
        panel->setObjectName(asFramework ? "addFrameworkPanel" : "addProjectPanel");
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setOption(QFileDialog::DontUseNativeDialog);
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly);
        panel->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
        panel->setLabelText(QFileDialog::Accept, "Add");
        panel->setLabelText(QFileDialog::LookIn, asFramework ? "Choose a Framework Folder To Add:"
                                                             : "Choose a Project Folder To Add:");
        QObject::connect(panel, &QFileDialog::filesSelected, &window,
                         [this, alive = token(), asFramework](const QStringList& files) {
                             auto a = alive.lock();
                             if (!a || !*a) return;
                             std::vector<std::string> paths;
                             for (const QString& f : files) paths.push_back(f.toStdString());
                             if (paths.empty()) return;
                             if (asFramework)
                                 app.modelController().queue().addNewFrameworks(paths);
                             else
                                 app.modelController().queue().addNewProjects(paths);
                         });
        // The names take the room left; the size, kind and date columns
        // show theirs whole.
        if (auto* details = panel->findChild<QTreeView*>("treeView")) {
            QHeaderView* header = details->header();
            header->setStretchLastSection(false);
            header->setSectionResizeMode(QHeaderView::ResizeToContents);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
        }
        panel->open();
        WindowPlacement::placeOver(*panel, &window);
    }

    void addProject() { chooseFolderToAdd(false); }
    void addFramework() { chooseFolderToAdd(true); }

    void addFoldersLater(std::vector<std::string> folders, bool asFrameworks) {
        MainLoop::after(std::chrono::milliseconds(dropDelayMs),
                        [this, alive = token(), folders = std::move(folders), asFrameworks] {
                            auto a = alive.lock();
                            if (!a || !*a || folders.empty()) return;
                            if (asFrameworks)
                                app.modelController().queue().addNewFrameworks(folders);
                            else
                                app.modelController().queue().addNewProjects(folders);
                        });
    }

    // The settings list showing a category of the current project's
    // settings.
    void showProjectSettings(PSCategory category) {
        settingsList->setSettingsMode(PSMode::projectSettings);
        settingsList->setSelectedCategory(category);
        showChild(CommandPaneChild::settingsList);
    }

    // A rule named in the log: the ESLint settings with the rule in their
    // search field, which filters the rule table.
    void showESLintRule(const std::string& rule) {
        if (auto* esLint = dynamic_cast<ESLintSettingsPage*>(
                settingsInspector->controllerForCategory(PSCategories::esLint)))
            esLint->searchField()->setText(QString::fromStdString(rule));
        showProjectSettings(PSCategories::esLint);
    }

    // The settings list in the mode of the new projects' defaults.
    void editDefaultsForNewProjects() {
        settingsList->setSettingsMode(PSMode::newProjectDefaults);
        if (commandPane->activeChild() == CommandPaneChild::settingsList) settingsList->reappear();
        showChild(CommandPaneChild::settingsList);
    }

    // The preview in a browser, at the address of the kind chosen in the
    // preferences; the desktop opens it. Says so when the server is not
    // running.
    bool previewInBrowser(const PreviewBrowser& browser,
                          const std::optional<std::string>& relativePath = std::nullopt) {
        ServerController& server = app.serverController();
        if (server.previewInBrowser(browser, ServerController::userDefault, relativePath)) return true;
        // With no address the server has said why; with one, no browser
        // started: the address is the user's to open by hand.
        if (std::optional<std::string> address =
                server.previewURL(ServerController::userDefault, relativePath))
            offerPreviewAddress(*address);
        return false;
    }

    static void offerPreviewAddress(const std::string& address) {
        AlertRequest alert;
        alert.messageText = "No Browser Could Open the Preview";
        alert.informativeText = "Open this address in a browser yourself:\n\n" + address;
        alert.buttons = {"Copy Address", "OK"};
        alert.style = AlertStyle::informational;
        if (AlertService::run(alert) == kAlertFirstButtonReturn)
            QGuiApplication::clipboard()->setText(QString::fromStdString(address));
    }

    // The command pane shows a child, with the window in front.
    void showChild(CommandPaneChild child) {
        bringWindowToFront();
        commandPane->displayChild(child);
    }

    void makeMenus() {
        using C = MainMenu::Command;
        auto front = [this](std::function<void()> then) {
            return [this, then = std::move(then)] {
                bringWindowToFront();
                if (then) then();
            };
        };
        auto openURL = [](const char* url) { return [url] { DesktopServices::shared().openURL(url); }; };
        MainMenu::Handlers handlers{
            {C::showFilesView, [this] { showChild(CommandPaneChild::filesList); }},
            {C::showLogView, [this] { showChild(CommandPaneChild::log); }},
            {C::showProjectSettingsView, [this] { showChild(CommandPaneChild::settingsList); }},
            {C::showComponentsView, [this] { showChild(CommandPaneChild::packagesList); }},
            {C::showBuildView, [this] { showChild(CommandPaneChild::buildView); }},
            {C::toggleProjectsSidebar, front([this] { split.toggleLeftSidebar(); })},
            {C::toggleSplashScreen, front([this] { commandPane->toggleSplashScreen(); })},
            {C::bestDefaultsForBuildFolders, [this] { askForBuildFolderDefaults(); }},
            {C::configureGitProtocol, [] { askForGitProtocol(); }},
            {C::showAppWindow, front(nullptr)},
            {C::refreshAllProjectsAndFrameworks,
             [this] { app.modelController().queue().refreshAllProjectsAndFrameworks(this); }},
            {C::showHelp, openURL(WindowApplicationInterface::helpBaseURL)},
            {C::quitApp,
             [this] {
                 if (quit) quit();
             }},
            {C::addNewProject, front([this] { addProject(); })},
            {C::addNewFramework, front([this] { addFramework(); })},
            {C::addNewZurbFoundationProject,
             front([this] { templates->choose(TemplateProjectPanels::Kind::foundation); })},
            {C::addNewTailwindCSSProject,
             front([this] { templates->choose(TemplateProjectPanels::Kind::tailwindCSS); })},
            {C::addNewBootstrapProject,
             front([this] { templates->choose(TemplateProjectPanels::Kind::bootstrap); })},
            {C::editDefaultsForNewProjects, [this] { editDefaultsForNewProjects(); }},
            {C::pauseAllFileWatching, [this] { app.setFileWatchingPaused(!app.isFileWatchingPaused()); }},
            {C::sendFeedback,
             [] {
                 DesktopServices::shared().openURL(
                     MainMenu::feedbackMailURL(feedbackRecipient, kPelorinBuildString).toStdString());
             }},
            {C::followTheDeveloper, openURL("https://mirrowdale.com/news/")},
            {C::previewInBrowser, [this] { previewInBrowser(PreviewBrowser::appDefault()); }},
            {C::find, [this] { find(); }},
            // The welcome page first, as it lies over the window, and a
            // preview window over it before the window itself.
            {C::closeWindow,
             [this] {
                 if (commandPane->splashWebViewIsVisible())
                     commandPane->toggleSplashScreen();
                 else if (!QuickLookCoordinator::shared().closeOpenPanel())
                     window.close();
             }},
            {C::openPreferencesWindow, [this] { showPreferences(); }},
            {C::checkForUpdates,
             [this] {
                 if (updates) updates->checkForUpdates();
             }},
            {C::installAgentSkills, [this] { installAgentSkills(); }},
            {C::removeAgentSkills, [this] { removeAgentSkills(); }},
        };
        menu = std::make_unique<MainMenu>(std::move(handlers), [this] {
            MainMenu::Facts facts;
            facts.projectsSidebarCollapsed = split.isLeftSidebarCollapsed();
            facts.splashVisible = commandPane->splashWebViewIsVisible();
            facts.fileWatchingPaused = app.isFileWatchingPaused();
            facts.canCheckForUpdates = updates && updates->canCheckForUpdates();
            return facts;
        });
        menu->fillMenuBar(*window.menuBar());

        tray = std::make_unique<TrayIcon>(std::make_unique<SystemTrayIconView>(), menu->trayMenu(),
                                          TrayIcon::appStatus(app), TrayIcon::appObservations(app));
        tray->setActivatedHandler([this] { bringWindowToFront(); });
        QObject::connect(menu.get(), &MainMenu::trayMenuWillOpen, menu.get(), [this] { tray->menuWillOpen(); });
        auto configureTray = [this] {
            const Value mode = app.defaults().objectForKey(TrayIcon::interfaceModeKey);
            tray->configure(mode.toInteger().value_or(TrayIcon::defaultInterfaceMode));
        };
        configureTray();
        interfaceModeSubscription = app.defaults().observe(
            TrayIcon::interfaceModeKey, [configureTray](const std::string&, const Value&) { configureTray(); });
    }

    // Watching pauses while a git client or a terminal is in front, as the
    // preferences ask; only where the active window can be known (X11).
    void watchActiveApplications() {
        autoPause = std::make_unique<AutoPause>([this] { return app.isFileWatchingPaused(); },
                                                [this](bool paused) { app.setFileWatchingPaused(paused); });
        autoPauseSubscriptions.push_back(app.appCompiler().observePathWatcherIsPaused(
            [this, alive = token()](bool) {
                MainLoop::post([this, alive] {
                    if (auto a = alive.lock(); a && *a) autoPause->pauseChanged(app.isFileWatchingPaused());
                });
            }));
        if (!ActiveWindowWatcher::isSupported()) return;
        activeWindows = std::make_unique<ActiveWindowWatcher>([this](const std::string& windowClass) {
            autoPause->applicationActivated(windowClass, autoPauseSettings());
        });
        auto follow = [this](const std::string&, const Value&) {
            const AutoPause::Settings settings = autoPauseSettings();
            activeWindows->setWatching(settings.onVersionControlApps || settings.onTerminal);
        };
        for (const char* key : {AutoPause::onVersionControlAppsKey, AutoPause::onTerminalKey})
            autoPauseSubscriptions.push_back(app.defaults().observe(key, follow));
        follow({}, Value());
    }

    AutoPause::Settings autoPauseSettings() const {
        return {app.defaults().boolForKey(AutoPause::onVersionControlAppsKey),
                app.defaults().boolForKey(AutoPause::onTerminalKey)};
    }

    // Find searches the list in front: the projects list when its outline
    // has the focus; else, with a project chosen, the files or packages
    // list shown; else the projects list unless its sidebar is collapsed.
    static bool focusSearchField(QWidget* within, const char* name = nullptr) {
        if (!within) return false;
        for (auto* field : within->findChildren<QLineEdit*>()) {
            const QString id = field->objectName();
            if ((name ? id == name : id.endsWith("SearchField")) && field->isVisible()) {
                field->setFocus(Qt::ShortcutFocusReason);
                field->selectAll();
                return true;
            }
        }
        return false;
    }

    // Edit > Find: the search of the pane in front; the projects' own
    // search while the projects list has the keyboard, or when the pane in
    // front has none.
    void find() {
        QWidget* focus = window.focusWidget();
        const bool outlineFocused = focus && focus->objectName() == "projectsOutlineView";
        if (!outlineFocused && focusSearchOfPaneInFront()) return;
        if (!outlineFocused && split.isLeftSidebarCollapsed()) return;
        if (projectsPane) projectsPane->searchProjectsList();
    }

    bool focusSearchOfPaneInFront() {
        const std::optional<CommandPaneChild> shown = commandPane->activeChild();
        if (!shown) return false;
        switch (*shown) {
            case CommandPaneChild::packagesList:
                if (!packagesList || !tree->selectedProjectOrFramework()) return false;
                packagesList->makeSearchFieldFirstResponder();
                return true;
            case CommandPaneChild::filesList:
                // The files are searched in the scope popover, which takes the keyboard.
                if (!filesList || !tree->selectedProjectOrFramework()) return false;
                filesList->searchFilesList();
                return filesList->scopePopover().isVisible();
            case CommandPaneChild::log:
                if (!logView) return false;
                logView->scopeButtonAction();
                return logView->scopePopover()->isVisible();
            case CommandPaneChild::settingsList:
                // A settings page with a list of its own (rules, plugins) searches it.
                return settingsInspector && focusSearchField(settingsInspector, "searchField");
            case CommandPaneChild::buildView:
            case CommandPaneChild::emptyPane:
                return false;
        }
        return false;
    }

    static AgentToolingInstaller agentToolingInstaller() {
        const char* home = std::getenv("HOME");
        return AgentToolingInstaller(home ? home : "", AgentToolingInstaller::bundledBinaryPath(), true);
    }

    static void tell(const AgentToolingOffer::Message& message) {
        AlertRequest report;
        report.messageText = message.title;
        report.informativeText = message.text;
        report.style = AlertStyle::informational;
        AlertService::run(report);
    }

    // At once, without a question; what was done is told after.
    void installAgentSkills() { tell(AgentToolingOffer::install(agentToolingInstaller(), false)); }

    void removeAgentSkills() {
        AlertRequest question;
        question.messageText = "Remove Agent Skills?";
        question.informativeText =
            "Pelorin will remove the instructions it installed for coding agents. Anything else in those files is "
            "left alone.";
        question.buttons = {"Remove", "Cancel"};
        if (AlertService::run(question) != kAlertFirstButtonReturn) return;
        tell(AgentToolingOffer::uninstall(agentToolingInstaller(), app.defaults()));
    }

    void askForBuildFolderDefaults() {
        AlertRequest question;
        question.messageText = "Reconfigure Defaults For Build Folders?";
        question.informativeText = BuildFolderDefaults::question();
        question.buttons = {"Cancel", "Proceed"};
        if (AlertService::run(question) != kAlertSecondButtonReturn) return;
        BuildFolderDefaults::apply(app.defaults());
    }

    // Git's own global setting: https:// in place of git:// addresses for
    // every program that runs git as this user, or git:// again.
    static void askForGitProtocol() {
        AlertRequest question;
        question.messageText = "Git Protocol Selection";
        question.informativeText =
            "Select the protocol that Git should use to access remote repositories. Choose 'https://' if you "
            "see a "
            "'git could not clone' error when trying to install components in the Assets area. (Your network "
            "is "
            "likely blocking the default port for git:// URLs in that case.) Note: this setting is global "
            "for all "
            "programs that use Git on this computer, including the terminal.";
        question.buttons = {"Use git://", "Use https://", "Cancel"};
        const int answer = AlertService::run(question);
        if (answer != kAlertFirstButtonReturn && answer != kAlertSecondButtonReturn) return;
        ProcessOptions run;
        const std::filesystem::path bundled = BundledTools::enginesFolder() / "git" / "bin" / "git";
        std::error_code ec;
        run.executable =
            std::filesystem::is_regular_file(bundled, ec) ? bundled.string() : std::string("git");
        run.arguments = {"config", "--global"};
        if (answer == kAlertFirstButtonReturn)
            run.arguments.insert(run.arguments.end(), {"--unset", "url.https://.insteadOf"});
        else
            run.arguments.insert(run.arguments.end(), {"url.https://.insteadOf", "git://"});
        run.timeout = std::chrono::seconds(30);
        std::string words;
        for (const std::string& argument : run.arguments) words += (words.empty() ? "" : " ") + argument;
        ProcessResult result = Process::runSync(run);
        if (!result.launched || result.terminationStatus != 0) {
            std::cout
                << "Git protocol change command failed, likely because Git is already configured to use the "
                   "selected protocol. The command line arguments passed to git were: "
                << words << std::endl;
            AlertRequest failed;
            failed.messageText = "Failed to Change Protocol";
            failed.informativeText =
                "The attempt to change Git's protocol failed, likely because Git was already configured to "
                "use the protocol you selected.";
            AlertService::run(failed);
            return;
        }
        std::cout << "Git protocol change command ran successfully with these arguments: " << words
                  << std::endl;
    }

    static constexpr const char* feedbackRecipient = "feedback@mirrowdale.com";

    void showPreferences() {
        if (!preferences) {
            GeneralPrefPane::Environment environment;
            environment.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
            environment.globalShortcutSupported = GlobalShortcut::isSupported();
            environment.activeApplicationKnown = ActiveWindowWatcher::isSupported();
            environment.systemDark = [this] { return look.systemDark(); };
            environment.updateGlobalHotkey = [this] { updateGlobalHotkey(); };
            environment.bringAppToFront = [this] { bringWindowToFront(); };
            preferences = std::make_unique<PreferencesWindow>(
                app.defaults(), new GeneralPrefPane(app.defaults(), std::move(environment)),
                new BrowsersPrefPane(app.defaults(), PreviewBrowser::installedBrowsers()),
                new NotificationsPrefPane(app.defaults()));
        }
        preferences->showWindow();
    }

    // The stored pause shortcut, grabbed for the whole desktop (X11 only)
    // and shown on the pause items, which also answer it while Pelorin is
    // in front; without one the menu bar's item keeps its own.
    void updateGlobalHotkey() {
        const QString keys = GeneralPrefPane::storedShortcut(app.defaults());
        for (QAction* action : menu->actions(MainMenu::Command::pauseAllFileWatching)) {
            if (!action->property("builtShortcut").isValid())
                action->setProperty("builtShortcut", action->shortcut().toString(QKeySequence::PortableText));
            action->setShortcut(QKeySequence(keys.isEmpty() ? action->property("builtShortcut").toString() : keys,
                                             QKeySequence::PortableText));
        }
        if (!GlobalShortcut::isSupported()) return;
        if (!pauseShortcut)
            pauseShortcut = std::make_unique<GlobalShortcut>(
                [this] { app.setFileWatchingPaused(!app.isFileWatchingPaused()); });
        if (!pauseShortcut->setShortcut(keys) && !keys.isEmpty())
            std::cout << "The pause shortcut " << keys.toStdString() << " could not be taken." << std::endl;
    }

    void bringWindowToFront() {
        if (window.isMinimized()) window.showNormal();
        window.show();
        window.raise();
        window.activateWindow();
    }

    // The command pane: its buttons' actions, the project icon and the server
    // button.
    void wireCommandPane() {
        CommandPane::Actions actions;
        actions.childShown = [this](CommandPaneChild child, bool switched) { childShown(child, switched); };
        actions.settingsEditNewProjectDefaults = [this] {
            return settingsList && settingsList->settingsMode() != PSMode::projectSettings;
        };
        actions.showProjects = [this](QWidget* anchor) { showProjectsPopover(anchor); };
        actions.showProjectMenu = [this](QPoint at) { showProjectMenu(at); };
        actions.refresh = [this](bool everything) {
            LPProject* current = tree->selectedProjectOrFramework();
            if (everything || !current)
                app.modelController().queue().refreshAllProjectsAndFrameworks(nullptr);
            else
                app.modelController().queue().refreshProjectsOrFrameworks({current});
        };
        actions.preview = [this] { previewInBrowser(PreviewBrowser::appDefault()); };
        actions.browsers = [] { return PreviewBrowser::installedBrowsers(); };
        actions.previewInBrowser = [this](const PreviewBrowser& browser) { previewInBrowser(browser); };
        actions.resumeFileWatching = [this] { app.setFileWatchingPaused(false); };
        actions.deselectAllFiles = [this] {
            if (filesList) filesList->deselectAll();
        };
        actions.showServerPopover = [this](QWidget* anchor) {
            if (!serverPopover)
                serverPopover = new ServerPopover(
                    app.defaults(), ServerPopover::Server::of(app.serverController().shared_from_this()),
                    PreviewTLSManager::defaultFolder(), &window);
            serverPopover->showServerPopover(anchor);
        };
        const std::optional<std::int64_t> savedWidth =
            app.defaults().objectForKey(CommandPaneWidths::savedWidthKey).toInteger();
        commandPane = new CommandPane(savedWidth, std::move(actions));
        commandPane->projectIconButton()->setBusyCheck(
            [this] { return app.modelController().queue().isBusy(); });
        commandPane->projectIconButton()->setDropHandler([this](const std::string& path) {
            if (!ProjectIconDrop::apply(tree->selectedProjectOrFramework(), path, app.modelController()))
                return false;
            reload();
            return true;
        });
        commandPane->serverButton()->setServerController(app.serverController().shared_from_this());
    }

    // The files list and the quick look panel that previews its selection.
    void wireFilesList() {
        FilesListPane::Services fileServices;
        fileServices.isActiveChild = [this] {
            return commandPane->activeChild() == CommandPaneChild::filesList;
        };
        fileServices.processFiles = [this](const std::vector<LPFilesystemItem*>& items) {
            app.appCompiler().makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, items);
        };
        fileServices.previewDocumentRoot = [this] { return app.serverController().documentRoot(); };
        fileServices.previewInBrowser = [this](const std::optional<std::string>& browser,
                                               const std::string& relativePath) {
            return previewInBrowser(browser ? PreviewBrowser(*browser) : PreviewBrowser::appDefault(),
                                    relativePath);
        };
        fileServices.browsers = [] {
            std::vector<std::pair<std::string, std::string>> out;
            for (const PreviewBrowser::Installed& b : PreviewBrowser::installedBrowsers())
                out.emplace_back(b.identifier, b.name);
            return out;
        };
        fileServices.projectIconDidChange = [this] { reloadLater(); };
        fileServices.frameworkSelected = [this] {
            return dynamic_cast<LPFramework*>(tree->selectedProjectOrFramework()) != nullptr;
        };
        fileServices.showQuickLook = [] { QuickLookCoordinator::shared().updateQuickLookPanel(true); };
        fileServices.selectionDidChange = [this] {
            QuickLookCoordinator::shared().updateQuickLookPanel(false);
            if (fileInspector) fileInspector->updateFileInspector();
        };
        filesList = new FilesListPane(*files, app.defaults(), std::move(fileServices));
        new FilesListQuickLookSource(*filesList);
        QuickLookCoordinator::shared().setMainWindow(&window);
        QuickLookCoordinator::shared().setDefaults(&app.defaults());
        commandPane->setChildWidget(CommandPaneChild::filesList, filesList, filesList->accessoryView());
    }

    // The log, whose lint rule links open the rule's settings.
    void wireLog() {
        auto* log = new LogPane(app.log());
        log->setRuleLinkHandler([this](const std::string& rule) { showESLintRule(rule); });
        logView = log;
        commandPane->setChildWidget(CommandPaneChild::log, log, log->accessoryView());
    }

    // The project settings list and the settings inspector beside it.
    void wireSettingsList() {
        settingsApp =
            std::make_unique<SettingsAppController>(app.modelController(), app.defaults(), tree->selection());
        settingsApp->setShowFilesList([this] { commandPane->displayChild(CommandPaneChild::filesList); });
        settingsList = new SettingsListPane(*settingsApp);
        settingsInspector = new SettingsInspectorPane(*settingsApp, makeSettingsPaneRegistry(app));
        commandPane->setChildWidget(CommandPaneChild::settingsList, settingsList);
    }

    // The packages list and the package inspector beside it.
    void wirePackagesList() {
        PackagesListPane::Services packageServices;
        packageServices.currentProject = [this] { return tree->selectedProjectOrFramework(); };
        packageServices.isIdle = [this] {
            return !app.modelController().queue().isBusy() &&
                   app.appCompiler().taskGroupRunner().activeTaskGroupsCount().get() == 0;
        };
        packageServices.performPackageAction = [this](const PackageAction& action, LPProject* project) {
            app.performPackageAction(action, project);
        };
        packageServices.refreshInspector = [this] {
            if (packageInspector) packageInspector->updatePackageInspector();
        };
        packageServices.customVersionToInstall = [this]() -> std::optional<std::string> {
            return packageInspector ? packageInspector->customPackageVersionToInstall() : std::nullopt;
        };
        packageServices.fetchChangelog = [this](std::string name) {
            std::shared_ptr<MarkdownEngine> engine = app.appCompiler().markdownEngine();
            return ChangelogPage::fetchChangelog(std::move(name), [engine](std::string markdown) {
                return engine->renderForDisplay(std::move(markdown));
            });
        };
        packageServices.isShown = [this] {
            return commandPane->activeChild() == CommandPaneChild::packagesList;
        };
        packagesList = new PackagesListPane(app.defaults(), std::move(packageServices));
        PackageInspectorPane::Services inspectorServices;
        inspectorServices.currentProject = [this] { return tree->selectedProjectOrFramework(); };
        inspectorServices.openNPMSettings = [this] { showProjectSettings(PSCategories::npm); };
        packageInspector =
            std::make_unique<PackageInspectorPane>(*packagesList, std::move(inspectorServices));
        commandPane->setChildWidget(CommandPaneChild::packagesList, packagesList);
    }

    // The build view.
    void wireBuildView() {
        BuildStepsPane::Services buildServices;
        buildServices.currentProject = [this] { return tree->selectedProjectOrFramework(); };
        buildServices.currentProjectChanges = &tree->selection();
        buildServices.buildProject = [this](LPProject* project) {
            buildProject(project->uuid().value_or(""));
        };
        buildServices.chooseItems = [](LPProject* project, QWidget* parent) {
            return BuildStepItemsDialog::chooseItems(project, parent);
        };
        auto* buildView = new BuildStepsPane(app.modelController(), std::move(buildServices));
        commandPane->setChildWidget(CommandPaneChild::buildView, buildView, buildView->accessoryView());
    }

    // The pane shown while there are no projects or none is current.
    void wireEmptyPane() {
        EmptyPane::Actions emptyActions;
        emptyActions.numberOfProjects = [this] { return static_cast<std::uint64_t>(liveProjects().size()); };
        emptyActions.addProject = [this] { addProject(); };
        emptyActions.selectProject = [this] { showProjectsPopover(commandPane->projectIconButton()); };
        commandPane->setChildWidget(CommandPaneChild::emptyPane, new EmptyPane(std::move(emptyActions)));
    }

    // The inspector and what it shows beside each child of the command pane.
    void wireInspector() {
        inspector = new RootInspectorPane;
        makeFileInspector();
        settingsContent.view = settingsInspector;
        setInspectorContent(CommandPaneChild::settingsList, &settingsContent,
                            [this] { settingsInspector->updateSettingsInspector(); });
        packageInspector->setRootInspectorPane(inspector);
        setInspectorContent(CommandPaneChild::packagesList, packageInspector.get(),
                            [this] { packageInspector->updatePackageInspector(); });
    }

    // The projects sidebar with its menus, and the three panes in the split view.
    void wireProjectsPane() {
        projectsWidths.widths =
            PaneWidth(ProjectsPane::minWidth, PaneWidth::greatestWidth, ProjectsPane::preferredWidth);
        auto* pane = new ProjectsPane(*tree);
        projectsPane = pane;
        sidebarMenus = new ProjectsListMenus(listEnvironment(), ProjectsPaneMenuOwner::sidebar, pane);
        sidebarMenus->attachTo(pane->outlineView(), pane->itemModel());
        pane->setAddProjectMenu(sidebarMenus->addProjectMenu());
        projectsQuickLook = new ProjectsQuickLookSource(*pane->outlineView(), *tree);
        pane->outlineView()->setQuickLookHandler(
            [this] { QuickLookCoordinator::shared().presentItemsOf(projectsQuickLook); });
        split.displayWidget(pane, PaneIndex::left, &projectsWidths);
        split.displayWidget(commandPane, PaneIndex::middle, commandPane);
        split.displayWidget(inspector, PaneIndex::right, inspector);
        split.restoreProjectsPaneState(app.defaults());
    }

    // Closing the window, folders dropped on it and the activity area's cancel
    // button.
    // The keyboard stays with the user's work: a control that goes away
    // while it has the keyboard (a button hidden or disabled by what it
    // started, an alert closing over a control that went meanwhile) hands
    // it on down the window's chain, which wraps round to the projects'
    // search field, where the next key would filter the sidebar. It goes
    // to the command pane's list instead.
    void keepTheKeyboardWithTheWork() {
        QObject::connect(qApp, &QApplication::focusChanged, &window, [this](QWidget* old, QWidget* now) {
            if (!now || !projectsPane || !projectsPane->isAncestorOf(now)) return;
            if (old && (projectsPane->isAncestorOf(old) || (old->isVisible() && old->isEnabled()))) return;
            // A click or a key of the user's own.
            if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
            if (!old && now->window() != &window) return;
            QTimer::singleShot(0, &window, [this, alive = token()] {
                if (auto a = alive.lock(); a && *a) focusCommandPaneList();
            });
        });
    }

    // The keyboard to the list of the command pane's child in front.
    void focusCommandPaneList() {
        const std::optional<CommandPaneChild> child = commandPane->activeChild();
        QWidget* view = child ? commandPane->childWidget(*child) : nullptr;
        if (child == CommandPaneChild::filesList && filesList) view = filesList->outlineView();
        if (!view || !view->isVisible()) return;
        if (view->focusPolicy() == Qt::NoFocus) {
            QWidget* first = nullptr;
            for (QWidget* w : view->findChildren<QWidget*>())
                if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                    first = w;
                    break;
                }
            view = first;
        }
        if (view) view->setFocus(Qt::OtherFocusReason);
    }

    void wireWindowEvents() {
        keepTheKeyboardWithTheWork();
        window.setCloseHandler([this] {
            // With its icon in the tray, Pelorin stays there when its window
            // closes, to come back from the tray's menu; without a tray the
            // window is all there is, and closing it quits.
            if (tray && tray->isShown()) {
                window.hide();
                return;
            }
            if (quit) quit();
        });
        window.setDropHandlers({[this](const QMimeData& data, bool fromInside) {
                                    closeProjectsPopover();
                                    return DropRules::feedbackForDrag(data, fromInside);
                                },
                                [this](const QMimeData& data, bool asFrameworks) {
                                    addFoldersLater(DropRules::foldersToAdd(data), asFrameworks);
                                    return true;
                                }});
        QObject::connect(window.spinnerCancelButton(), &QToolButton::clicked, &window,
                         [this] { app.spinnerStack().cancelActive(); });
    }

    // The command pane follows the model's projects and refreshes.
    void wireModelNotifications() {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        for (const char* name : {ModelController::FinishedAddingProjectsNotification,
                                 ModelController::FinishedRefreshingNotification,
                                 ModelController::WillRemoveProjectOrFrameworkNotification}) {
            subscriptions.push_back(
                center.observe(name, nullptr, [this, alive = token()](const Notification&) {
                    // Posted from any thread; the model is read on the main thread,
                    // after the change is through.
                    MainLoop::post([this, alive] {
                        if (auto a = alive.lock(); a && *a) reloadLater();
                    });
                }));
        }
        for (const auto& entry : {std::pair{ModelController::StartedRefreshingNotification, true},
                                  std::pair{ModelController::FinishedRefreshingNotification, false}}) {
            const auto& name = entry.first;
            const bool refreshing = entry.second;
            subscriptions.push_back(
                center.observe(name, nullptr, [this, alive = token(), refreshing](const Notification&) {
                    MainLoop::post([this, alive, refreshing] {
                        if (auto a = alive.lock(); a && *a) commandPane->setRefreshing(refreshing);
                    });
                }));
        }
        // A new project meant for Foundation: its settings, where the install
        // is started.
        subscriptions.push_back(center.observe(
            WindowAppOperations::didCreateFoundationProjectNotification, nullptr,
            [this, alive = token()](const Notification& note) {
                LPProject* const* project = note.get<LPProject*>("project");
                const std::string uuid = project && *project ? (*project)->uuid().value_or("") : "";
                MainLoop::post([this, alive, uuid] {
                    auto a = alive.lock();
                    LPProject* added = a && *a ? projectWithUuid(uuid) : nullptr;
                    if (!added) return;
                    tree->selectProjectOrFramework(added);
                    showProjectSettings(PSCategories::zurbFoundation);
                });
            }));
    }

    // The file inspector, the panes' colours and the command pane follow
    // finished task groups, the appearance and the current project.
    void wireFollowCurrentProject() {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // What a task group did to the files shown (an image optimised, say)
        // shows at once.
        subscriptions.push_back(
            center.observe(kDidFinishTaskGroupNotification, nullptr, [this](const Notification&) {
                if (fileInspector) fileInspector->updateFileInspector();
            }));
        subscriptions.push_back(center.observe(ApplicationLook::kDidChangeAppearanceNotification, nullptr,
                                               [this](const Notification&) { paintPanes(); }));
        subscriptions.push_back(tree->selection().subscribe([this](auto&, auto&) {
            reloadLater();
            // The file inspector follows the current project (a framework
            // shows its summary), after the change is through.
            MainLoop::post([this, alive = token()] {
                if (auto a = alive.lock(); a && *a && fileInspector) fileInspector->handleModelNotification();
            });
        }));
        subscriptions.push_back(
            center.observe(ProjectsTreeController::selectionAttributesDidChangeNotification, nullptr,
                           [this](const Notification&) { reloadLater(); }));
    }

    // The file watching state and the current long task.
    void wireActivity() {
        pausedSubscription = app.appCompiler().observePathWatcherIsPaused(
            [this](bool paused) { commandPane->setFileWatchingPaused(paused); });
        commandPane->setFileWatchingPaused(app.isFileWatchingPaused());
        activeItemSubscription = app.spinnerStack().activeSpinnerItem().subscribe(
            [this](const std::shared_ptr<SpinnerItem>&, const std::shared_ptr<SpinnerItem>& item) {
                showActiveItem(item);
            });
        showActiveItem(app.spinnerStack().activeSpinnerItem().get());
    }

    // What build results and notifications ask of the window.
    void wireNotifierHooks() {
        UserNotifier::Hooks& hooks = app.userNotifier().hooks();
        hooks.bringLogForward = [this] { commandPane->displayChild(CommandPaneChild::log); };
        hooks.bringAppToFront = [this] { bringWindowToFront(); };
        hooks.beep = [] { QApplication::beep(); };
    }

    // The panels that make projects from starter kits.
    void wireTemplateProjects() {
        templates = std::make_unique<TemplateProjectPanels>(app, &window, [this](LPProject* project) {
            tree->selectProjectOrFramework(project);
            showChild(CommandPaneChild::settingsList);
        });
    }

    void wireLaunchReports() {
        // A browser, mail program or terminal that could not be started is told
        // once: the same failure while its alert is up, or soon after, is not
        // shown again, whatever it was to open (opening several pages fails
        // once for all of them).
        DesktopLaunch::setReporter([this, alive = token()](const DesktopLaunch::Report& report) {
            auto a = alive.lock();
            if (!a || !*a) return;
            const auto now = std::chrono::steady_clock::now();
            if (report.cause == lastLaunchReport.cause &&
                (launchAlertShowing || now - lastLaunchReportAt < std::chrono::seconds(10)))
                return;
            lastLaunchReport = report;
            lastLaunchReportAt = now;
            launchAlertShowing = true;
            AlertRequest alert;
            alert.messageText = report.title;
            alert.informativeText = report.text;
            alert.style = AlertStyle::warning;
            AlertService::run(alert);
            if (auto still = alive.lock(); still && *still) {
                launchAlertShowing = false;
                lastLaunchReportAt = std::chrono::steady_clock::now();
            }
        });
    }

    // The welcome page, a second after the window, on the first launch.
    void showWelcomePageOnce() {
        if (app.defaults().boolForKey(showSplashScreenOnLaunchKey)) {
            app.defaults().set(showSplashScreenOnLaunchKey, Value(false));
            MainLoop::after(std::chrono::seconds(1), [this, alive = token()] {
                if (auto a = alive.lock(); a && *a && !commandPane->splashWebViewIsVisible())
                    commandPane->toggleSplashScreen();
            });
        }
    }
};

MainWindow::MainWindow(WindowAppOperations& appController, std::function<void()> quit)
    : impl_(std::make_unique<Impl>(appController, std::move(quit))) {
    Impl& d = *impl_;
    d.wireCommandPane();
    d.wireFilesList();
    d.wireLog();
    d.wireSettingsList();
    d.wirePackagesList();
    d.wireBuildView();
    d.wireEmptyPane();
    d.wireInspector();
    d.wireProjectsPane();
    d.paintPanes();
    d.wireWindowEvents();
    d.wireModelNotifications();
    d.wireFollowCurrentProject();
    d.wireActivity();
    d.wireNotifierHooks();
    d.wireTemplateProjects();
    d.makeMenus();
    d.watchActiveApplications();
    d.updateGlobalHotkey();

    d.reload();
    appController.setApplicationInterface(
        std::make_shared<WindowApplicationInterface>(appController, *this, d.quit));
    installWindowAlerts(d.alerts);
    d.wireLaunchReports();
    d.showWelcomePageOnce();
    d.menu->setHandler(MainMenu::Command::openAboutWindow, [this] { showAboutWindow(0); });
    // Every crash note kept, newest first, offered for reading and mailing.
    setCrashReportSubmitter([&d] {
        std::vector<std::filesystem::path> notes = CrashNote::notes(CrashNote::defaultFolder());
        if (notes.empty()) return false;
        auto* crash = new CrashWindow(d.app.defaults(), std::move(notes), &d.window);
        crash->setAttribute(Qt::WA_DeleteOnClose);
        crash->show();
        return true;
    });
}

MainWindow::~MainWindow() {
    UserNotifier::Hooks& hooks = impl_->app.userNotifier().hooks();
    hooks.bringLogForward = nullptr;
    hooks.bringAppToFront = nullptr;
    hooks.beep = nullptr;
    // The core asks a run without a window from now on.
    impl_->app.setApplicationInterface(nullptr);
    removeWindowAlerts(impl_->alerts);
    DesktopLaunch::setReporter(nullptr);
}

MainWindow4& MainWindow::window() { return impl_->window; }
SplitViewLayout& MainWindow::splitViewLayout() { return impl_->split; }
CommandPane& MainWindow::commandPane() { return *impl_->commandPane; }
ProjectsTreeController& MainWindow::projectsTreeController() { return *impl_->tree; }
void MainWindow::reloadProjects() {
    impl_->tree->rearrangeObjects();
    impl_->reload();
}
void MainWindow::bringWindowToFront() { impl_->bringWindowToFront(); }
MainMenu& MainWindow::mainMenu() { return *impl_->menu; }

void MainWindow::setCrashReportSubmitter(std::function<bool()> submit) {
    if (!submit) {
        impl_->menu->setHandler(MainMenu::Command::submitCrashReports, nullptr);
        return;
    }
    impl_->menu->setHandler(MainMenu::Command::submitCrashReports, [submit = std::move(submit)] {
        if (submit()) return;
        AlertRequest none;
        none.messageText = "No Crash Reports Found";
        none.informativeText = "Because of course there aren't any crash reports.";
        none.buttons = {"OK"};
        none.style = AlertStyle::informational;
        AlertService::run(none);
    });
}

void MainWindow::showWindow() {
    MainWindow4& window = impl_->window;
    const std::optional<Value::Array> frame = impl_->app.defaults().arrayForKey(windowFrameKey);
    QRect saved;
    if (frame && frame->size() == 4) {
        int v[4];
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
            const std::optional<std::int64_t> n = (*frame)[static_cast<std::size_t>(i)].toInteger();
            ok = ok && n.has_value();
            v[i] = ok ? static_cast<int>(*n) : 0;
        }
        if (ok) saved = QRect(v[0], v[1], v[2], v[3]);
    }
    // A frame from another arrangement of screens (or another scale) comes
    // back whole on the screen that holds most of it; the first frame is
    // centred on the primary screen.
    if (!saved.isValid()) {
        saved = QRect(0, 0, kFirstWidth, kFirstHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen())
            saved.moveCenter(screen->availableGeometry().center());
    }
    WindowPlacement::placeOnScreen(window, saved);
    window.show();
    // Run from the tray first, the window comes to the front once shown
    // (unless it was closed into the tray meanwhile: it stays hidden).
    if (impl_->app.defaults().objectForKey(TrayIcon::interfaceModeKey).toInteger() == 1) {
        MainLoop::after(std::chrono::milliseconds(500), [d = impl_.get(), alive = impl_->token()] {
            if (auto a = alive.lock(); a && *a && d->window.isVisible()) d->bringWindowToFront();
        });
    }
    // The panes take the widths their contents want once the window has
    // its size.
    impl_->split.updatePaneWidthConstraints();
    // A platform without window management (offscreen) has no front.
    if (QGuiApplication::platformName() != "offscreen") {
        window.raise();
        window.activateWindow();
    }
}

void MainWindow::saveState() {
    MainWindow4& window = impl_->window;
    impl_->split.saveProjectsPaneStateToDisk(impl_->app.defaults());
    if (impl_->filesList) impl_->filesList->saveSelectionToDisk();
    // A list out of sight keeps the width it had when last laid out: the
    // pane's own width is the one to keep then.
    if (impl_->filesList && impl_->filesList->isVisible()) {
        impl_->filesList->saveCommandPaneStateToDisk();
    } else {
        impl_->app.defaults().set(CommandPaneWidths::savedWidthKey,
                                  Value(static_cast<std::int64_t>(window.middlePane()->width())));
    }
    // Where the frame the window manager draws stands, and the window's own
    // size: moved back to that place, the window comes back where it was,
    // whatever the height of its title bar.
    const QPoint place = window.frameGeometry().topLeft();
    const QSize size = window.size();
    impl_->app.defaults().set(windowFrameKey, Value(Value::Array{Value(place.x()), Value(place.y()),
                                                                 Value(size.width()), Value(size.height())}));
}

void MainWindow::showAboutWindow(int section) {
    Impl& d = *impl_;
    if (!d.about) {
        d.about = std::make_unique<AboutWindow>(BundledTools::enginesFolder());
        // First over the main window; then where the user left it.
        WindowPlacement::placeOver(*d.about, &d.window);
    }
    d.about->showAboutWindow(section);
}

void MainWindow::applicationDidFinishLaunching(bool previousRunCrashed) {
    Impl& d = *impl_;
    if (previousRunCrashed) {
        auto* crash = new CrashWindow(d.app.defaults(), CrashWindow::takeNewNotes(d.app.defaults(), CrashNote::defaultFolder()),
                                      &d.window);
        crash->setAttribute(Qt::WA_DeleteOnClose);
        crash->setWindowModality(Qt::NonModal);
        crash->show();
    }
    if (std::optional<UpdateController::Options> options = UpdateController::optionsFromEnvironment())
        d.updates = std::make_unique<UpdateController>(d.app.defaults(), std::move(*options));
    // "off" turns the feed off (runs that must not reach the network).
    if (qEnvironmentVariable(AnnouncementFeed::feedAddressVariable) != "off") {
        AnnouncementController::Options options;
        options.build = kPelorinBuild;
        d.announcements = std::make_unique<AnnouncementController>(d.app.defaults(), std::move(options));
        d.announcements->downloadBroadcast();
    }
}

}  // namespace pelorin
