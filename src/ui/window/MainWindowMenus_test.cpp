// The menus of the window over a real core: what the commands do, and how
// the items follow the window and the core.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequenceEdit>
#include <QSystemTrayIcon>
#include <QTest>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "log/LPCompilerResultType.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/AlertService.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/window/CommandPane.h"
#include "ui/window/MainMenu.h"
#include "ui/window/MainWindow.h"
#include "ui/window/MainWindow4.h"
#include "ui/window/MainWindowTestFixture.h"
#include "ui/window/SplitViewLayout.h"
#include "ui/window/TemplateProjectPanels.h"
#include "ui/window/TrayIcon.h"
#include "ui/window/TrayIconView.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using C = MainMenu::Command;

// Drives the menus of a real window over a running core: tests find an action by its object name,
// trigger it, and check what became of the window, the model, the defaults or the recorded alerts.
// A title or enabled state that depends on what went before is mostly read after the menu's
// aboutToShow signal has been emitted. Work handed to the model queue or to another program ends
// later, so tests run the event loop until the result appears. Answers to questions are queued on
// a recording presenter before the action that asks, and a changed default that a window reads
// when it is made needs a new window_.
class MainWindowMenusTest : public testing::MainWindowTest {
protected:
    MainWindowMenusTest() : MainWindowTest("window-menus") {}

    void SetUp() override {
        // No tray in these tests.
        defaults_.set("interfaceMode", Value(0));
        // The mode has to be stored before this call, so that whatever the base set-up builds
        // finds it. A test that wants another mode stores it and then builds a new window_.
        MainWindowTest::SetUp();
    }

    // The name must be that of an action under the menu bar: findChild gives null for an unknown
    // one, and callers use the result at once.
    QAction* barAction(const char* name) { return window_->window().menuBar()->findChild<QAction*>(name); }
    // Emits the signal by hand instead of popping the menu up, so its handlers run but no popup
    // takes the keyboard from the field under test.
    void open(const char* menu) { emit window_->window().menuBar()->findChild<QMenu*>(menu)->aboutToShow(); }
    // Gives one title for each action bound to the command, not one per command: pausing has an
    // item in the menu bar and another in the tray menu, so its list has two entries.
    QStringList titles(C command) {
        QStringList found;
        for (QAction* a : window_->mainMenu().actions(command)) found << a->text();
        return found;
    }
    // Makes a folder with one page, queues it as a project and returns when it has been added. It
    // serves for the first project of a test: with one already there the count would become 2, and
    // the wait for exactly 1 would run out.
    fs::path addProject(const std::string& name) {
        fs::path path = folder_.path() / "sites" / name;
        fs::create_directories(path);
        std::ofstream(path / "index.html") << "<p>" << name << "</p>\n";
        controller_->modelController().queue().addNewProjects({path.string()});
        // Waits for the project and for an idle queue, so the test does not go on while the batch
        // still works. EXPECT is used because a fatal assertion cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(testing::runLoopUntil([&] { return projectCount() == 1 && idle(); }, 120s));
        return path;
    }
    std::size_t projectCount() {
        std::size_t n = 0;
        // Null entries are skipped before isDeleted() is asked, and deleted projects do not count.
        // The condition adds 1 or 0.
        for (LPProject* p : controller_->modelController().allProjects()) n += p && !p->isDeleted();
        return n;
    }
    bool idle() { return controller_->modelController().queue().isIdle(); }
};

TEST_F(MainWindowMenusTest, ThePauseAndSidebarItemsActOnTheWindowAndAreRetitledInEveryMenu) {
    QMenu* tray = window_->mainMenu().trayMenu();
    barAction("pauseAllFileWatchingMenuAction")->trigger();
    EXPECT_TRUE(controller_->isFileWatchingPaused());
    open("fileMenu");
    // Both menus are announced before the titles are read, because the command has an item in
    // each. The tray's own item then undoes what the menu bar's item did.
    emit tray->aboutToShow();
    EXPECT_EQ(titles(C::pauseAllFileWatching), QStringList({"Resume All File-Watching", "Resume All File-Watching"}));
    tray->findChild<QAction*>("statusBarMenuPauseFileWatchingMenuItem")->trigger();
    EXPECT_FALSE(controller_->isFileWatchingPaused());

    QAction* sidebar = barAction("toggleProjectsSidebarMenuAction");
    EXPECT_EQ(sidebar->text(), "Hide Projects Sidebar");
    sidebar->trigger();
    EXPECT_TRUE(window_->splitViewLayout().isLeftSidebarCollapsed());
    open("viewMenu");
    EXPECT_EQ(sidebar->text(), "Show Projects Sidebar");

    // The welcome page's item follows the page.
    QAction* splash = barAction("toggleSplashScreenMenuAction");
    splash->trigger();
    open("viewMenu");
    EXPECT_TRUE(window_->commandPane().splashWebViewIsVisible());
    EXPECT_EQ(splash->text(), "Hide Splash Screen");

    // Nothing can check for updates here.
    open("applicationMenu");
    EXPECT_FALSE(barAction("checkForUpdates")->isEnabled());
    EXPECT_TRUE(barAction("quitApp")->isEnabled());
}

TEST_F(MainWindowMenusTest, ThePaneCommandsShowTheirPaneAndTheEmptyPaneWithoutAProject) {
    barAction("showLogViewMenuAction")->trigger();
    EXPECT_EQ(window_->commandPane().activeChild(), CommandPaneChild::log);
    // No project was added, so this command ends on the empty pane, while the log above can be
    // shown without one.
    barAction("showFilesViewMenuAction")->trigger();
    EXPECT_EQ(window_->commandPane().activeChild(), CommandPaneChild::emptyPane);
}

TEST_F(MainWindowMenusTest, FindGoesToTheProjectsSearchFieldUnlessTheSidebarIsCollapsed) {
    auto* field = window_->window().findChild<QLineEdit*>("projectsSearchField");
    ASSERT_NE(field, nullptr);
    // Text is put in first so that the end of the test can tell that Find also selects what the
    // field holds, ready to be typed over.
    field->setText("old");
    // A second field takes the focus, which makes "Find did nothing" visible: with the sidebar
    // collapsed the focus must still be here afterwards. The middle pane is its parent and deletes
    // it.
    auto* other = new QLineEdit(window_->window().middlePane());
    other->show();
    other->setFocus();

    window_->splitViewLayout().toggleLeftSidebar();
    ASSERT_TRUE(window_->splitViewLayout().isLeftSidebarCollapsed());
    barAction("findMenuAction")->trigger();
    EXPECT_EQ(window_->window().focusWidget(), other);

    window_->splitViewLayout().toggleLeftSidebar();
    barAction("findMenuAction")->trigger();
    EXPECT_EQ(window_->window().focusWidget(), field);
    EXPECT_EQ(field->selectedText(), "old");
}

TEST_F(MainWindowMenusTest, FindWithAProjectChosenSearchesThePaneInFront) {
    addProject("site");
    // The new project becomes the selection some time after the queue is done, and without a
    // selection the pane commands would show the empty pane.
    ASSERT_TRUE(testing::runLoopUntil([&] { return window_->commandPane().hasSelection(); }, 30s));
    MainWindow4& window = window_->window();
    auto* projects = window.findChild<QLineEdit*>("projectsSearchField");
    ASSERT_NE(projects, nullptr);
    // The field that has the keyboard in a window (a popover is a window of its own).
    auto focusedIn = [](QWidget* top) { return qobject_cast<QLineEdit*>(top->focusWidget()); };
    // Closing one popup can make the one beneath it active, so this goes on until none is left. A
    // pane's search popover is thus gone before the next pane is tried.
    auto closePopups = [] {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    };

    // With the projects outline focused, its own list is searched.
    window_->commandPane().displayChild(CommandPaneChild::filesList);
    QWidget* outline = window.findChild<QWidget*>("projectsOutlineView");
    ASSERT_NE(outline, nullptr);
    // The focus is set after the files list is shown, so that showing the pane cannot move it away
    // again. The files list is in front here, yet the projects' field must get the keyboard.
    outline->setFocus();
    barAction("findMenuAction")->trigger();
    EXPECT_EQ(window.focusWidget(), projects);

    struct Pane {
        const char* what;
        C show;
        const char* placeholder;  // of the search field that takes the keyboard
    };
    const Pane panes[] = {
        {"files", C::showFilesView, "Search Files"},
        {"log", C::showLogView, "Search Log Entries"},
        {"packages", C::showComponentsView, "Search npm Packages"},
    };
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.what);
        // A command can have several actions, and triggering one is enough, so the loop stops
        // after the first.
        for (QAction* a : window_->mainMenu().actions(pane.show)) {
            a->trigger();
            break;
        }
        barAction("findMenuAction")->trigger();
        QLineEdit* field = nullptr;
        // The search goes over the top-level windows because the field may sit in a popover, which
        // can also appear a little later. Both window and field must be visible and the
        // placeholder must match, so a hidden field that kept its focus is not taken for the right
        // one.
        ASSERT_TRUE(testing::runLoopUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (QLineEdit* edit = focusedIn(top); edit && top->isVisible() && edit->isVisible() &&
                                                      edit->placeholderText() == pane.placeholder)
                    field = edit;
            return field != nullptr;
        })) << "no visible field \"" << pane.placeholder << "\" with the keyboard";
        EXPECT_NE(field, projects);
        closePopups();
    }

    // A settings page without a list of its own: the projects are searched.
    for (QAction* a : window_->mainMenu().actions(C::showProjectSettingsView)) {
        a->trigger();
        break;
    }
    barAction("findMenuAction")->trigger();
    EXPECT_EQ(window.focusWidget(), projects);
}

TEST_F(MainWindowMenusTest, TheEditMenuEditsTheFieldThatHasTheKeyboard) {
    auto* field = window_->window().findChild<QLineEdit*>("projectsSearchField");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // In Qt, setText clears the selection and the undo history. Copy therefore starts disabled,
    // and the undo offered later can come only from the cut.
    field->setText("alpha");
    auto enabled = [&](const char* name) { return barAction(name)->isEnabled(); };
    open("editMenu");
    EXPECT_TRUE(enabled("selectAllMenuAction"));
    EXPECT_FALSE(enabled("copyMenuAction"));  // nothing selected yet
    barAction("selectAllMenuAction")->trigger();
    EXPECT_EQ(field->selectedText(), "alpha");
    open("editMenu");
    EXPECT_TRUE(enabled("copyMenuAction"));
    EXPECT_TRUE(enabled("cutMenuAction"));
    // The cut also puts "alpha" on the clipboard. That is what enables Paste below and what comes
    // back into the emptied field.
    barAction("cutMenuAction")->trigger();
    EXPECT_EQ(field->text(), "");
    open("editMenu");
    EXPECT_TRUE(enabled("undoMenuAction"));
    EXPECT_TRUE(enabled("pasteMenuAction"));
    barAction("pasteMenuAction")->trigger();
    EXPECT_EQ(field->text(), "alpha");
    // The items show the keys the field takes itself.
    EXPECT_TRUE(barAction("undoMenuAction")->text().startsWith("Undo\t"));

    // Away from a field, nothing is offered.
    window_->window().findChild<QWidget*>("projectsOutlineView")->setFocus();
    open("editMenu");
    for (const char* name : {"undoMenuAction", "redoMenuAction", "cutMenuAction", "copyMenuAction",
                             "pasteMenuAction", "selectAllMenuAction"})
        EXPECT_FALSE(enabled(name)) << name;
}

TEST_F(MainWindowMenusTest, AStarterKitIsRefusedForAFolderThatIsAProjectAndFoundationShowsItsSettings) {
    const fs::path site = addProject("site");
    testing::RecordingAlertPresenter alerts;
    // This callback is what the panels run for a folder that already is a project: it selects the
    // project and shows its settings.
    TemplateProjectPanels panels(*controller_, &window_->window(), [&](LPProject* project) {
        window_->projectsTreeController().selectProjectOrFramework(project);
        window_->commandPane().displayChild(CommandPaneChild::settingsList);
    });
    // The folder "sub" does not exist, but it lies inside the project's folder, and that is enough
    // for the refusal. Nothing may be written to the project, hence the check for package.json.
    panels.folderChosen(TemplateProjectPanels::Kind::tailwindCSS, (site / "sub").string());
    ASSERT_EQ(alerts.messageTexts(), std::vector<std::string>{"Invalid Selection"});
    EXPECT_EQ(alerts.requests().front().informativeText,
              TemplateProjectPanels::alreadyAProjectText(TemplateProjectPanels::Kind::tailwindCSS));
    EXPECT_FALSE(fs::exists(site / "package.json"));

    // The same folder with a slash at its end must still be recognised as the project. The alert
    // count stays at the 1 of the refusal above, and no second project is added.
    panels.folderChosen(TemplateProjectPanels::Kind::foundation, site.string() + "/");
    EXPECT_EQ(alerts.requests().size(), 1u);
    EXPECT_EQ(window_->commandPane().activeChild(), CommandPaneChild::settingsList);
    EXPECT_EQ(projectCount(), 1u);
}

TEST_F(MainWindowMenusTest, ANewFoundationProjectIsSelectedWithItsSettingsShown) {
    const fs::path folder = folder_.path() / "foundation";
    // No callback is given, so the selection and the settings pane checked below have to come
    // about without it.
    TemplateProjectPanels panels(*controller_, &window_->window(), nullptr);
    panels.folderChosen(TemplateProjectPanels::Kind::foundation, folder.string());
    ASSERT_TRUE(testing::runLoopUntil([&] { return projectCount() == 1 && idle(); }, 120s));
    // A wait of its own, since the settings can be shown after the queue has gone idle.
    ASSERT_TRUE(testing::runLoopUntil(
        [&] { return window_->commandPane().activeChild() == CommandPaneChild::settingsList; }, 30s));
    LPProject* selected = window_->projectsTreeController().selectedProjectOrFramework();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(ModelLookups::rootPath(selected), folder.string());
}

TEST_F(MainWindowMenusTest, NoToAFolderThatIsNotEmptyLeavesItAloneAndAddsNothing) {
    const fs::path folder = folder_.path() / "kit";
    fs::create_directories(folder);
    // The one file has a name starting with a dot, so the test also shows that hidden files make a
    // folder count as not empty.
    std::ofstream(folder / ".hidden") << "mine\n";
    testing::RecordingAlertPresenter alerts;
    // The answer is queued first because the question is asked and answered inside folderChosen.
    alerts.answerNext(kAlertFirstButtonReturn);  // No
    TemplateProjectPanels panels(*controller_, &window_->window(), nullptr);
    panels.folderChosen(TemplateProjectPanels::Kind::bootstrap, folder.string());
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"Are You Sure?"});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{".hidden"});
    // Zero projects says something only when no work is left: before that, a project could still
    // be on its way.
    ASSERT_TRUE(testing::runLoopUntil([&] { return idle(); }, 30s));
    EXPECT_EQ(projectCount(), 0u);
}

TEST_F(MainWindowMenusTest, AgentSkillsInstallAtOnceAndAreRemovedOnlyAfterTheQuestion) {
    const fs::path home = folder_.path() / "home";
    fs::create_directories(home / ".claude");
    // Points HOME at the test's folder while the object lives. The old value is read by the
    // member's initialiser, which runs before the constructor's body changes it, and the
    // destructor puts it back even when an ASSERT leaves the test early.
    struct HomeFor {
        std::string previous = qEnvironmentVariable("HOME").toStdString();
        explicit HomeFor(const fs::path& home) { ::setenv("HOME", home.c_str(), 1); }
        ~HomeFor() { ::setenv("HOME", previous.c_str(), 1); }
    } homeFor(home);
    testing::RecordingAlertPresenter alerts;
    const fs::path skill = home / ".claude/skills/pelorin/SKILL.md";

    // The item and the report of what it did speak of the same skills.
    EXPECT_EQ(barAction("installAgentSkillsMenuAction")->text(), "Install AI Agent Skills\u2026");
    barAction("installAgentSkillsMenuAction")->trigger();
    EXPECT_TRUE(fs::exists(skill));
    ASSERT_EQ(alerts.requests().size(), 1u);  // what was done, told after
    EXPECT_EQ(alerts.requests()[0].messageText, "AI Skills Installed");

    EXPECT_EQ(barAction("removeAgentSkillsMenuAction")->text(), "Remove AI Agent Skills\u2026");
    // Queued after the install has shown its alert, so that the answer goes to the question about
    // removal.
    alerts.answerNext(kAlertSecondButtonReturn);  // Cancel
    barAction("removeAgentSkillsMenuAction")->trigger();
    EXPECT_TRUE(fs::exists(skill));
    alerts.answerNext(kAlertFirstButtonReturn);  // Remove
    barAction("removeAgentSkillsMenuAction")->trigger();
    EXPECT_FALSE(fs::exists(skill));
    const std::vector<std::string> texts = alerts.messageTexts();
    // One alert for the install, one for the cancelled question and two for the confirmed removal,
    // 1 + 1 + 2 = 4. The first question is therefore at index 1.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], "Remove Agent Skills?");
    EXPECT_EQ(alerts.requests()[1].buttons, (std::vector<std::string>{"Remove", "Cancel"}));
}

TEST_F(MainWindowMenusTest, AHelpPageThatNoBrowserOpensIsToldOnceWithWhatFailed) {
    // The desktop's opener is there but fails, as xdg-open does without a browser.
    const fs::path bin = folder_.path() / "bin";
    fs::create_directories(bin);
    const fs::path runs = folder_.path() / "opener-runs";
    // Stands in for the desktop's opener: each run adds its argument as a line to the file and
    // ends with status 4, the number looked for in the alert's text.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << runs.string() << "'\nexit 4\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    struct PathFor {
        std::string previous = qEnvironmentVariable("PATH").toStdString();
        // The test's folder comes first, so its xdg-open is found before an installed one. The
        // system folders stay on the path for the other programs that are run.
        explicit PathFor(const fs::path& bin) { ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1); }
        ~PathFor() { ::setenv("PATH", previous.c_str(), 1); }
    } pathFor(bin);
    // Counts the opener's runs, one line for each. Before the first run there is no file, nothing
    // can be read, and the count is 0.
    auto opened = [&] {
        std::ifstream in(runs);
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    };
    testing::RecordingAlertPresenter alerts;

    barAction("showHelp")->trigger();
    ASSERT_TRUE(testing::runLoopUntil([&] { return !alerts.requests().empty(); }, 20s));
    ASSERT_EQ(alerts.requests().size(), 1u);
    const AlertRequest told = alerts.requests().front();  // requests() is a copy
    EXPECT_EQ(told.messageText, "Nothing Could Be Opened");
    EXPECT_NE(told.informativeText.find("\"xdg-open\" ended with status 4"), std::string::npos)
        << told.informativeText;

    // Failing again at once, for another page, is not told again.
    barAction("followTheDeveloperMenuAction")->trigger();
    ASSERT_TRUE(testing::runLoopUntil([&] { return opened() == 2; }, 20s));
    // The second run writes its line before it ends and its failure is known, so the loop runs on
    // for a while to give a second alert the time to appear.
    testing::runLoopFor(500ms);
    EXPECT_EQ(alerts.requests().size(), 1u);
}

// Records the images the tray is given.
class RecordingTray : public TrayIconView {
public:
    explicit RecordingTray(std::shared_ptr<std::vector<Image>> images) : images_(std::move(images)) {}
    // Claims a tray whatever the desktop has, so that TrayIcon goes on to set images.
    bool isAvailable() const override { return true; }
    void setImage(Image image) override { images_->push_back(image); }
    void setToolTip(const QString&) override {}
    void setMenu(QMenu*) override {}
    void setVisible(bool) override {}
    void setActivatedHandler(std::function<void()>) override {}

private:
    // Shared with the test, because TrayIcon takes over the view through a unique_ptr while the
    // test goes on reading the list.
    std::shared_ptr<std::vector<Image>> images_;
};

TEST_F(MainWindowMenusTest, TheTrayFollowsThePauseAndTheLogOfTheRealCore) {
    auto images = std::make_shared<std::vector<TrayIconView::Image>>();
    // The newest image, or normal as long as none was set, so that back() is not called on an
    // empty list.
    auto last = [&] { return images->empty() ? TrayIconView::Image::normal : images->back(); };
    TrayIcon tray(std::make_unique<RecordingTray>(images), window_->mainMenu().trayMenu(),
                  TrayIcon::appStatus(*controller_), TrayIcon::appObservations(*controller_));
    tray.configure(2);
    // A function, not a snapshot: it is called again at each poll below, so the expected image
    // keeps up with what the core logs in the meantime.
    const auto status = TrayIcon::appStatus(*controller_);
    ASSERT_FALSE(images->empty());

    controller_->setFileWatchingPaused(true);
    ASSERT_TRUE(testing::runLoopUntil([&] { return last() == TrayIconView::Image::paused; }, 30s));
    controller_->logAppMessage("Broken", "It failed.", "", LPCompilerResultType::error);
    // The pause outranks the log: an error logged while paused leaves the paused image in place.
    EXPECT_EQ(last(), TrayIconView::Image::paused);
    // Resumed, the icon shows the log's latest result (the error, unless
    // the core logged something after it).
    controller_->setFileWatchingPaused(false);
    // The first condition rules out an image left over from the pause. The second compares the
    // icon with the log's state at that moment instead of with a fixed error image, as the core
    // may log too.
    ASSERT_TRUE(testing::runLoopUntil(
        [&] { return last() != TrayIconView::Image::paused && last() == TrayIcon::imageFor(status()); }, 30s));
    // The window's tray menu opening acknowledges it.
    tray.menuWillOpen();
    EXPECT_EQ(last(), TrayIconView::Image::normal);
}

TEST_F(MainWindowMenusTest, CrashReportsAreOfferedOnceSomethingCanAndNoneFoundIsSaid) {
    QAction* submit = barAction("submitCrashReports");
    // The window's own: no crash note kept in this home, so none is found.
    open("helpMenu");
    ASSERT_TRUE(submit->isEnabled());
    {
        testing::RecordingAlertPresenter alerts;
        submit->trigger();
        EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"No Crash Reports Found"});
    }
    // Without a submitter the item has nothing to run, and it is disabled when the menu is next
    // opened.
    window_->setCrashReportSubmitter(nullptr);
    open("helpMenu");
    EXPECT_FALSE(submit->isEnabled());

    bool found = true;
    int asked = 0;
    // The result says whether reports were found: true leaves the user without an alert, false
    // brings up the one about none. The variable is captured by reference, so the test can change
    // the answer between the two triggers.
    window_->setCrashReportSubmitter([&] {
        ++asked;
        return found;
    });
    open("helpMenu");
    ASSERT_TRUE(submit->isEnabled());
    testing::RecordingAlertPresenter alerts;
    submit->trigger();
    EXPECT_TRUE(alerts.requests().empty());
    found = false;
    submit->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(alerts.messageTexts(), std::vector<std::string>{"No Crash Reports Found"});
}

// The choice is git's own global setting, written by the real git into the
// user's configuration; choosing what is already set says it failed.
TEST_F(MainWindowMenusTest, TheGitProtocolIsGitsGlobalSettingAsAnswered) {
    const fs::path home = folder_.path() / "git-home";
    fs::create_directories(home);
    struct HomeFor {
        std::string previous = qEnvironmentVariable("HOME").toStdString();
        explicit HomeFor(const fs::path& home) { ::setenv("HOME", home.c_str(), 1); }
        ~HomeFor() { ::setenv("HOME", previous.c_str(), 1); }
    } homeFor(home);
    const fs::path config = home / ".gitconfig";
    auto setting = [&] {
        std::ifstream in(config);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("insteadOf = git://") != std::string::npos;
    };
    struct Case {
        const char* answer;
        int button;
        bool httpsAfter;
        std::vector<std::string> alerts;
    } cases[] = {
        {"Cancel", kAlertThirdButtonReturn, false, {"Git Protocol Selection"}},
        {"Use https://", kAlertSecondButtonReturn, true, {"Git Protocol Selection"}},
        {"Use git://", kAlertFirstButtonReturn, false, {"Git Protocol Selection"}},
        {"Use git:// again",
         kAlertFirstButtonReturn,
         false,
         {"Git Protocol Selection", "Failed to Change Protocol"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A new presenter for each case, so its alerts are compared from the first one on and no
        // answer is left over from the case before.
        testing::RecordingAlertPresenter alerts;
        alerts.answerNext(c.button);
        barAction("configureGitProtocolMenuAction")->trigger();
        EXPECT_EQ(alerts.messageTexts(), c.alerts);
        EXPECT_EQ(alerts.requests().front().buttons,
                  (std::vector<std::string>{"Use git://", "Use https://", "Cancel"}));
        EXPECT_EQ(setting(), c.httpsAfter);
    }
}

TEST_F(MainWindowMenusTest, TheBuildFolderDefaultsChangeOnlyAfterProceed) {
    testing::RecordingAlertPresenter alerts;
    // The answers are used in the order queued, one for each trigger. Cancel is the first button
    // of this question, unlike in the question about removing skills.
    alerts.answerNext(kAlertFirstButtonReturn);   // Cancel
    alerts.answerNext(kAlertSecondButtonReturn);  // Proceed
    // Kept as an optional, so that "nothing stored" is compared as well: after Cancel the default
    // must be just as present or absent as before.
    const std::optional<Value::Dictionary> before = defaults_.dictionaryForKey("languageDefaultsWEBP");
    barAction("bestDefaultsForBuildFoldersMenuAction")->trigger();
    EXPECT_EQ(defaults_.dictionaryForKey("languageDefaultsWEBP"), before);
    barAction("bestDefaultsForBuildFoldersMenuAction")->trigger();
    EXPECT_EQ(alerts.requests().size(), 2u);
    EXPECT_EQ(alerts.requests().front().buttons, (std::vector<std::string>{"Cancel", "Proceed"}));
    EXPECT_TRUE(defaults_.boolForKey("buildFolderActive"));
    EXPECT_EQ(defaults_.dictionaryForKey("languageDefaultsWEBP")->at("autoOutputPathFilenamePattern").toString(),
              "*.webp");
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST_F(MainWindowMenusTest, PreferencesOpenOneWindowKeptForTheRun) {
    const auto preferencesWindows = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) n += top->objectName() == "preferencesWindow";
        return n;
    };
    barAction("openPreferencesWindow")->trigger();
    QWidget* first = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "preferencesWindow") first = top;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // Closing must hide the window and not destroy it, because the pointer is used again below.
    // The count of 1 and the visible first window together show that the same one came back.
    first->close();
    barAction("openPreferencesWindow")->trigger();
    EXPECT_EQ(preferencesWindows(), 1);
    EXPECT_TRUE(first->isVisible());
}

TEST_F(MainWindowMenusTest, AboutAndPreferencesCloseWithEscapeAndTheCloseKeys) {
    auto topLevel = [](const char* name) -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == name) return top;
        return nullptr;
    };
    struct Case {
        const char* command;
        const char* window;
        QKeySequence keys;
    };
    // Both windows appear twice, so the second row of each also shows that a window closed by key
    // can be opened again.
    const Case cases[] = {
        {"openAboutWindow", "aboutWindow", QKeySequence(Qt::Key_Escape)},
        {"openAboutWindow", "aboutWindow", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"openPreferencesWindow", "preferencesWindow", QKeySequence(Qt::Key_Escape)},
        {"openPreferencesWindow", "preferencesWindow", QKeySequence(Qt::CTRL | Qt::Key_W)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.keys.toString().toStdString());
        barAction(c.command)->trigger();
        QWidget* window = topLevel(c.window);
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        // Qt delivers shortcuts in the active window, so keys sent before the activation is
        // through could be lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Keys go to the widget that has the focus, as typed ones would, so a field in the window
        // that swallowed Escape would be noticed. With no focus widget, the window itself gets
        // them.
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keySequence(target, c.keys);
        EXPECT_TRUE(testing::runLoopUntil([&] { return !window->isVisible(); }));
    }
}

TEST_F(MainWindowMenusTest, TheTrayOnlyModeWithoutATrayKeepsTheWindowAndClosingItQuits) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "these tests run without a tray";
    defaults_.set("interfaceMode", Value(1));
    int quits = 0;
    // The mode was changed after the fixture's window was made, so a new one is needed to read it.
    // The new window is built before the assignment destroys the old one, and for that moment both
    // exist.
    window_ = std::make_unique<MainWindow>(*controller_, [&quits] { ++quits; });
    window_->showWindow();
    EXPECT_TRUE(window_->window().isVisible());
    // Closing has to run the quit callback before it returns, and once: the count is read straight
    // away, without running the loop.
    window_->window().close();
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST_F(MainWindowMenusTest, ThePauseItemsShowTheStoredShortcutAndTheirOwnWithoutOne) {
    const auto shortcuts = [this] {
        QStringList found;
        for (QAction* a : window_->mainMenu().actions(C::pauseAllFileWatching))
            found << a->shortcut().toString(QKeySequence::PortableText);
        // Sorted so that the order of the two items does not matter. The empty text comes first,
        // which gives "" and then "Ctrl+Shift+P" when nothing is stored.
        found.sort();
        return found;
    };
    EXPECT_EQ(shortcuts(), QStringList({"", "Ctrl+Shift+P"}));
    defaults_.set("globalPauseShortcut", Value(Value::Dictionary{{"keys", Value("Ctrl+Alt+P")}}));
    // The stored shortcut is read by a window made after it was set, and both items then show it
    // in place of their own.
    window_ = std::make_unique<MainWindow>(*controller_, [] {});
    EXPECT_EQ(shortcuts(), QStringList({"Ctrl+Alt+P", "Ctrl+Alt+P"}));
    // Recorded and then cleared in the General pane: the item's own again.
    window_->mainMenu().actions(C::openPreferencesWindow).front()->trigger();
    QWidget* preferences = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "preferencesWindow") preferences = top;
    ASSERT_TRUE(preferences);
    auto* recorder = preferences->findChild<QKeySequenceEdit*>("pauseShortcutControl");
    ASSERT_TRUE(recorder);
    // Clearing the recorder removes the stored key, and this time the items of the existing window
    // change at once, without a new window.
    recorder->clear();
    EXPECT_FALSE(defaults_.hasKey("globalPauseShortcut"));
    EXPECT_EQ(shortcuts(), QStringList({"", "Ctrl+Shift+P"}));
}

}  // namespace
}  // namespace pelorin
