/*
 * Drives the main window with synthetic drags, clicks and menu triggers, and checks what its
 * panes, drag overlay, title and stored settings come to. GoogleTest builds a new fixture for
 * every window test, so a test that needs a project makes a folder on disk and adds it by a drop
 * or through the batch queue. The adding goes on while the event loop runs: the tests spin it with
 * runLoopUntil until the model holds the result and the queue is idle, and only then look at the
 * window. The last two tests call static functions of CommandPane and DragOverlay and need no
 * window.
 */
#include "ui/window/MainWindow.h"
#include "ui/window/MainWindowTestFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/UserNotifier.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "platform/AlertService.h"
#include "platform/DesktopNotifications.h"
#include "platform/UserDefaults.h"
#include "platform/testing/FakeNotificationBus.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/TempFolder.h"
#include "ui/window/CommandPane.h"
#include "ui/window/DragOverlay.h"
#include "ui/window/EmptyPane.h"
#include "ui/window/MainMenu.h"
#include "ui/window/MainWindow4.h"
#include "ui/window/SplitViewLayout.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The window over a real core with a store of its own (a data folder of
// the test's), and folders to add as projects.
class MainWindowCoreTest : public testing::MainWindowTest {
protected:
    MainWindowCoreTest() : MainWindowTest("main-window") {}

    // Folders go under "sites", beside the store's "data" folder and not inside it. The stream is
    // a temporary that closes at the end of its statement, so index.html is written out before the
    // path is returned.
    fs::path makeFolder(const std::string& relative) {
        fs::path path = folder_.path() / "sites" / relative;
        fs::create_directories(path);
        std::ofstream(path / "index.html") << "<p>" << relative << "</p>\n";
        return path;
    }
    // Sorted, so that a comparison does not depend on the order the model lists projects in. A
    // project without a root path counts as "" and is not skipped, so it still makes a comparison
    // with the expected paths fail.
    std::vector<std::string> projectPaths() {
        std::vector<std::string> paths;
        for (LPProject* p : controller_->modelController().allProjects())
            if (p && !p->isDeleted()) paths.push_back(ModelLookups::rootPath(p).value_or(""));
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    // A project can be in the model while the queue still works on it, so the waits below ask for
    // both the model's state and an idle queue.
    bool idle() { return controller_->modelController().queue().isIdle(); }

    CommandPane& pane() { return window_->commandPane(); }
    std::optional<CommandPaneChild> shown() { return pane().activeChild(); }
};

// A drag of local files onto the window, as a file manager sends it.
struct Drag {
    // The events keep only a pointer to this, so a Drag has to outlive each event it sends.
    QMimeData data;
    explicit Drag(const std::vector<fs::path>& paths) {
        QList<QUrl> urls;
        for (const fs::path& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
        data.setUrls(urls);
    }
    // sendEvent returns after the window has handled the event, so the answer can be read from the
    // event at once.
    bool enter(QWidget& window, QPoint at) {
        QDragEnterEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
        return event.isAccepted();
    }
    void move(QWidget& window, QPoint at) {
        QDragMoveEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }
    bool drop(QWidget& window, QPoint at) {
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
        return event.isAccepted();
    }
};

TEST_F(MainWindowCoreTest, WithoutProjectsTheEmptyPaneOffersToAddOneAndTheInspectorStepsAside) {
    ASSERT_EQ(shown(), CommandPaneChild::emptyPane);
    EXPECT_EQ(window_->window().windowTitle(), "Pelorin");
    auto* empty = static_cast<EmptyPane*>(pane().childWidget(CommandPaneChild::emptyPane));
    EXPECT_EQ(empty->headingLabel()->text(), "No Projects, Captain");
    EXPECT_FALSE(empty->subheadingLabel()->isHidden());
    EXPECT_EQ(empty->button()->text(), "Add a Project");
    // The right pane is the inspector; with no project it has nothing to inspect.
    EXPECT_TRUE(window_->splitViewLayout().isRightPaneCollapsed());
    // The files button shows the empty pane while there is no project.
    window_->window().findChild<QAbstractButton*>("commandModeButtonFilesList")->click();
    EXPECT_EQ(shown(), CommandPaneChild::emptyPane);

    empty->button()->click();
    QWidget* panel = nullptr;
    // The panel is looked up anew on each pass, as it need not exist yet when the click returns.
    ASSERT_TRUE(testing::runLoopUntil([&] {
        panel = window_->window().findChild<QFileDialog*>("addProjectPanel");
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(static_cast<QFileDialog*>(panel)->fileMode(), QFileDialog::Directory);
    panel->close();

    // With projects but none chosen it offers to choose one.
    empty->setMode(EmptyPane::Mode::noSelectedProject);
    EXPECT_EQ(empty->headingLabel()->text(), "No Active Project");
    EXPECT_TRUE(empty->subheadingLabel()->isHidden());
    EXPECT_EQ(empty->button()->text(), "Select a Project");
}

TEST_F(MainWindowCoreTest, DroppingTwoFoldersAddsBothAndAProjectReplacesTheEmptyPane) {
    const fs::path a = makeFolder("alpha");
    const fs::path b = makeFolder("beta");
    MainWindow4& window = window_->window();
    // The second item is a file and stands for the folder that holds it: the overlay counts one
    // folder, yet the drop adds both alpha and beta.
    Drag drag({a, b / "index.html"});
    const QPoint top(window.width() / 2, 40);
    ASSERT_TRUE(drag.enter(window, top));
    DragOverlay* overlay = window.dragOverlay();
    EXPECT_TRUE(overlay->isShowing());
    EXPECT_EQ(overlay->shownDescriptor(), "1 Folder");
    drag.move(window, top);
    EXPECT_EQ(overlay->activeArea(), DragOverlay::projects);
    // At a height of 760 a quarter is 190, more than the least cutoff of 180, so the lower area
    // covers roughly the last 190 points: y = 740 lies in it and y = 40 far above it.
    drag.move(window, QPoint(window.width() / 2, window.height() - 20));
    EXPECT_EQ(overlay->activeArea(), DragOverlay::frameworks);
    // Back to the upper area before the drop, because the area decides what the folders become;
    // the next test drops on the lower one and gets a framework.
    drag.move(window, top);
    ASSERT_TRUE(drag.drop(window, top));
    EXPECT_FALSE(overlay->isShowing());

    // In sorted order, as projectPaths returns them.
    const std::vector<std::string> expected{a.string(), b.string()};
    ASSERT_TRUE(testing::runLoopUntil([&] { return projectPaths() == expected && idle(); }, 120s));
    // A second wait, since the pane follows the model and may switch only after the queue has gone
    // idle.
    ASSERT_TRUE(testing::runLoopUntil([&] { return shown() == CommandPaneChild::filesList; }));
    EXPECT_FALSE(window_->splitViewLayout().isRightPaneCollapsed());
    // The window's title names the project shown, as it is written.
    auto* title = window.findChild<QAbstractButton*>("projectTitleButton");
    ASSERT_TRUE(title);
    // Either project may be the one shown, so the test accepts both names and then holds the
    // window's title to the one it found.
    EXPECT_TRUE(title->text() == "alpha" || title->text() == "beta") << title->text().toStdString();
    EXPECT_EQ(window.windowTitle(), title->text() + QString::fromUtf8(" \u2014 Pelorin"));
}

TEST_F(MainWindowCoreTest, AFolderDroppedOnTheLowerAreaIsAddedAsAFramework) {
    const fs::path library = makeFolder("library");
    MainWindow4& window = window_->window();
    Drag drag({library});
    const QPoint bottom(window.width() / 2, window.height() - 20);
    ASSERT_TRUE(drag.enter(window, bottom));
    drag.move(window, bottom);
    ASSERT_TRUE(drag.drop(window, bottom));
    ModelController& model = controller_->modelController();
    ASSERT_TRUE(testing::runLoopUntil([&] { return model.allFrameworks().size() == 1 && idle(); }, 120s));
    EXPECT_EQ(ModelLookups::rootPath(model.allFrameworks().front()), library.string());
    // The folder must not turn up as a project too.
    EXPECT_TRUE(projectPaths().empty());
}

TEST_F(MainWindowCoreTest, ADragTheWindowCannotTakeShowsNothingAndLeavingHidesTheOverlay) {
    const fs::path a = makeFolder("alpha");
    MainWindow4& window = window_->window();
    Drag files({a / "index.html", a / "index.html"});
    // Two files and no folder: nothing to add.
    EXPECT_FALSE(files.enter(window, QPoint(100, 100)));
    EXPECT_FALSE(window.dragOverlay()->isShowing());

    Drag folder({a});
    ASSERT_TRUE(folder.enter(window, QPoint(100, 100)));
    // A single folder is shown by its name in quotes, where the folder and file of the earlier
    // test gave a count, "1 Folder".
    EXPECT_EQ(window.dragOverlay()->shownDescriptor(), "\"alpha\"");
    QDragLeaveEvent leave;
    QApplication::sendEvent(&window, &leave);
    EXPECT_FALSE(window.dragOverlay()->isShowing());
    EXPECT_EQ(window.dragOverlay()->activeArea(), DragOverlay::none);
}

TEST_F(MainWindowCoreTest, ClickingANotificationRaisesTheWindowWithTheLogInFront) {
    // Declared before the notifications that connect to its address, so it is destroyed after
    // them.
    testing::FakeNotificationBus bus;
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    DesktopNotifications notifications(bus.address());
    controller_->userNotifier().setDesktopNotifications(&notifications);

    MainWindow4& window = window_->window();
    window.showMinimized();
    ASSERT_TRUE(testing::runLoopUntil([&] { return window.isMinimized(); }));
    // The log must not be in front yet, or the wait after the click would prove nothing.
    ASSERT_NE(shown(), CommandPaneChild::log);
    // A completed build neither beeps nor focuses by default: only the
    // click brings the window.
    ASSERT_TRUE(controller_->userNotifier().notifyUser(UserNotificationEvent::buildCompletion, "Build Complete",
                                                       "Processed 3 items in \"site\""));
    // Posting goes over the bus to another process, so the notification is awaited before its
    // contents are read.
    ASSERT_TRUE(testing::runLoopUntil([&] { return bus.posted().size() == 1; }, 30s));
    EXPECT_EQ(bus.posted().front().title, "Build Complete");
    EXPECT_TRUE(window.isMinimized());

    // Dismissing it changes nothing; clicking it does.
    bus.invokeAction(1, "dismiss");
    bus.invokeAction(1);
    // The click comes back over the bus as well, so the pane and the raised window are awaited
    // together.
    ASSERT_TRUE(testing::runLoopUntil([&] { return shown() == CommandPaneChild::log && !window.isMinimized(); }, 30s));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.findChild<QAbstractButton*>("commandModeButtonLogs")->isChecked());
    // The controller lives on until TearDown, but the notifications end with this body, so the
    // notifier has to let go of them first.
    controller_->userNotifier().setDesktopNotifications(nullptr);
}

TEST_F(MainWindowCoreTest, TheWelcomePageCoversTheCommandPaneOverTheLogPassesDragsOnAndAClickTakesItAway) {
    ASSERT_FALSE(pane().splashWebViewIsVisible());
    pane().toggleSplashScreen();
    ASSERT_TRUE(pane().splashWebViewIsVisible());
    EXPECT_EQ(shown(), CommandPaneChild::log);
    QWidget* page = pane().findChild<QWidget*>("splashWebView");
    ASSERT_NE(page, nullptr);
    // The page has exactly the pane's own rectangle, so nothing of the log beneath shows at the
    // edges.
    EXPECT_EQ(page->geometry(), pane().rect());
    // A scroll area gets its mouse and drag events through its viewport, so the drag and the click
    // below are sent there and not to the page itself.
    auto* browser = qobject_cast<QAbstractScrollArea*>(page);
    // A folder dragged onto the page is the window's to take.
    const fs::path site = makeFolder("site");
    Drag drag({site});
    ASSERT_TRUE(drag.enter(*browser->viewport(), QPoint(40, 40)));
    EXPECT_TRUE(window_->window().dragOverlay()->isShowing());
    EXPECT_EQ(window_->window().dragOverlay()->shownDescriptor(), "\"site\"");
    // Ends the drag at the window, which hides the overlay before the click is tried.
    QDragLeaveEvent leave;
    QApplication::sendEvent(&window_->window(), &leave);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, QPoint(5, browser->viewport()->height() - 5));
    EXPECT_FALSE(pane().splashWebViewIsVisible());
    // The page counts as gone at once, but its widget may be removed only later from the event
    // loop, hence the wait.
    ASSERT_TRUE(testing::runLoopUntil([&] { return pane().findChild<QWidget*>("splashWebView") == nullptr; }));
}

// What the window shows on its screen, not what it would draw if asked:
// the page reaches the screen by itself once asked for, and so does the
// pane without it once it is taken away.
TEST_F(MainWindowCoreTest, TheWelcomePageComesAndGoesOnTheScreenWithoutAnythingElseHappening) {
    QWidget& window = window_->window();
    ASSERT_TRUE(testing::runLoopUntil([&] { return window.isVisible() && window.windowHandle(); }));
    // Reads the window back from the screen and cuts out the pane's part. Both this and the
    // picture below are turned into the same format, because images of different formats never
    // compare equal.
    auto onScreen = [&] {
        const QRect area(pane().mapTo(&window, QPoint(0, 0)), pane().size());
        return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().copy(area).convertToFormat(
            QImage::Format_RGB32);
    };
    // grab() makes the pane draw itself into a picture, whatever the screen shows; comparing the
    // two tells whether the screen has caught up.
    auto drawn = [&] { return pane().grab().toImage().convertToFormat(QImage::Format_RGB32); };
    auto settled = [&] {
        // The fade is over and the screen shows what the pane draws now.
        return !pane().findChild<QWidget*>("splashTransition") && onScreen() == drawn();
    };
    // Starts from a finished picture, so that "before" is not taken in the middle of a change.
    ASSERT_TRUE(testing::runLoopUntil(settled, 30s));
    for (const bool shows : {true, false}) {
        SCOPED_TRACE(shows ? "shown" : "taken away");
        const QImage before = onScreen();
        // The same command is triggered in both rounds: the first shows the page, the second takes
        // it away.
        window_->mainMenu().actions(MainMenu::Command::toggleSplashScreen).front()->trigger();
        EXPECT_EQ(pane().splashWebViewIsVisible(), shows);
        EXPECT_TRUE(testing::runLoopUntil(settled, 30s));
        // Needed besides the wait, which would also be content if the command had changed nothing.
        EXPECT_NE(onScreen(), before);
    }
}

TEST_F(MainWindowCoreTest, ThePanesWidthsAndTheWindowsFrameAreKeptForTheNextRun) {
    window_->splitViewLayout().collapseLeftSidebar();
    window_->saveState();
    EXPECT_TRUE(defaults_.boolForKey(SplitViewLayout::projectPaneIsCollapsedKey));
    const std::optional<std::int64_t> middle =
        defaults_.objectForKey(CommandPaneWidths::savedWidthKey).toInteger();
    ASSERT_TRUE(middle.has_value());
    EXPECT_EQ(*middle, window_->window().middlePane()->width());

    // Destroys the old window first. Assigning the new one directly would build it while the old
    // one still stood on the same controller.
    window_.reset();
    window_ = std::make_unique<MainWindow>(*controller_, [] {});
    window_->showWindow();
    EXPECT_TRUE(window_->splitViewLayout().isLeftSidebarCollapsed());
    // A stored width below 287 comes back as 287: 250 would give 287, while 600 stays 600.
    EXPECT_EQ(window_->commandPane().widthsForPane().preferredWidth(), std::max<std::int64_t>(*middle, 287));
}

TEST_F(MainWindowCoreTest, AClickOnTheWindowsBackgroundEndsTypingInAFieldButNotInASearchField) {
    MainWindow4& window = window_->window();
    // A field gets the keyboard focus only in the active window; without this the wait for
    // focusWidget() would run out.
    QApplication::setActiveWindow(&window);
    // The two fields differ in nothing but their object name, so that is what decides whether the
    // click ends the typing.
    for (const auto& [name, ends] : {std::pair{"nameField", true}, std::pair{"searchField", false}}) {
        SCOPED_TRACE(name);
        auto* field = new QLineEdit(window.rightPane());
        field->setObjectName(name);
        field->show();
        int finished = 0;
        // Emitted when the field loses focus, so the count is 1 after a click that ends the typing
        // and 0 after one that does not.
        QObject::connect(field, &QLineEdit::editingFinished, [&finished] { ++finished; });
        field->setFocus();
        ASSERT_TRUE(testing::runLoopUntil([&] { return QApplication::focusWidget() == field; }));
        QTest::keyClicks(field, "typed");
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), window.mapToGlobal(QPointF(5, 5)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // Sent straight to the window, as a click that no child widget took; the release alone is
        // enough.
        QApplication::sendEvent(&window, &release);
        EXPECT_EQ(finished, ends ? 1 : 0);
        EXPECT_EQ(field->hasFocus(), !ends);
        // Goes before the next field is made and while "finished", which the connected lambda
        // refers to, still exists.
        delete field;
    }
}

TEST_F(MainWindowCoreTest, BuildingAProjectWithoutABuildFolderAsksFirst) {
    const fs::path site = makeFolder("site");
    controller_->modelController().queue().addNewProjects({site.string()});
    ASSERT_TRUE(testing::runLoopUntil([&] { return projectPaths().size() == 1 && idle(); }, 120s));
    // The menu is opened from the title of the project shown, so a project must be selected first.
    ASSERT_TRUE(testing::runLoopUntil([&] { return pane().hasSelection(); }, 30s));

    // Chooses the build from the project's menu, as a right click on its
    // title shows it.
    auto chooseBuild = [&] {
        QWidget* title = window_->window().findChild<QWidget*>("projectTitleButton");
        emit title->customContextMenuRequested(QPoint(4, 4));
        QMenu* menu = nullptr;
        EXPECT_TRUE(testing::runLoopUntil([&] {
            menu = window_->window().findChild<QMenu*>("projectsStaticContextualMenu");
            return menu && menu->isVisible();
        }));
        // Closing hides the menu but keeps its actions, which can still be triggered.
        menu->close();
        for (QAction* action : menu->actions())
            if (action->text() == "Build \"site\"" && action->isEnabled()) action->trigger();
    };
    // Gives its answers in the order they are queued, one for each alert: the first build is
    // cancelled, the second leads to the settings.
    testing::RecordingAlertPresenter alerts;
    alerts.answerNext(kAlertSecondButtonReturn);  // Cancel
    alerts.answerNext(kAlertFirstButtonReturn);   // Open Project Settings
    chooseBuild();
    ASSERT_EQ(alerts.messageTexts(), std::vector<std::string>{"WARNING: This May Overwrite Files"});
    EXPECT_EQ(alerts.requests().front().buttons,
              (std::vector<std::string>{"Open Project Settings", "Cancel", "I Have Backups; Build Anyway"}));
    EXPECT_FALSE(controller_->activeBuild().has_value());
    chooseBuild();
    // Cancelling is not remembered as consent: the second try asks again, and neither answer
    // starts a build.
    EXPECT_EQ(alerts.requests().size(), 2u);
    EXPECT_FALSE(controller_->activeBuild().has_value());
    EXPECT_EQ(shown(), CommandPaneChild::settingsList);
}

TEST(CommandPaneTitleTest, TheTitleAndIconSayWhatIsKnownOfTheProject) {
    using Facts = CommandPane::ProjectFacts;
    using Icon = CommandPane::ProjectIcon;
    struct Case {
        Facts facts;
        QString title;
        Icon icon;
    };
    // The four flags in the rows below are, in order: selected, root folder valid, enabled,
    // framework.
    auto facts = [](bool selected, bool valid, bool enabled, bool framework, std::string name,
                    std::string iconFile = {}) {
        Facts f;
        f.hasSelection = selected;
        f.rootFolderValid = valid;
        f.enabled = enabled;
        f.isFramework = framework;
        f.displayValue = std::move(name);
        f.iconFile = std::move(iconFile);
        return f;
    };
    // Has a name and an invalid root folder, yet must give "App Defaults": the flag set next
    // outranks both.
    Facts defaults = facts(true, false, false, false, "site");
    defaults.showsNewProjectDefaults = true;
    // The rows also fix which fact wins: a project both missing and disabled reads "site
    // (Missing)", and with nothing selected the title is the app's name.
    const Case cases[] = {
        {defaults, "App Defaults", Icon::project},
        {facts(false, true, true, false, ""), "Pelorin", Icon::project},
        {facts(true, true, true, false, "site"), "site", Icon::project},
        {facts(true, true, false, false, "site"), "site (Disabled)", Icon::project},
        {facts(true, false, false, false, "site"), "site (Missing)", Icon::missing},
        {facts(true, true, true, true, "bourbon"), "bourbon", Icon::framework},
        {facts(true, true, true, false, "\u00e9t\u00e9"), "\u00e9t\u00e9", Icon::project},
        {facts(true, true, true, false, "My Site", "/p/icon.png"), "My Site", Icon::custom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(CommandPane::projectTitle(c.facts), c.title);
        EXPECT_EQ(CommandPane::projectIcon(c.facts), c.icon);
    }
}

TEST(DragOverlayAreaTest, TheCutoffIsAQuarterOfTheHeightAtLeast180AndThePointerHasEightPointsOfGrace) {
    // A quarter of 600 is 150, below the least of 180, so 180 holds; a quarter of 1000 is 250 and
    // stands.
    EXPECT_EQ(DragOverlay::cutoffFromBottom(600), 180);
    EXPECT_EQ(DragOverlay::cutoffFromBottom(1000), 250);
    struct Case {
        int height, yFromTop;
        DragOverlay::Area area;
    };
    // At 600 the border lies at 600 - 180 = 420. The eight points of grace belong to the upper
    // area, so 428 is still projects and 429 is the first of frameworks; at 1000 the same step
    // falls at 759.
    const Case cases[] = {
        {600, 0, DragOverlay::projects},
        {600, 600 - 180, DragOverlay::projects},
        {600, 600 - 180 + 7, DragOverlay::projects},
        {600, 600 - 180 + 8, DragOverlay::projects},
        {600, 600 - 180 + 9, DragOverlay::frameworks},
        {1000, 1000 - 250 + 9, DragOverlay::frameworks},
        {1000, 999, DragOverlay::frameworks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yFromTop);
        EXPECT_EQ(DragOverlay::areaAt(c.height, c.yFromTop), c.area);
    }
}

}  // namespace
}  // namespace pelorin
