/*
 * Drives a real popover over a test controller and checks what it shows, what closes it, and which
 * renames, removals and menu commands get through. Each test adds its projects, calls make() to
 * build the tree, an anchor widget and the popover, and then acts through key presses, mouse
 * events, menu actions or direct calls. Removals and delayed commands finish on the main loop, so
 * the tests turn the loop until a condition holds before they judge the result.
 */
#include "ui/projects/ProjectsPopover.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ProjectGroups.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "ui/projects/ProjectsListMenus.h"
#include "ui/projects/ProjectsOutlineRowDelegate.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsPane.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {
namespace {

// Holds the popover together with what it leans on: the tree it refers to and the anchor that is
// its parent widget. Nothing is built until a test calls make(), so projects can be added and
// hooks chosen first.
class ProjectsPopoverTest : public pelorin::testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        ASSERT_NE(controller_->contexts().mainContext(), nullptr);
    }
    void TearDown() override {
        // The popover goes first because it is a child of the anchor, which would otherwise delete
        // it while popover_ still owned it. The tree outlives the popover that holds a reference
        // to it, and the controller goes last.
        popover_.reset();
        anchor_.reset();
        tree_.reset();
        ControllerTest::TearDown();
    }
    void make(const std::function<void(ProjectsListEnvironment&)>& adjust = {}) {
        tree_ = std::make_unique<ProjectsTreeController>(*controller_, defaults_);
        ProjectsListEnvironment env;
        env.modelController = controller_.get();
        env.tree = tree_.get();
        env.detectedAgents = [] { return std::vector<AgentToolingTarget>{}; };
        // The hooks must be in place before the popover is built, since its constructor copies the
        // environment and later changes to env would not reach it.
        if (adjust) adjust(env);
        anchor_ = std::make_unique<QWidget>();
        anchor_->resize(200, 40);
        popover_ = std::make_unique<ProjectsPopover>(*tree_, env, anchor_.get());
    }
    // Reads the ids from the view's selection model, so it tells what the list really shows as
    // selected, not what the tree controller holds.
    std::vector<ObjectID> selectedInList() {
        std::vector<ObjectID> ids;
        for (const QModelIndex& i : popover_->list()->outlineView()->selectionModel()->selectedRows())
            ids.push_back(i.data(ProjectsTreeItemModel::ObjectIDRole).toLongLong());
        return ids;
    }

    UserDefaults defaults_;
    std::unique_ptr<ProjectsTreeController> tree_;
    std::unique_ptr<QWidget> anchor_;
    std::unique_ptr<ProjectsPopover> popover_;
};

TEST_F(ProjectsPopoverTest, ItShowsUnderAShownViewWithTheCurrentProjectChosenAndTheWKeyClosesIt) {
    addProject("alpha")->rootFolder()->setValid(true);
    LPProject* beta = addProject("beta");
    beta->rootFolder()->setValid(true);
    main().processPendingChanges();
    make();
    // Chosen before the first showing, because the popover takes over the tree's current project
    // only once.
    tree_->selectProjectOrFramework(beta);

    // No view, or a view not on screen: nothing.
    popover_->showProjectsPopover(nullptr);
    // The anchor exists here but has not been shown, so this call takes the isVisible() way out
    // and not the null one.
    popover_->showProjectsPopover(anchor_.get());
    EXPECT_FALSE(popover_->isVisible());

    anchor_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(anchor_.get()));
    popover_->showProjectsPopover(anchor_.get());
    ASSERT_TRUE(popover_->isVisible());
    EXPECT_EQ(selectedInList(), std::vector<ObjectID>{beta->objectID()});

    // W, with or without modifier keys, and Esc close it.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_W, Qt::ControlModifier}, std::pair{Qt::Key_W, Qt::NoModifier},
                                         std::pair{Qt::Key_Escape, Qt::NoModifier}}) {
        // The popover is still open from above on the first pass; on the later ones this reopens
        // what the key before it closed.
        popover_->showProjectsPopover(anchor_.get());
        ASSERT_TRUE(popover_->isVisible());
        // Sent to the outline view because the W handler and the Esc filter are both installed
        // there.
        QTest::keyClick(popover_->list()->outlineView(), key, modifiers);
        EXPECT_FALSE(popover_->isVisible()) << key;
    }
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST_F(ProjectsPopoverTest, NamesOfBuiltInGroupsStayAndNothingIsRenamedOrRemovedWhileTheModelIsBusy) {
    LPProject* site = addProject("site");
    make();
    controller_->groups().addCustomProjectsGroup();
    // The popover is never shown in this test, so its refresh on showing does not run; the tree is
    // rearranged here after the new group is added.
    tree_->rearrangeObjects();
    ProjectsTreeItemModel& rows = *popover_->list()->itemModel();
    // Looks through the top-level rows only, by their shown text, and gives an invalid index when
    // none matches.
    auto groupNamed = [&](const QString& name) {
        for (int r = 0; r < rows.rowCount(); ++r)
            if (rows.index(r, 0).data().toString() == name) return rows.index(r, 0);
        return QModelIndex();
    };
    // An invalid index is not a group, so the rename check would fall through to the busy test and
    // answer yes on an idle model. The "New Group" case could then pass without its row being
    // there.
    ASSERT_TRUE(groupNamed("New Group").isValid());

    struct Case {
        const char* row;
        bool busy;
        bool mayEdit;
    };
    // Built-in groups refuse even when idle, the custom group agrees even when busy, and only the
    // project's answer turns with the busy flag.
    const std::vector<Case> cases{
        {"Projects", false, false}, {"Frameworks", false, false}, {"New Group", false, true},
        {"New Group", true, true},  {"site", false, true},        {"site", true, false},
    };
    for (const Case& c : cases) {
        // The last case sets this to busy and nothing resets it in the loop, which the first
        // remove click further down relies on.
        controller_->queue().setBusy(c.busy);
        const QModelIndex row = std::string(c.row) == "site" ? rows.indexOfProject(site->objectID())
                                                             : groupNamed(c.row);
        EXPECT_EQ(popover_->textShouldBeginEditing(row), c.mayEdit) << c.row << (c.busy ? " while busy" : "");
        if (std::string(c.row) == "site") {
            // The list's own rename (F2) asks the same question.
            ProjectsOutlineView* outline = popover_->list()->outlineView();
            // F2 edits the current row, so the project's row has to be made current first.
            outline->setCurrentIndex(row);
            QTest::keyClick(outline, Qt::Key_F2);
            // The row has an index widget only while its editor is open, so a null here means that
            // the rename guard refused.
            EXPECT_EQ(outline->indexWidget(row) != nullptr, c.mayEdit)
                << (c.busy ? "F2 while busy" : "F2");
            // Closes the editor without a new name, so that the busy case after it doesn't find
            // one left open.
            if (QWidget* editor = outline->indexWidget(row)) QTest::keyClick(editor, Qt::Key_Escape);
            outline->setCurrentIndex({});
        }
    }

    // The remove icon: nothing while busy, then at once.
    popover_->iconViewClickedRemoveIcon(rows.indexOfProject(site->objectID()));
    // The queue is still busy from the last case, so the click returned before it reached the
    // lifecycle.
    EXPECT_FALSE(site->isDeleted());
    controller_->queue().setBusy(false);
    popover_->iconViewClickedRemoveIcon(rows.indexOfProject(site->objectID()));
    // The removal may need turns of the main loop to finish. The project was the only one, so an
    // empty list means that it is gone.
    EXPECT_TRUE(testing::runLoopUntil([&] {
        return controller_->allProjects().empty();
    }, std::chrono::seconds(30)));
}

// A project row's remove button in the shown popover removes that project
// when pressed and released on it; a press that ends elsewhere does not.
TEST_F(ProjectsPopoverTest, TheRowsRemoveButtonRemovesItsProjectOnAWholeClickOnly) {
    LPProject* site = addProject("site");
    site->rootFolder()->setValid(true);
    LPProject* other = addProject("other");
    other->rootFolder()->setValid(true);
    main().processPendingChanges();
    make();
    anchor_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(anchor_.get()));
    popover_->showProjectsPopover(anchor_.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover_.get()));
    ProjectsOutlineView* view = popover_->list()->outlineView();
    ProjectsTreeItemModel& rows = *popover_->list()->itemModel();
    // Works out the button's place anew on each call. The row gives only its top and height; the
    // left edge and width come from the whole viewport, so a row at top 40 and 24 high in a
    // viewport 298 wide is passed on as (0, 40, 298, 24).
    auto buttonOf = [&](LPProject* project) {
        const QRect row = view->visualRect(rows.indexOfProject(project->objectID()));
        return ProjectsOutlineRowDelegate::removeButtonRect(QRect(0, row.top(), view->viewport()->width(), row.height()));
    };

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, buttonOf(site).center());
    // The release comes 120 pixels to the left at the same height, off the button where the press
    // began.
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, buttonOf(site).center() + QPoint(-120, 0));
    // Removals are queued in order: once the other project's is done, a
    // removal of this one would be too.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, buttonOf(other).center());
    ASSERT_TRUE(testing::runLoopUntil([&] { return controller_->allProjects().size() < 2; },
                                      std::chrono::seconds(30)));
    // Comparing the whole list shows both that one project went and that it was the one clicked,
    // not the one with the broken-off press.
    EXPECT_EQ(controller_->allProjects(), std::vector<LPProject*>{site});
}

// The add-project button's new-project commands close the popover and run
// a tenth of a second later, not at all once the popover has gone; adding
// a folder closes it and runs at once.
TEST_F(ProjectsPopoverTest, NewProjectCommandsCloseThePopoverFirstAndComeATenthOfASecondLater) {
    addProject("alpha")->rootFolder()->setValid(true);
    main().processPendingChanges();
    struct Run {
        std::string action;
        std::chrono::steady_clock::time_point at;
        bool popoverShown;
    };
    // Declared outside the hooks, which keep a reference to it and add an entry whenever one of
    // them runs.
    std::vector<Run> runs;
    make([&](ProjectsListEnvironment& env) {
        auto record = [&](const char* action) {
            return [&runs, this, action] {
                // The pointer is tested first because a hook could run after the popover has been
                // destroyed.
                runs.push_back({action, std::chrono::steady_clock::now(), popover_ && popover_->isVisible()});
            };
        };
        env.addProject = record("project");
        env.newTailwindCSSProject = record("tailwind");
        env.newFoundationProject = record("foundation");
    });
    anchor_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(anchor_.get()));
    QMenu* menu = popover_->menus()->addProjectMenu();
    EXPECT_EQ(popover_->list()->addNewProjectPopUpButton()->menu(), menu);
    // No hook given: the item shows disabled.
    EXPECT_FALSE(menu->findChild<QAction*>("addNewBootstrapProjectMenuAction")->isEnabled());
    // Opens the popover before each command, so that its closing can be seen. A failed ASSERT_TRUE
    // leaves only this lambda, not the test.
    auto choose = [&](const char* item) {
        popover_->showProjectsPopover(anchor_.get());
        ASSERT_TRUE(popover_->isVisible());
        menu->findChild<QAction*>(item)->trigger();
    };

    choose("addNewTailwindCSSProjectMenuAction");
    // Taken once the trigger has returned, a little after the command's delay began.
    const auto chosen = std::chrono::steady_clock::now();
    EXPECT_FALSE(popover_->isVisible());
    // The loop has not been turned since the trigger, so the popover must have closed at once
    // while the command still waits.
    EXPECT_TRUE(runs.empty());
    ASSERT_TRUE(testing::runLoopUntil([&] { return !runs.empty(); }));
    EXPECT_EQ(runs.front().action, "tailwind");
    // The 5 ms allow for that late start: with a delay of 100, a command that runs 98 ms after the
    // noted time still passes, since 95 is enough.
    EXPECT_GE(runs.front().at - chosen, std::chrono::milliseconds(ProjectsListMenus::newProjectDelayMs - 5));
    EXPECT_FALSE(runs.front().popoverShown);

    runs.clear();
    choose("addProjectMenuAction");
    // No loop is run between choosing and checking, so the hook must have been called within
    // trigger() itself.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().action, "project");
    EXPECT_FALSE(runs.front().popoverShown);

    // The popover goes while its command waits: nothing runs. (Timers fire
    // in order: one set later and due later comes after the command's.)
    runs.clear();
    choose("addNewFoundationProjectMenuAction");
    // Destroyed, not just hidden: the popover is hidden in the Tailwind case too, and there the
    // command still runs.
    popover_.reset();
    bool past = false;
    // Three times the command's delay, so the wait ends well after the command would have run.
    MainLoop::after(std::chrono::milliseconds(ProjectsListMenus::newProjectDelayMs * 3), [&past] { past = true; });
    ASSERT_TRUE(testing::runLoopUntil([&] { return past; }));
    EXPECT_TRUE(runs.empty());
}

}  // namespace
}  // namespace pelorin
