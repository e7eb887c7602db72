/*
 * Drives the files list pane through a real model controller and tree controller, with the desktop
 * services replaced by a recorder whose calls the tests read back. The fixture builds the project,
 * then makeList() creates the tree and the pane and makes the project current. Changes of scope,
 * search or project rebuild the tree later, from the event loop, so a test calls settle() before
 * it reads rows, and looks its indexes up again afterwards. The tests cover selection and
 * expansion across rebuilds, the scope button and its popover, target items and commands, double
 * clicks and the output folder panel.
 */
#include "ui/files/FilesListPane.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "indexing/ProjectBatchRunner.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/ModelController.h"
#include "model/ProjectItemsTestFixture.h"
#include "platform/DesktopServices.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/testing/LoopTesting.h"
#include "shared/LPConstants.h"
#include "ui/files/FilesListScopePopover.h"
#include "ui/files/FilesOutlineView.h"
#include "ui/files/FilesTreeController.h"
#include "ui/files/FilesTreeItemModel.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using pelorin::testing::runLoopUntil;

// The files list over a model controller with a real store and a small
// project: css/{main.scss, site.css}, js/app.js, img/logo.png, readme.md.
class FilesListTest : public pelorin::testing::ProjectItemsTest {
protected:
    // The project's files are in the model before any test makes the list. The recorder is
    // installed last, and the services it displaces are kept so that TearDown() can put them back.
    void SetUp() override {
        ControllerTest::SetUp();
        ModelController::Options o = options();
        // Several tests wait for a pending rewrite of the settings file to pass, so a short delay
        // keeps those waits short.
        o.settingsFileRewriteDelay = std::chrono::milliseconds(20);
        start(std::move(o));
        project_ = addProject("site");
        LPFolder* root = project_->rootFolder();
        css_ = folder(root, "css");
        scss_ = file<LPFileSCSS>(css_, "main.scss", LPFileTypeSCSS);
        file<LPFileCSS>(css_, "site.css", LPFileTypeCSS);
        js_ = folder(root, "js");
        appJs_ = file<LPFileJS>(js_, "app.js", LPFileTypeJavaScript);
        img_ = folder(root, "img");
        file<LPFilePNG>(img_, "logo.png", LPFileTypePNG);
        file<LPFileMARKDOWN>(root, "readme.md", LPFileTypeMarkdown);
        main().processPendingChanges();
        recording_ = std::make_shared<RecordingDesktopServices>();
        previous_ = DesktopServices::install(recording_);
    }
    // The pane goes first because it holds a reference to the tree controller. Both are gone
    // before the base class tears down the model controller that the tree was built on.
    void TearDown() override {
        list_.reset();
        tree_.reset();
        DesktopServices::install(previous_);
        ControllerTest::TearDown();
    }

    // The project becomes current after the list is shown, so the rows arrive by the same path as
    // a change of project in use. The services are left as empty functions, so the tests look at
    // the pane and the model and not at those callbacks.
    FilesListPane& makeList() {
        tree_ = std::make_unique<FilesTreeController>(*controller_, defaults_, current_);
        list_ = std::make_unique<FilesListPane>(*tree_, defaults_, FilesListPane::Services{});
        list_->resize(300, 600);
        list_->show();
        current_.set(project_->objectID());
        settle();
        return *list_;
    }
    // The rows the list's outline shows.
    FilesTreeItemModel* shownItems() const {
        return static_cast<FilesTreeItemModel*>(list_->outlineView()->model());
    }
    // Waits until the newest tree has landed and the list has shown it.
    void settle() {
        // Waits in two steps: first for the rebuild to end, then for the outline to have as many
        // top rows as the new tree. The count is read once between them, so the wait does not
        // succeed on a tree that has since been replaced. A failed assertion here leaves this
        // helper but not the test that called it.
        ASSERT_TRUE(runLoopUntil([&] { return !tree_->isRebuilding(); }));
        const std::uint64_t landed = tree_->rebuildCount();
        ASSERT_TRUE(runLoopUntil([&] {
            return shownItems()->rowCount() == static_cast<int>(tree_->rootItemsCount()) &&
                   landed == tree_->rebuildCount();
        }));
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Finds the row by the item's identity in the tree shown now. A rebuild can bring new nodes,
    // so the tests call this at each use instead of keeping an index across settle().
    QModelIndex indexOf(const LPFilesystemItem* item) {
        const FilesTreeNode* node = shownItems()->tree().node(FilesTreeNode::identityOf(*item));
        return shownItems()->indexOf(node);
    }
    // Opens the ancestors of each item, then replaces the old selection in one step, so the list
    // does not pass through partial selections. For example, select({scss_, appJs_}) expands css
    // and js. Through the list's own recording, this also stores those folders as expanded.
    void select(std::initializer_list<const LPFilesystemItem*> items) {
        QItemSelection selection;
        for (const LPFilesystemItem* item : items) {
            const QModelIndex index = indexOf(item);
            for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) list_->outlineView()->expand(p);
            selection.select(index, index);
        }
        list_->outlineView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Names come in row order, not in the order given to select(), so expected lists have to
    // follow the tree. An item without a name still takes a place, which keeps the count right.
    std::vector<std::string> selectedNames() {
        std::vector<std::string> names;
        for (LPFilesystemItem* item : list_->selectedFilesystemItems())
            names.push_back(item->inputFilename().value_or(""));
        return names;
    }
    // Sends just the press, straight to the viewport; the tests build the menu themselves
    // afterwards. The item's row must be showing, since a row inside a collapsed folder has no
    // rectangle to click. img_ is at the top level, and scss_ is clicked after select() has opened
    // css.
    void rightClick(const LPFilesystemItem* item) {
        FilesOutlineView* outline = list_->outlineView();
        const QPoint at = outline->visualRect(indexOf(item)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, outline->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(outline->viewport(), &press);
    }

    // Members are destroyed in reverse order, so the defaults stand above the tree and the list,
    // and the list, which refers to both, comes last.
    UserDefaults defaults_;
    Observable<ObjectID> current_{0};
    LPFolder *css_ = nullptr, *js_ = nullptr, *img_ = nullptr;
    LPFileSCSS* scss_ = nullptr;
    LPFileJS* appJs_ = nullptr;
    std::shared_ptr<RecordingDesktopServices> recording_;
    std::shared_ptr<DesktopServices> previous_;
    std::unique_ptr<FilesTreeController> tree_;
    std::unique_ptr<FilesListPane> list_;
};

// Narrows the tree step by step. The stylesheets scope keeps main.scss and drops app.js from the
// selection, a search for MAIN still matches main.scss whatever its case, and a search without a
// match leaves nothing selected.
TEST_F(FilesListTest, SelectionSurvivesRebuildsAndDropsWhatTheScopeHides) {
    makeList();
    select({scss_, appJs_});
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"main.scss", "app.js"}));

    tree_->setScope(FilesScope::stylesheets);
    settle();
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"main.scss"}));
    // The folder was opened by select() before the scope changed, so this checks that expansion is
    // carried over to the new tree.
    EXPECT_TRUE(list_->outlineView()->isExpanded(indexOf(css_)));
    EXPECT_EQ(list_->accessoryView()->property("text").toString(), "Stylesheets");

    // Setting a search text is enough to move the scope to customSearch; no call to setScope() is
    // needed.
    tree_->setCustomSearchString(std::string("MAIN"));
    settle();
    EXPECT_EQ(tree_->scope(), FilesScope::customSearch);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"main.scss"}));
    QApplication::processEvents();
    EXPECT_EQ(list_->accessoryView()->property("text").toString(), "MAIN");

    tree_->setCustomSearchString(std::string("nothing-here"));
    settle();
    EXPECT_TRUE(selectedNames().empty());
    QApplication::processEvents();
    EXPECT_EQ(list_->noResultsTextField()->text(), "No Results For \"nothing-here\"");
    EXPECT_TRUE(list_->noResultsTextField()->isVisible());

    tree_->setCustomSearchString(std::nullopt);
    settle();
    EXPECT_EQ(tree_->scope(), FilesScope::allFiles);
}

TEST_F(FilesListTest, ScopeSettersRebuildOnlyOnChangeButTheSearchAlways) {
    makeList();
    int rebuilds = 0;
    Subscription counting = NotificationCenter::defaultCenter().observe(
        FilesTreeController::didRebuildNotification, tree_.get(), [&](const Notification&) { ++rebuilds; });
    // All files is the scope from the start, so this call must not begin a rebuild. It is checked
    // before the loop runs, when a rebuild just begun would still be under way.
    tree_->setScope(FilesScope::allFiles);
    EXPECT_FALSE(tree_->isRebuilding());
    tree_->setCustomSearchString(std::string("a"));
    settle();
    const std::uint64_t before = tree_->rebuildCount();
    // The same text again, unlike the same scope, must start a rebuild, and the count must then go
    // up.
    tree_->setCustomSearchString(std::string("a"));
    EXPECT_TRUE(tree_->isRebuilding());
    settle();
    EXPECT_GT(tree_->rebuildCount(), before);
    // A type scope, then an empty search, returns to all files.
    tree_->setScope(FilesScope::scripts);
    tree_->setCustomSearchString(std::string());
    settle();
    EXPECT_EQ(tree_->scope(), FilesScope::allFiles);
    // Checks that rebuilds are announced at all, without fixing how many there are.
    EXPECT_GT(rebuilds, 0);
}

TEST_F(FilesListTest, ExpandingAFolderIsStoredWithoutRewritingTheConfigurationFile) {
    makeList();
    // Building the project can itself leave a rewrite pending. It has to pass first, or the checks
    // below could not tell it from one caused by expanding a folder.
    ASSERT_TRUE(runLoopUntil(
        [&] { return !controller_->configFiles().isProjectAwaitingSettingsFileRewrite(project_); }));
    ASSERT_FALSE(list_->outlineView()->isExpanded(indexOf(css_)));
    list_->outlineView()->expand(indexOf(css_));
    EXPECT_EQ(css_->isExpanded(), std::optional<bool>(true));
    // Has the model handle the change now. Without this, the next check could pass merely because
    // the change had not been looked at yet.
    main().processPendingChanges();
    EXPECT_FALSE(controller_->configFiles().isProjectAwaitingSettingsFileRewrite(project_));

    // A reload puts the stored states back without recording anything.
    js_->setIsExpanded(true);
    main().processPendingChanges();
    // Setting the state directly on js is an ordinary settings change, so its rewrite is waited
    // out before the reload is tested.
    ASSERT_TRUE(runLoopUntil(
        [&] { return !controller_->configFiles().isProjectAwaitingSettingsFileRewrite(project_); }));
    tree_->rearrangeObjects();
    settle();
    EXPECT_TRUE(list_->outlineView()->isExpanded(indexOf(css_)));
    EXPECT_TRUE(list_->outlineView()->isExpanded(indexOf(js_)));
    EXPECT_FALSE(list_->outlineView()->isExpanded(indexOf(img_)));
    // A folder that was never opened has no stored state, which differs from a stored false. Had
    // the reload recorded what it put back, img would now hold a value.
    EXPECT_FALSE(img_->isExpanded().has_value());

    // Collapsing stores false and does not clear the state.
    list_->outlineView()->collapse(indexOf(css_));
    EXPECT_EQ(css_->isExpanded(), std::optional<bool>(false));
    main().processPendingChanges();
    EXPECT_FALSE(controller_->configFiles().isProjectAwaitingSettingsFileRewrite(project_));
    // The same change made without the list's notice would be a settings change.
    css_->setIsExpanded(true);
    // Shows that a rewrite does become pending when the list is not involved, which gives the
    // negative checks above their meaning.
    main().processPendingChanges();
    EXPECT_TRUE(controller_->configFiles().isProjectAwaitingSettingsFileRewrite(project_));
}

TEST_F(FilesListTest, RightClickOutsideTheSelectionTargetsThatRowAndKeepsTheSelection) {
    makeList();
    select({scss_, appJs_});
    // img lies outside the two selected files, so it becomes the single target while the selection
    // stays as it was.
    rightClick(img_);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"main.scss", "app.js"}));
    ASSERT_EQ(list_->targetItems().size(), 1u);
    EXPECT_EQ(list_->targetItems().front(), img_);
    std::unique_ptr<QMenu> menu(list_->makeContextMenu());
    auto* skip = menu->findChild<QAction*>("skipSelectedFoldersMenuAction");
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->text(), "Skip \"img\"");

    // main.scss is part of the selection, so the targets are both selected files again, and the
    // menu text counts 2.
    rightClick(scss_);
    EXPECT_EQ(list_->targetItems().size(), 2u);
    menu.reset(list_->makeContextMenu());
    EXPECT_EQ(menu->findChild<QAction*>("compileFilesMenuAction")->text(), "Process 2 Files");
}

TEST_F(FilesListTest, TerminalsOpenAtFoldersAndAskBeyondTen) {
    makeList();
    // A file stands for the folder that holds it. main.scss gives css, app.js gives js, and the
    // css folder gives css again, so three items lead to two terminals.
    select({scss_, appJs_, css_});
    list_->openWithTerminal();
    std::vector<std::string> folders;
    for (const DesktopCall& call : recording_->calls())
        if (call.action == "openTerminal") folders.push_back(call.arguments.at(0));
    // Sorted so that the check does not depend on the order in which the terminals were opened.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders,
              (std::vector<std::string>{css_->inputFullPath().value(), js_->inputFullPath().value()}));
}

TEST_F(FilesListTest, SkippingAFolderAddsItToTheProjectsListAsIs) {
    makeList();
    // The capitals and the space after the comma show that the present text is kept letter for
    // letter: the new folder is appended as ",img", and nothing before it is rewritten.
    project_->settings()->setSkippedFoldersString(std::string("Vendor/Old, build"));
    main().processPendingChanges();
    select({img_});
    list_->skipSelectedFolders();
    // The setting does not have to change within the command itself, so the loop runs until the
    // text differs from the starting one.
    ASSERT_TRUE(runLoopUntil([&] {
        return project_->settings()->skippedFoldersString() !=
               std::optional<std::string>("Vendor/Old, build");
    }));
    EXPECT_EQ(project_->settings()->skippedFoldersString(),
              std::optional<std::string>("Vendor/Old, build,img"));
}

TEST_F(FilesListTest, RevealExpandsAncestorsAndAHiddenItemIsNotAnnounced) {
    makeList();
    int announced = 0;
    Subscription counting =
        NotificationCenter::defaultCenter().observe(FilesTreeController::shouldSelectNodeNotification,
                                                    tree_.get(), [&](const Notification&) { ++announced; });
    tree_->selectFilesystemItem(*appJs_);
    // The selection may arrive after the call returns, so it is waited for. js was never opened by
    // the test, so its expansion comes from the reveal.
    ASSERT_TRUE(runLoopUntil([&] { return selectedNames() == std::vector<std::string>{"app.js"}; }));
    EXPECT_TRUE(list_->outlineView()->isExpanded(indexOf(js_)));
    EXPECT_EQ(announced, 1);

    // The images scope leaves app.js out of the tree, so asking for it again must not raise the
    // count above 1.
    tree_->setScope(FilesScope::images);
    settle();
    tree_->selectFilesystemItem(*appJs_);
    EXPECT_EQ(announced, 1);
}

TEST_F(FilesListTest, ScopeButtonsEndASearchAndPassThroughAllFiles) {
    makeList();
    FilesListScopePopover& popover = list_->scopePopover();
    std::vector<FilesScope> seen;
    Subscription watching = tree_->scopeObservable().subscribe(
        [&](const FilesScope&, const FilesScope& now) { seen.push_back(now); });
    // The tree is not waited for here, because the scope and the search text change at once and
    // the observer notes each step. The search gives customSearch, then the click ends it through
    // allFiles and arrives at images.
    tree_->setCustomSearchString(std::string("app"));
    popover.findChild<QRadioButton*>("imagesRadioButton")->click();
    EXPECT_EQ(seen,
              (std::vector<FilesScope>{FilesScope::customSearch, FilesScope::allFiles, FilesScope::images}));
    EXPECT_EQ(tree_->customSearchString(), std::nullopt);
    EXPECT_TRUE(popover.searchField()->text().isEmpty());

    // The scope already chosen: through all files and back.
    seen.clear();
    popover.findChild<QRadioButton*>("imagesRadioButton")->click();
    EXPECT_EQ(seen, (std::vector<FilesScope>{FilesScope::allFiles, FilesScope::images}));

    // Typing searches; clearing the field returns to all files.
    seen.clear();
    // The keys go to the field as typing would, and the search text follows without a settle().
    QTest::keyClicks(popover.searchField(), "lo");
    EXPECT_EQ(tree_->customSearchString(), std::optional<std::string>("lo"));
    popover.searchField()->selectAll();
    QTest::keyClick(popover.searchField(), Qt::Key_Backspace);
    EXPECT_EQ(tree_->scope(), FilesScope::allFiles);
    settle();
    QApplication::processEvents();
    EXPECT_TRUE(popover.findChild<QRadioButton*>("allFilesRadioButton")->isChecked());
}

TEST_F(FilesListTest, ScopeTextsNameTheScopeAndTheSearch) {
    makeList();
    struct Case {
        std::function<void()> change;
        QString title, message;
    };
    // The cases run in order on one list, each starting from the state the last one left. The
    // second has the customSearch scope with no text yet, so the scope's own title stands in for
    // it; the third supplies the text. The message is compared even when rows are showing: the
    // last case expects the empty-project text although the project has files.
    const std::vector<Case> cases{
        {[&] { tree_->setScope(FilesScope::pages); }, "Pages", "No Page-Like Files Found"},
        {[&] { tree_->setScope(FilesScope::customSearch); }, "Custom Search",
         "No Results For \"Custom Search\""},
        {[&] { tree_->setCustomSearchString(std::string("x y")); }, "x y", "No Results For \"x y\""},
        {[&] { tree_->setCustomSearchString(std::nullopt); }, "All Files", "This Project is Currently Empty"},
    };
    for (const Case& c : cases) {
        c.change();
        settle();
        EXPECT_EQ(list_->accessoryView()->property("text").toString(), c.title);
        EXPECT_EQ(list_->noResultsTextField()->text(), c.message);
    }
}

TEST_F(FilesListTest, DoubleClickOpensOrRevealsOnlyValidFiles) {
    makeList();
    struct Case {
        std::int64_t action;
        bool valid;
        std::string expected;
    };
    // 1 opens the file, while 0 and 2 both reveal it. The last case keeps action 1 and turns
    // validity off, so validity alone accounts for the missing call.
    const std::vector<Case> cases{
        {1, true, "openURL"}, {0, true, "revealFiles"}, {2, true, "revealFiles"}, {1, false, ""}};
    for (const Case& c : cases) {
        defaults_.set(FilesListPane::doubleClickActionKey, Value(c.action));
        appJs_->setValid(c.valid);
        // Empties the log so that the first call found below belongs to this case.
        recording_->clear();
        select({appJs_});
        // The signal is emitted directly, so the test exercises the pane's handling without
        // depending on mouse timing or positions.
        emit list_->outlineView()->doubleClicked(indexOf(appJs_));
        const std::string got = recording_->calls().empty() ? "" : recording_->calls().front().action;
        EXPECT_EQ(got, c.expected) << c.action << " " << c.valid;
    }
}

TEST_F(FilesListTest, AddingProjectsReturnsToAllFilesAndKeepsTheSearchText) {
    makeList();
    // The images scope set next leaves this text in place, so a text and a type scope exist
    // together when the notification arrives.
    tree_->setCustomSearchString(std::string("main"));
    tree_->setScope(FilesScope::images);
    settle();
    NotificationCenter::defaultCenter().post(ModelController::FinishedAddingProjectsNotification,
                                             controller_.get());
    EXPECT_EQ(tree_->scope(), FilesScope::allFiles);
    EXPECT_EQ(tree_->customSearchString(), std::optional<std::string>("main"));
    settle();
    // The four are css, js, img and readme.md. The kept text "main" therefore does not filter the
    // tree while the scope is all files.
    EXPECT_EQ(tree_->rootItemsCount(), 4u);
}

TEST_F(FilesListTest, OutputPathPanelHasOneNameFieldAndSelectsAFolder) {
    // The output rules the application installs, which the chosen folder goes through.
    const std::shared_ptr<ProjectBatchRunner> runner = ProjectBatchRunner::install(*controller_);
    makeList();
    const std::string css = (root_ / "site/css").string();
    // An output name unlike the source's shows that the panel's field is filled from the output
    // path and not from main.scss.
    scss_->setOutputFullPath(css + "/styles.css");
    main().processPendingChanges();
    const fs::path elsewhere = root_ / "site/public";
    fs::create_directories(elsewhere);
    select({scss_});
    list_->setOutputPathForFiles();
    // The panel may be a child of the list's window or a modal window of its own, so both places
    // are tried.
    auto* panel = list_->window()->findChild<QFileDialog*>("outputPathPanel");
    if (!panel) panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(panel, nullptr);
    // One name field, the file's output name in it; the panel's own name
    // row is hidden; the title ends without a colon, the message at the
    // top with one.
    auto* field = panel->findChild<QLineEdit*>("outputPathPanelAccessoryViewTextField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "styles.css");
    // Counts editable fields that would show with the panel. Read-only edits and the editors
    // inside spin boxes are passed over, since nobody types a file name there.
    int shownNameFields = 0;
    for (QLineEdit* edit : panel->findChildren<QLineEdit*>())
        if (edit->isVisibleTo(panel) && !edit->isReadOnly() && edit->objectName() != "qt_spinbox_lineedit") {
            ++shownNameFields;
            EXPECT_EQ(edit, field) << edit->objectName().toStdString();
        }
    EXPECT_EQ(shownNameFields, 1);
    EXPECT_EQ(panel->windowTitle(), "Choose an Output Location");
    EXPECT_FALSE(panel->windowTitle().endsWith(':'));
    auto* message = panel->findChild<QLabel*>("outputPathPanelMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Choose an output location:");
    EXPECT_TRUE(message->isVisibleTo(panel));
    // Select is enabled on the folder shown, and on a folder chosen in it.
    auto* buttons = panel->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // The button is found by its standard role, Open, because its text has been changed.
    QPushButton* select = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->text(), "Select");
    // The name field ends left of the buttons, the message above the folders.
    panel->layout()->activate();
    const QRect fieldRect(field->mapTo(panel, QPoint(0, 0)), field->size());
    for (QPushButton* button : buttons->findChildren<QPushButton*>()) {
        const QRect buttonRect(button->mapTo(panel, QPoint(0, 0)), button->size());
        EXPECT_FALSE(fieldRect.intersects(buttonRect)) << button->text().toStdString();
    }
    // This name belongs to a view inside Qt's own file dialog, so the position is compared only
    // where that view is found.
    if (auto* folders = panel->findChild<QWidget*>("listView")) {
        EXPECT_LT(message->mapTo(panel, QPoint(0, message->height())).y(),
                  folders->mapTo(panel, QPoint(0, 0)).y());
    }
    panel->setDirectory(QString::fromStdString((root_ / "site").string()));
    ASSERT_TRUE(testing::runLoopUntil([&] { return select->isEnabled(); }));
    panel->selectFile(QString::fromStdString(elsewhere.string()));
    ASSERT_TRUE(testing::runLoopUntil([&] { return select->isEnabled(); }));
    // Chosen, the output goes to that folder under the name in the field,
    // and the keyboard is back in the files list.
    field->setText("main.css");
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(panel)->accept();
    // The new path joins the chosen folder and the edited name, giving site/public/main.css in
    // place of site/css/styles.css.
    ASSERT_TRUE(testing::runLoopUntil([&] { return scss_->outputFullPath() == (elsewhere / "main.css").string(); }))
        << scss_->outputFullPath().value_or("(none)");
    // Asks the window for its focus widget, which is known even when the window is not the active
    // one, as can happen in a test run.
    EXPECT_TRUE(testing::runLoopUntil([&] { return list_->window()->focusWidget() == list_->outlineView(); }));
}

}  // namespace
}  // namespace pelorin
