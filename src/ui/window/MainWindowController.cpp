/*
 * Builds the main window's panes and ties them to the application's core. Changes flow in through
 * notifications, the tree's selection and the spinner stack; those that touch the project end in a
 * posted reload, which reads the selected project and hands its facts to the command pane. User
 * actions flow out through callbacks that look the project up again by uuid and then call the
 * application or model controller. The state lives in Impl, and closures posted to the main loop
 * test its `alive` flag before they touch it. The constructor connects everything, showWindow and
 * saveState read and write the same saved frame, and the destructor takes back the hooks, the
 * interface and the alert presenter.
 */
#include "ui/window/MainWindowController.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>

#include <filesystem>

#include "app/LPAppController.h"
#include "app/SpinnerStack.h"
#include "agent/wire/AgentBuildOutcome.h"
#include "app/UserNotifier.h"
#include "model/Entities.h"
#include "model/LPModelController.h"
#include "model/ModelLookups.h"
#include "pipeline/BundledTools.h"
#include "pipeline/LPCompiler.h"
#include "platform/AlertService.h"
#include "platform/CrashNote.h"
#include "platform/DesktopServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "preview/PreviewTLSManager.h"
#include "preview/ServerController.h"
#include "shared/SpinnerItem.h"
#include "shared/Version.h"
#include "ui/kit/ApplicationLook.h"
#include "ui/kit/LPServerButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/WindowAlertPresenter.h"
#include "ui/log/LogViewController.h"
#include "ui/projects/ProjectsPaneViewController.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/window/AboutWindow.h"
#include "ui/window/AnnouncementFeed.h"
#include "ui/window/CommandPane.h"
#include "ui/window/CrashWindow.h"
#include "ui/window/DropRules.h"
#include "ui/window/EmptyPane.h"
#include "ui/window/MainWindow4.h"
#include "ui/window/PaneMessageView.h"
#include "ui/window/ProjectMenu.h"
#include "ui/window/ServerPopover.h"
#include "ui/window/SplitViewController.h"
#include "ui/window/WindowApplicationInterface.h"

namespace pelorin {

namespace {

// Used by showWindow when no saved frame can be restored; there it is cut to the screen's free
// area, but not below the window's minimum size.
constexpr int kFirstWidth = 1180;
constexpr int kFirstHeight = 740;

// Widths a pane asks for, set by its owner.
struct FixedPaneWidths : SplitViewPaneWidthDataSource {
    // Written by the owner at any time; a change takes effect once the split view updates its
    // constraints, as childShown does for the inspector.
    PaneWidth widths;
    PaneWidth widthsForPane() const override { return widths; }
};

// Falls back to the last part of the root path when there is no display value:
// "/home/me/sites/shop" gives "shop". With neither, the result is empty. `project` must not be
// null.
std::string projectName(LPProject* project) {
    std::string name = project->displayValue().value_or("");
    if (name.empty()) name = std::filesystem::path(ModelLookups::rootPath(project).value_or("")).filename().string();
    return name;
}

// One line of the counts above zero. With 1 stylesheet, no scripts, 3 pages and an unknown number
// of images it reads "1 stylesheet · 3 pages". With nothing to count it is empty, and reload then
// leaves the line and its blank space out.
QString countsLine(LPProject* project) {
    QStringList parts;
    const std::pair<std::optional<std::int64_t>, const char*> counts[] = {
        {project->countStylesheets(), "stylesheet"}, {project->countScripts(), "script"},
        {project->countPages(), "page"},             {project->countImages(), "image"},
    };
    for (const auto& [count, noun] : counts) {
        const std::int64_t n = count.value_or(0);
        if (n > 0) parts << QString("%1 %2%3").arg(n).arg(noun).arg(n == 1 ? "" : "s");
    }
    return parts.join(QStringLiteral("  \u00b7  "));
}

}  // namespace

// The order of the members matters, as they are built from top to bottom and destroyed from bottom
// to top. `split` works on the window's splitter and so follows `window`; the subscriptions come
// after the widgets and the tree their callbacks use, and so go before them.
struct MainWindowController::Impl {
    LPAppController& app;
    std::function<void()> quit;
    // Before the first widget, so that every one is made in the look.
    ApplicationLook look;
    // Put in force at the end of the controller's constructor and taken back in its destructor,
    // while this object still exists.
    WindowAlertPresenter alerts{app.defaults()};
    // The presenter that was in force before `alerts`, put back by the controller's destructor.
    AlertPresenter* previousAlerts = nullptr;
    MainWindow4 window;
    SplitViewController split{*window.splitView()};
    // The current project; the preview follows it.
    std::unique_ptr<ProjectsTreeController> tree = std::make_unique<ProjectsTreeController>(app);
    FixedPaneWidths projectsWidths;
    FixedPaneWidths inspectorWidths;
    CommandPane* commandPane = nullptr;
    // Made on the first click of the server button.
    ServerPopover* serverPopover = nullptr;
    std::unique_ptr<AboutWindow> about;
    std::unique_ptr<AnnouncementController> announcements;
    PaneMessageView* filesList = nullptr;
    PaneMessageView* inspector = nullptr;
    std::vector<Subscription> subscriptions;
    // Follows which item is active. `itemSubscriptions` follow the properties of that one item and
    // are replaced each time the active item changes.
    Subscription activeItemSubscription;
    Subscription pausedSubscription;
    std::vector<Subscription> itemSubscriptions;
    // Closures that run later hold this weakly. The flag turns false as Impl's destructor starts,
    // and the pointer expires with the member, so a late closure finds one or the other and does
    // nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // True from reloadLater until its posted closure runs. It has no lock, so it is read and
    // written on the main thread only.
    bool reloadPosted = false;
    // The project the command pane was last shown for (none before the
    // first reload; "" for no project).
    std::optional<std::string> shownProjectUuid;

    Impl(LPAppController& a, std::function<void()> q) : app(a), quit(std::move(q)), look(a.defaults()) {}
    ~Impl() { *alive = false; }

    std::weak_ptr<bool> token() const { return alive; }

    // Folds a burst of changes into one reload: while one is posted, further calls return at once.
    void reloadLater() {
        if (reloadPosted) return;
        reloadPosted = true;
        MainLoop::post([this, alive = token()] {
            if (auto a = alive.lock(); a && *a) {
                // Cleared before the reload, so that a change made during it can post another one
                // instead of being lost.
                reloadPosted = false;
                reload();
            }
        });
    }

    // Projects come first, then frameworks if asked for; null entries and objects already marked
    // deleted are left out. The pointers are for use at once: whoever has to wait keeps the uuid
    // and calls projectWithUuid later.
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

    // Reads the selection and the model afresh each time and keeps only the uuid it last showed.
    // Runs on the main thread, either through reloadLater or directly from the constructor and
    // reloadProjects.
    void reload() {
        LPProject* current = tree->selectedProjectOrFramework();
        // Counts projects only. With nothing selected and only frameworks in the model, the empty
        // pane is therefore in its "empty" mode.
        const bool noProjects = liveProjects().empty();
        const std::string currentUuid = current ? current->uuid().value_or("") : "";

        CommandPane::ProjectFacts facts;
        facts.hasSelection = current != nullptr;
        if (current) {
            facts.displayValue = projectName(current);
            LPProjectRootFolder* root = current->rootFolder();
            // The two defaults differ: a root folder whose validity is unknown counts as not
            // valid, while a project whose enabled flag is unset counts as enabled.
            facts.rootFolderValid = root && root->valid().value_or(false);
            facts.enabled = current->enabled().value_or(true);
            facts.isFramework = dynamic_cast<LPFramework*>(current) != nullptr;
            const std::string icon = current->iconImageName().value_or("");
            // Only a name with a leading slash is taken as a file below the root: root
            // "/sites/shop" and icon "/favicon.png" give "/sites/shop/favicon.png". For other
            // names iconFile stays unset.
            if (!icon.empty() && icon.front() == '/')
                facts.iconFile = ModelLookups::rootPath(current).value_or("") + icon;
            const QString path = QString::fromStdString(ModelLookups::rootPath(current).value_or(""));
            const QString counts = countsLine(current);
            filesList->setMessage(QString::fromStdString(facts.displayValue),
                                  path + (counts.isEmpty() ? "" : "\n\n" + counts) +
                                      "\n\nFiles are built as they are saved.");
        }
        commandPane->updateProject(facts);

        // The selection changed: the welcome page goes; a project shows
        // its files in place of the empty pane; no project, the empty pane.
        if (currentUuid != shownProjectUuid) {
            // The first reload gets here even without a project, because an unset optional differs
            // from "". That is how the empty pane comes up at the start.
            shownProjectUuid = currentUuid;
            if (commandPane->splashWebViewIsVisible()) commandPane->toggleSplashScreen();
            if (!facts.hasSelection)
                commandPane->displayChild(CommandPaneChild::emptyPane);
            else if (!commandPane->activeChild() || commandPane->activeChild() == CommandPaneChild::emptyPane)
                commandPane->displayChild(CommandPaneChild::filesList);
        }
        // Outside the test for a changed selection, because the number of projects can change
        // while nothing is selected. Adding the first project, for example, changes the mode even
        // before it is selected.
        if (commandPane->activeChild() == CommandPaneChild::emptyPane) {
            if (QWidget* empty = commandPane->childWidget(CommandPaneChild::emptyPane)) {
                // The cast relies on the constructor, which registers an EmptyPane for this child.
                // Another widget type registered there needs a change here too.
                auto* pane = static_cast<EmptyPane*>(empty);
                pane->setMode(noProjects ? EmptyPane::Mode::empty : EmptyPane::Mode::noSelectedProject);
            }
        }
    }

    // What the inspector presents beside the child shown, and the panes'
    // widths for it.
    void childShown(CommandPaneChild child, bool switched) {
        // Called back by the command pane when it shows a child. `inspector` must exist by then,
        // so the constructor makes it before its first reload, which displays a child.
        const bool presents = CommandPaneWidths::showsInspector(child);
        switch (child) {
            case CommandPaneChild::filesList:
                inspector->setMessage("", "Select a file to see how Pelorin builds it.");
                break;
            case CommandPaneChild::settingsList:
                inspector->setMessage("", "The project's settings for the category chosen.");
                break;
            case CommandPaneChild::packagesList:
                inspector->setMessage("", "Select a package to see its details.");
                break;
            default: break;
        }
        // Least, greatest and preferred width, in that order. The new widths are stored even when
        // `switched` is false, so the next update of the constraints finds them.
        inspectorWidths.widths = presents ? PaneWidth(250, 20000, 250) : PaneWidth::zero();
        // The same child shown again changes the inspector's message at most; the panes keep their
        // layout.
        if (!switched) return;
        if (presents) split.prepareRightPaneForUncollapse();
        split.updatePaneWidthConstraints();
    }

    // The panes' backgrounds and the dividers between them, from the
    // palette in force (again after each change of appearance).
    void paintPanes() {
        // Runs once in the constructor and again for each appearance notification, so it must set
        // each colour anew and not build on the last result.
        const Palette& colours = Palette::current();
        auto fill = [](QWidget* pane, const QColor& colour) {
            QPalette p = pane->palette();
            // Window is the role the automatic fill paints with; Base is the role that lists and
            // text views inside the pane use for their background, so they match the pane around
            // them.
            p.setColor(QPalette::Window, colour);
            p.setColor(QPalette::Base, colour);
            pane->setPalette(p);
            pane->setAutoFillBackground(true);
        };
        fill(window.leftPane(), colours.appSecondaryPaneBackgroundColor);
        fill(window.middlePane(), colours.appBackgroundColor);
        fill(window.rightPane(), colours.appTertiaryPaneBackgroundColor);
        QColor divider = colours.controlBorderColor;
        divider.setAlphaF(0.45);
        // The HexArgb form keeps the alpha in the style sheet: 0.45 becomes the leading "73", as
        // in "#73rrggbb". The plain colour name would drop it and give a solid line.
        window.splitView()->setStyleSheet(QString("QSplitter::handle { background: %1; }").arg(divider.name(QColor::HexArgb)));
        // The activity area is a dark status bar: light text on it.
        QPalette bar = window.spinnerContainerView()->palette();
        // Lightness runs from 0 to 255, so 128 is the middle. A bar lighter than that gets the
        // normal label colour, since near-white text could not be read on it.
        const QColor text = colours.statusBarBackgroundColor.lightness() < 128 ? QColor(240, 240, 242)
                                                                              : colours.primaryLabelColor;
        // Set on the container, from where the message label and the cancel button inherit the two
        // text roles.
        bar.setColor(QPalette::WindowText, text);
        bar.setColor(QPalette::ButtonText, text);
        window.spinnerContainerView()->setPalette(bar);
    }

    void showActiveItem(const std::shared_ptr<SpinnerItem>& item) {
        // The previous item's subscriptions go first, so that its later changes cannot write into
        // the controls that now show another item. For a null item this and hiding the area is all
        // that happens.
        itemSubscriptions.clear();
        window.spinnerContainerView()->setVisible(item != nullptr);
        if (!item) return;
        // Holds the item weakly, because the closure is handed to the item's own properties; a
        // strong pointer there could keep a finished item alive.
        auto update = [this, weak = std::weak_ptr<SpinnerItem>(item)] {
            auto i = weak.lock();
            if (!i) return;
            window.spinnerLabel()->setText(QString::fromStdString(i->message()));
            // An item that has finished has nothing left to cancel, even if it still says it can
            // be cancelled.
            window.spinnerCancelButton()->setVisible(i->canCancel() && !i->isFinished());
            QProgressBar* bar = window.spinner();
            if (i->isDeterminate()) {
                bar->setRange(0, 1000);
                // The bar has 1000 steps for 100 percent, so tenths of a percent show: 42.5
                // percent sets the value to 425.
                bar->setValue(static_cast<int>(i->progressPercentage() * 10.0));
            } else {
                // A range of 0 to 0 is Qt's busy indicator, for work of unknown length. Once the
                // item has finished, the range 0 to 1 with value 1 shows a full bar instead.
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
        // Shows the item as it is now, without waiting for one of its properties to change.
        update();
    }

    // The projects to choose from, under `anchor` (the projects popover's
    // place).
    void showProjectsMenu(QWidget* anchor) {
        // popup returns at once, so the menu must live on the heap; it deletes itself on closing.
        // The object name is what closeProjectsMenu finds it by.
        auto* menu = new QMenu(&window);
        menu->setObjectName("projectsMenu");
        menu->setAttribute(Qt::WA_DeleteOnClose);
        LPProject* current = tree->selectedProjectOrFramework();
        for (LPProject* project : liveProjects(true)) {
            QAction* action = menu->addAction(QString::fromStdString(projectName(project)));
            action->setCheckable(true);
            action->setChecked(project == current);
            const std::string uuid = project->uuid().value_or("");
            // Captures the uuid and not the pointer, as the project may be gone by the time the
            // user chooses. With the window as context, the connection ends when the window is
            // destroyed.
            QObject::connect(action, &QAction::triggered, &window, [this, uuid] { selectProject(uuid); });
        }
        // Without projects the menu holds the add entry alone, with no line above it.
        if (!menu->isEmpty()) menu->addSeparator();
        QObject::connect(menu->addAction("Add a Project\u2026"), &QAction::triggered, &window,
                         [this] { addProject(); });
        // The menu's top left corner goes to the anchor's bottom left corner.
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    }

    void closeProjectsMenu() {
        if (auto* menu = window.findChild<QMenu*>("projectsMenu")) menu->close();
    }

    // By uuid: the model may have changed since the choice was offered.
    LPProject* projectWithUuid(const std::string& uuid) {
        // A project with an unset uuid never matches, since an empty optional is not equal to any
        // string. Null means the project has gone, and callers then do nothing.
        for (LPProject* project : liveProjects(true))
            if (project->uuid() == uuid) return project;
        return nullptr;
    }

    // Changes only the tree's selection. The panes follow through the subscription on that
    // selection, which posts a reload.
    void selectProject(const std::string& uuid) {
        if (LPProject* project = projectWithUuid(uuid)) tree->selectProjectOrFramework(project);
    }

    // The current project's menu.
    void showProjectMenu(QPoint at) {
        // The facts are a snapshot taken as the menu opens: entries are enabled or not by the
        // state at that moment, even if the model changes while the menu is up. Without a
        // selection the uuid and root stay empty.
        LPProject* project = tree->selectedProjectOrFramework();
        ProjectMenu::Facts facts;
        facts.hasSelection = project != nullptr;
        std::string uuid;
        std::string root;
        if (project) {
            uuid = project->uuid().value_or("");
            root = ModelLookups::rootPath(project).value_or("");
            LPProjectRootFolder* folder = project->rootFolder();
            facts.rootFolderValid = folder && folder->valid().value_or(false);
            facts.enabled = project->enabled().value_or(true);
            facts.displayValue = project->displayValue().value_or("");
        }
        facts.modelBusy = app.modelController().isBusy();
        facts.workRunning = app.isCompilingAnything();

        auto* menu = new QMenu(&window);
        menu->setObjectName("projectContextualMenu");
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const ProjectMenu::Entry& entry : ProjectMenu::entries(facts)) {
            if (entry.item == ProjectMenu::Item::refresh) menu->addSeparator();
            if (entry.item == ProjectMenu::Item::openWith) {
                QMenu* with = menu->addMenu(entry.title);
                with->setObjectName("projectContextualMenuOpenWithMenuItem");
                with->setEnabled(entry.enabled);
                // The applications are looked up only when the entry can be used; otherwise the
                // submenu stays empty and disabled.
                if (entry.enabled) {
                    for (const DesktopApplication& application : DesktopServices::shared().applicationsForFile(root)) {
                        QObject::connect(with->addAction(QString::fromStdString(application.name)),
                                         &QAction::triggered, &window, [application, root] {
                                             DesktopServices::shared().openWith(application, {root});
                                         });
                    }
                    with->addSeparator();
                    QObject::connect(with->addAction("Terminal"), &QAction::triggered, &window,
                                     [root] { DesktopServices::shared().openTerminal(root); });
                }
                continue;
            }
            QAction* action = menu->addAction(entry.title);
            action->setEnabled(entry.enabled);
            QObject::connect(action, &QAction::triggered, &window,
                             [this, item = entry.item, uuid, root] { projectMenuAction(item, uuid, root); });
        }
        menu->popup(at);
    }

    void projectMenuAction(ProjectMenu::Item item, const std::string& uuid, const std::string& root) {
        LPProject* project = projectWithUuid(uuid);
        // A project removed while the menu was open is not found, and the choice then does
        // nothing, not even for the entries that need only the path.
        if (!project) return;
        switch (item) {
            case ProjectMenu::Item::showInFileManager: DesktopServices::shared().revealFiles({root}); break;
            case ProjectMenu::Item::openInTerminal: DesktopServices::shared().openTerminal(root); break;
            case ProjectMenu::Item::refresh: app.modelController().refreshProjectsOrFrameworks({project}); break;
            case ProjectMenu::Item::build: buildProject(uuid); break;
            case ProjectMenu::Item::remove:
                // A field being typed in keeps what was typed.
                if (auto interface = app.applicationInterface()) interface->endTextEditing();
                app.removeProject(project);
                break;
            // Does nothing here: this entry is a submenu, and showProjectMenu connects its items
            // to their own handlers.
            case ProjectMenu::Item::openWith: break;
        }
    }

    // A whole-project build on request; a project without a build folder
    // asks first, since its outputs may overwrite its sources.
    void buildProject(const std::string& uuid) {
        // Ends typing in a field before the project's settings are read below, so the build goes
        // by what was typed.
        if (auto interface = app.applicationInterface()) interface->endTextEditing();
        LPProject* project = projectWithUuid(uuid);
        if (!project) return;
        bool allowInactive = false;
        LPProjectSettings* settings = project->settings();
        // A project without settings, or with the flag unset, counts as having no build folder and
        // gets the question.
        if (!(settings && settings->buildFolderActive().value_or(false))) {
            AlertRequest warning;
            warning.messageText = "WARNING: This May Overwrite Files";
            warning.informativeText = ProjectMenu::noBuildFolderWarning(project->displayValue().value_or(""));
            warning.style = AlertStyle::critical;
            // The order fixes the answers: the first button opens the settings, the third builds,
            // and the second, like any other result, falls through to the plain return below.
            warning.buttons = {"Open Project Settings", "Cancel", "I Have Backups; Build Anyway"};
            const int answer = AlertService::run(warning);
            // The question waited in a loop of its own: look the project up
            // again.
            project = projectWithUuid(uuid);
            if (!project) return;
            if (answer == kAlertFirstButtonReturn) {
                tree->selectProjectOrFramework(project);
                commandPane->displayChild(CommandPaneChild::settingsList);
                return;
            }
            if (answer != kAlertThirdButtonReturn) return;
            // Set only after the user has agreed to build without a build folder; a project that
            // has one gets here with false and no question asked.
            allowInactive = true;
        }
        const AgentBuildStart started = app.startBuild(project, allowInactive, std::nullopt);
        // The result holds either a refusal, whose reason is shown to the user, or a started
        // build, which needs nothing more here.
        if (const auto* refusal = std::get_if<AgentBuildRefusal>(&started)) {
            AlertRequest unable;
            unable.messageText = "Unable To Build";
            unable.informativeText = errorDescription(*refusal);
            unable.buttons = {"OK"};
            AlertService::run(unable);
        }
    }

    void addProject() {
        // open returns at once, so the panel lives on the heap and deletes itself when closed. The
        // folders arrive later through filesSelected, which is not sent when the user cancels.
        auto* panel = new QFileDialog(&window, "Add a Project");
        panel->setObjectName("addProjectPanel");
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setOption(QFileDialog::DontUseNativeDialog);
        panel->setFileMode(QFileDialog::Directory);
        panel->setOption(QFileDialog::ShowDirsOnly);
        // Hidden folders are listed too, so a project such as "~/.dotfiles" can be chosen; the "."
        // and ".." entries are not.
        panel->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
        panel->setLabelText(QFileDialog::Accept, "Add");
        panel->setLabelText(QFileDialog::LookIn, "Choose a Project Folder To Add:");
        QObject::connect(panel, &QFileDialog::filesSelected, &window, [this, alive = token()](const QStringList& files) {
            auto a = alive.lock();
            if (!a || !*a) return;
            std::vector<std::string> paths;
            for (const QString& f : files) paths.push_back(f.toStdString());
            if (!paths.empty()) app.modelController().addNewProjects(paths);
        });
        panel->open();
    }

    void addFoldersLater(std::vector<std::string> folders, bool asFrameworks) {
        // Returns before anything is added, so the drop can end first. The folders are owned
        // copies, because the drag's data need not last until the delay is over.
        MainLoop::after(std::chrono::milliseconds(dropDelayMs),
                        [this, alive = token(), folders = std::move(folders), asFrameworks] {
                            auto a = alive.lock();
                            if (!a || !*a || folders.empty()) return;
                            if (asFrameworks)
                                app.modelController().addNewFrameworks(folders);
                            else
                                app.modelController().addNewProjects(folders);
                        });
    }

    void bringWindowToFront() {
        // Raising a minimized window does not bring it back to its normal size, so it is restored
        // first.
        if (window.isMinimized()) window.showNormal();
        window.show();
        window.raise();
        window.activateWindow();
    }
};

// The order counts: the command pane and its children, then the split view, then the
// subscriptions, and only then the first reload, which needs all of these. The callbacks keep a
// reference to Impl, which stays at its heap address for the controller's life.
MainWindowController::MainWindowController(LPAppController& appController, std::function<void()> quit)
    : impl_(std::make_unique<Impl>(appController, std::move(quit))) {
    Impl& d = *impl_;
    d.projectsWidths.widths = PaneWidth(250, 20000, 250);

    CommandPane::Actions actions;
    actions.childShown = [&d](CommandPaneChild child, bool switched) { d.childShown(child, switched); };
    actions.showProjects = [&d](QWidget* anchor) { d.showProjectsMenu(anchor); };
    actions.showProjectMenu = [&d](QPoint at) { d.showProjectMenu(at); };
    // Without a selected project, a refresh of the current one turns into a refresh of everything.
    actions.refresh = [&d](bool everything) {
        LPProject* current = d.tree->selectedProjectOrFramework();
        if (everything || !current)
            d.app.modelController().refreshAllProjectsAndFrameworks(nullptr);
        else
            d.app.modelController().refreshProjectsOrFrameworks({current});
    };
    actions.preview = [&d] { d.app.previewInBrowser(std::nullopt, 0, std::nullopt); };
    actions.resumeFileWatching = [&d] { d.app.setFileWatchingPaused(false); };
    actions.showServerPopover = [&d](QWidget* anchor) {
        if (!d.serverPopover)
            d.serverPopover = new ServerPopover(d.app.defaults(),
                                                ServerPopover::Server::of(d.app.serverController().shared_from_this()),
                                                PreviewTLSManager::defaultFolder(), &d.window);
        d.serverPopover->showServerPopover(anchor);
    };
    // Written by saveState. It is empty on a first run or when the stored value is not an integer,
    // and the command pane gets it as such.
    const std::optional<std::int64_t> savedWidth =
        appController.defaults().objectForKey(CommandPaneWidths::savedWidthKey).toInteger();
    d.commandPane = new CommandPane(savedWidth, std::move(actions));
    d.commandPane->serverButton()->setServerController(appController.serverController().shared_from_this());

    d.filesList = new PaneMessageView("filesList", "");
    // For children that only show a title and a line of text. The object name matches the child's,
    // so the view can be found in the window by it.
    auto placeholder = [](const char* name, const QString& title, const QString& detail) {
        auto* view = new PaneMessageView(name, "");
        view->setMessage(title, detail);
        return view;
    };
    EmptyPane::Actions emptyActions;
    emptyActions.numberOfProjects = [&d] { return static_cast<std::uint64_t>(d.liveProjects().size()); };
    emptyActions.addProject = [&d] { d.addProject(); };
    emptyActions.selectProject = [&d] { d.showProjectsMenu(d.commandPane->projectIconButton()); };
    d.commandPane->setChildWidget(CommandPaneChild::filesList, d.filesList);
    auto* log = new LogViewController(appController.log());
    d.commandPane->setChildWidget(CommandPaneChild::log, log, log->accessoryView());
    d.commandPane->setChildWidget(
        CommandPaneChild::settingsList,
        placeholder("settingsList", "Project Settings", "Edit the project's settings in its configuration file."));
    d.commandPane->setChildWidget(
        CommandPaneChild::packagesList,
        placeholder("packagesList", "Packages", "The project's npm packages are managed from the command line."));
    d.commandPane->setChildWidget(
        CommandPaneChild::buildView,
        placeholder("buildView", "Build", "Build the whole project with \u201cpelorin build\u201d."));
    d.commandPane->setChildWidget(CommandPaneChild::emptyPane, new EmptyPane(std::move(emptyActions)));

    d.inspector = new PaneMessageView("inspector", "Inspector");
    d.inspector->setMessage("", "Select a file to see how Pelorin builds it.");
    d.projectsWidths.widths = PaneWidth(ProjectsPaneViewController::minWidth, PaneWidth::greatestWidth,
                                        ProjectsPaneViewController::preferredWidth);
    d.split.displayWidget(new ProjectsPaneViewController(*d.tree), PaneIndex::left, &d.projectsWidths);
    // The command pane is passed twice: as the widget to show and as the source of its own widths.
    // The side panes take theirs from the FixedPaneWidths members.
    d.split.displayWidget(d.commandPane, PaneIndex::middle, d.commandPane);
    d.split.displayWidget(d.inspector, PaneIndex::right, &d.inspectorWidths);
    d.split.restoreProjectsPaneState(appController.defaults());
    d.paintPanes();

    d.window.setCloseHandler([&d] {
        if (d.quit) d.quit();
    });
    d.window.setDropHandlers(
        {[&d](const QMimeData& data, bool fromInside) {
             // A drag can enter while the projects menu is open; the menu would lie over the area
             // to drop on.
             d.closeProjectsMenu();
             return DropRules::feedbackForDrag(data, fromInside);
         },
         [&d](const QMimeData& data, bool asFrameworks) {
             // The folders are read out of the drag's data now, while it is still there; only the
             // adding waits. The drop is taken even if the list is empty, which addFoldersLater
             // then ignores.
             d.addFoldersLater(DropRules::foldersToAdd(data), asFrameworks);
             return true;
         }});
    // Cancels the item that is active at the moment of the click, so the button needs no new
    // connection when the active item changes.
    QObject::connect(d.window.spinnerCancelButton(), &QToolButton::clicked, &d.window,
                     [&d] { d.app.spinnerStack().cancelActive(); });

    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const char* name : {LPModelController::FinishedAddingProjectsNotification,
                             LPModelController::FinishedRefreshingNotification,
                             LPModelController::WillRemoveProjectOrFrameworkNotification}) {
        d.subscriptions.push_back(center.observe(name, nullptr, [&d, alive = d.token()](const Notification&) {
            // Posted from any thread; the model is read on the main thread,
            // after the change is through.
            MainLoop::post([&d, alive] {
                // Goes through reloadLater and not reload, so several notifications in a row, such
                // as a refresh ending and projects being added, share one reload.
                if (auto a = alive.lock(); a && *a) d.reloadLater();
            });
        }));
    }
    // The end of a refresh is observed twice: above for the reload, here to end the refreshing
    // state that its start turned on.
    for (const auto& [name, refreshing] : {std::pair{LPModelController::StartedRefreshingNotification, true},
                                           std::pair{LPModelController::FinishedRefreshingNotification, false}}) {
        d.subscriptions.push_back(center.observe(name, nullptr, [&d, alive = d.token(), refreshing](const Notification&) {
            MainLoop::post([&d, alive, refreshing] {
                if (auto a = alive.lock(); a && *a) d.commandPane->setRefreshing(refreshing);
            });
        }));
    }
    d.subscriptions.push_back(center.observe(ApplicationLook::kDidChangeAppearanceNotification, nullptr,
                                             [&d](const Notification&) { d.paintPanes(); }));
    // The selection is reloaded a turn later, not inside the tree's own change, so the reload sees
    // the final selection.
    d.subscriptions.push_back(d.tree->selection().subscribe([&d](auto&, auto&) { d.reloadLater(); }));
    d.subscriptions.push_back(center.observe(ProjectsTreeController::selectionAttributesDidChangeNotification,
                                             nullptr, [&d](const Notification&) { d.reloadLater(); }));
    d.pausedSubscription = appController.appCompiler().observePathWatcherIsPaused(
        [&d](bool paused) { d.commandPane->setFileWatchingPaused(paused); });
    // The observer above reports changes; this sets the state the watcher is in now, so a watcher
    // paused before the window was made shows as paused.
    d.commandPane->setFileWatchingPaused(appController.isFileWatchingPaused());
    d.activeItemSubscription = appController.spinnerStack().activeSpinnerItem().subscribe(
        [&d](const std::shared_ptr<SpinnerItem>&, const std::shared_ptr<SpinnerItem>& item) {
            d.showActiveItem(item);
        });
    // Likewise for the activity area: an item already active shows at once, and with none the area
    // starts hidden.
    d.showActiveItem(appController.spinnerStack().activeSpinnerItem().get());

    // What build results and notifications ask of the window.
    UserNotifier::Hooks& hooks = appController.userNotifier().hooks();
    hooks.bringLogForward = [&d] { d.commandPane->displayChild(CommandPaneChild::log); };
    hooks.bringAppToFront = [&d] { d.bringWindowToFront(); };
    hooks.beep = [] { QApplication::beep(); };

    // Called directly and not posted, so the panes have their contents before the window is first
    // shown.
    d.reload();
    appController.setApplicationInterface(std::make_shared<WindowApplicationInterface>(appController, *this, d.quit));
    d.previousAlerts = AlertService::installPresenter(&d.alerts);

    if (appController.defaults().boolForKey(showSplashScreenOnLaunchKey)) {
        // Cleared before the delay and not after showing, so the page comes up once per setting of
        // the flag, even if the application ends within that second.
        appController.defaults().set(showSplashScreenOnLaunchKey, Value(false));
        MainLoop::after(std::chrono::seconds(1), [&d, alive = d.token()] {
            // The call toggles, so the page must not be up already, or this would close it.
            if (auto a = alive.lock(); a && *a && !d.commandPane->splashWebViewIsVisible())
                d.commandPane->toggleSplashScreen();
        });
    }
}

// Runs while Impl and its widgets still exist. What the core holds of this window is taken back
// here, before the members are destroyed.
MainWindowController::~MainWindowController() {
    UserNotifier::Hooks& hooks = impl_->app.userNotifier().hooks();
    hooks.bringLogForward = nullptr;
    hooks.bringAppToFront = nullptr;
    hooks.beep = nullptr;
    // The core asks a run without a window from now on.
    impl_->app.setApplicationInterface(nullptr);
    // Only the window's own presenter is taken back; one installed after it
    // (a test's) stays.
    AlertPresenter* current = AlertService::installPresenter(impl_->previousAlerts);
    // Installing returns the presenter that was in force. Say A was there before the window, W is
    // the window's and T came later: putting A back returns T, which is not W, so T is installed
    // again.
    if (current != &impl_->alerts) AlertService::installPresenter(current);
}

MainWindow4& MainWindowController::window() { return impl_->window; }
SplitViewController& MainWindowController::splitViewController() { return impl_->split; }
CommandPane& MainWindowController::commandPane() { return *impl_->commandPane; }
ProjectsTreeController& MainWindowController::projectsTreeController() { return *impl_->tree; }
// The tree is arranged first, because reload reads the selection from it. The panes are up to date
// when this returns, unlike after reloadLater.
void MainWindowController::reloadProjects() {
    impl_->tree->rearrangeObjects();
    impl_->reload();
}
void MainWindowController::bringLogForward() { impl_->commandPane->displayChild(CommandPaneChild::log); }
void MainWindowController::bringWindowToFront() { impl_->bringWindowToFront(); }
void MainWindowController::addProjectAction() { impl_->addProject(); }

// Takes the same delayed way as a drop, so the folders are not yet in the model when this returns.
void MainWindowController::addFolders(const std::vector<std::string>& folders, bool asFrameworks) {
    impl_->addFoldersLater(folders, asFrameworks);
}

// Restores the saved frame if it is complete and still on a screen; otherwise centres a window of
// the first size on the primary screen.
void MainWindowController::showWindow() {
    MainWindow4& window = impl_->window;
    const std::optional<Value::Array> frame = impl_->app.defaults().arrayForKey(windowFrameKey);
    QRect saved;
    if (frame && frame->size() == 4) {
        int v[4];
        bool ok = true;
        for (int i = 0; i < 4; ++i) {
            const std::optional<std::int64_t> n = (*frame)[static_cast<std::size_t>(i)].toInteger();
            // One entry that is not an integer spoils the whole frame: `ok` stays false from there
            // on, and `saved` remains an invalid rectangle.
            ok = ok && n.has_value();
            v[i] = ok ? static_cast<int>(*n) : 0;
        }
        if (ok) saved = QRect(v[0], v[1], v[2], v[3]);
    }
    bool onScreen = false;
    for (QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || (saved.isValid() && screen->availableGeometry().intersects(saved));
    if (onScreen) {
        window.resize(saved.size().expandedTo(window.minimumSize()));
        window.move(saved.topLeft());
    } else {
        window.resize(kFirstWidth, kFirstHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Cut to the free area first, then raised to the minimum, so on a very small screen
            // the minimum wins. A free area of 1024 by 700 turns 1180 by 740 into 1024 by 700.
            window.resize(window.size().boundedTo(area.size()).expandedTo(window.minimumSize()));
            window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
        }
    }
    window.show();
    // The panes take the widths their contents want once the window has
    // its size.
    impl_->split.updatePaneWidthConstraints();
    // A platform without window management (offscreen) has no front.
    if (QGuiApplication::platformName() != "offscreen") {
        window.raise();
        window.activateWindow();
    }
}

// Call it while the window still has its layout, as the widths are read from the live widgets.
void MainWindowController::saveState() {
    MainWindow4& window = impl_->window;
    impl_->split.saveProjectsPaneStateToDisk(impl_->app.defaults());
    impl_->app.defaults().set(CommandPaneWidths::savedWidthKey,
                              Value(static_cast<std::int64_t>(window.middlePane()->width())));
    const QRect frame = window.geometry();
    // Position first, then size: the four entries must keep the order in which showWindow reads
    // them.
    impl_->app.defaults().set(windowFrameKey,
                              Value(Value::Array{Value(frame.x()), Value(frame.y()), Value(frame.width()),
                                                 Value(frame.height())}));
}

void MainWindowController::showAboutWindow(int section) {
    Impl& d = *impl_;
    // Made on the first request and kept, so later calls show the same window at the section asked
    // for.
    if (!d.about) d.about = std::make_unique<AboutWindow>(BundledTools::enginesFolder());
    d.about->showAboutWindow(section);
}

void MainWindowController::applicationDidFinishLaunching(bool previousRunCrashed) {
    Impl& d = *impl_;
    if (previousRunCrashed) {
        // Belongs to the main window and deletes itself when closed. It is not modal, so the main
        // window can be used while it is open.
        auto* crash = new CrashWindow(d.app.defaults(), CrashWindow::takeNewNotes(d.app.defaults(), CrashNote::defaultFolder()),
                                      &d.window);
        crash->setAttribute(Qt::WA_DeleteOnClose);
        crash->setWindowModality(Qt::NonModal);
        crash->show();
    }
    // "off" turns the feed off (runs that must not reach the network).
    if (qEnvironmentVariable(AnnouncementFeed::feedAddressVariable) != "off") {
        AnnouncementController::Options options;
        options.build = kPelorinBuild;
        // Kept in Impl, so the controller outlives this call and is there while the download runs.
        d.announcements = std::make_unique<AnnouncementController>(d.app.defaults(), std::move(options));
        d.announcements->downloadBroadcast();
    }
}

}  // namespace pelorin
