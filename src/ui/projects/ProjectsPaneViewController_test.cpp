/*
 * Runs the sidebar pane as a shown window over a real model and tree controller. The tests change
 * stored objects or click in the list, then compare the row texts, the selected ids and the
 * controller's current project. Changes to the model reach the rows when the tree is rebuilt, so a
 * test that edits after makePane calls rearrangeObjects itself.
 */
#include "ui/projects/ProjectsPaneViewController.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "platform/UserDefaults.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {
namespace {

// Supplies the started model and the helpers shared by the tests. The helpers that read rows or
// click use pane_, so makePane has to come first.
class ProjectsPaneTest : public pelorin::testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        ASSERT_NE(controller_->mainMOC(), nullptr);
    }
    void TearDown() override {
        // The pane holds a reference to the tree controller, which was built on the model
        // controller, so they go in that order before the base class tears down the model.
        pane_.reset();
        tree_.reset();
        ControllerTest::TearDown();
    }
    // Gives the project a valid folder and a count of 3, so its line reads "3 items" unless a test
    // changes it. The pending changes are processed here so that a tree built next finds the
    // project.
    LPProject* addProjectOnDisk(const std::string& name, bool framework = false) {
        LPProject* p = addProject(name, framework);
        p->rootFolder()->setValid(true);
        p->setCountAllItems(std::int64_t{3});
        main().processPendingChanges();
        return p;
    }
    ProjectsPaneViewController& makePane() {
        tree_ = std::make_unique<ProjectsTreeController>(*controller_, defaults_);
        pane_ = std::make_unique<ProjectsPaneViewController>(*tree_);
        pane_->resize(280, 500);
        pane_->show();
        // Clicks and visualRect need a window that is really laid out, so wait until it is on
        // screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane_.get()));
        return *pane_;
    }
    ProjectsTreeItemModel& rows() { return *pane_->itemModel(); }
    // The texts of the rows: group names, and below each its projects'
    // names with the line under them.
    std::vector<std::string> shownRows() {
        std::vector<std::string> out;
        for (int g = 0; g < rows().rowCount(); ++g) {
            const QModelIndex group = rows().index(g, 0);
            out.push_back(group.data().toString().toStdString());
            for (int p = 0; p < rows().rowCount(group); ++p) {
                const QModelIndex row = rows().index(p, 0, group);
                out.push_back("  " + row.data().toString().toStdString() + " — " +
                              row.data(ProjectsTreeItemModel::SubtitleRole).toString().toStdString());
            }
        }
        return out;
    }
    QModelIndex rowOf(LPProject* project) { return rows().indexOfProject(project->objectID()); }
    // Reads the view's selection, which is separate from the controller's current project; tests
    // compare both.
    std::vector<ObjectID> selectedInList() {
        std::vector<ObjectID> ids;
        for (const QModelIndex& i : pane_->outlineView()->selectionModel()->selectedRows())
            ids.push_back(i.data(ProjectsTreeItemModel::ObjectIDRole).toLongLong());
        return ids;
    }
    // Sends a real click to the viewport, so the row must be visible: a row in a closed group has
    // no rectangle to hit.
    void click(const QModelIndex& row) {
        ProjectsOutlineView* view = pane_->outlineView();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
    }

    UserDefaults defaults_;
    std::unique_ptr<ProjectsTreeController> tree_;
    std::unique_ptr<ProjectsPaneViewController> pane_;
};

// The two built-in groups are there without any project, so the message has to depend on projects
// and not on the number of rows.
TEST_F(ProjectsPaneTest, AnEmptyLibrarySaysNoProjectsUnderItsGroups) {
    ProjectsPaneViewController& pane = makePane();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Projects", "Frameworks"}));
    auto* title = pane.findChild<QLabel*>("noProjectsTitleLabel");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "No Projects");
    EXPECT_TRUE(title->isVisibleTo(&pane));

    addProjectOnDisk("site");
    tree_->rearrangeObjects();
    EXPECT_FALSE(title->isVisibleTo(&pane));
    // A project that was just added does not become current by itself.
    EXPECT_TRUE(selectedInList().empty());
}

// Sets one project to disabled and another to missing; the row keeps its name and only the line
// under it and its role change.
TEST_F(ProjectsPaneTest, DisabledAndMissingProjectsSayWhyUnderTheirNames) {
    addProjectOnDisk("alpha");
    addProjectOnDisk("beta");
    LPProject* disabled = addProjectOnDisk("switched off");
    disabled->setEnabled(false);
    LPProject* missing = addProjectOnDisk("moved away");
    missing->rootFolder()->setValid(false);
    addProjectOnDisk("kit", true);
    main().processPendingChanges();
    makePane();

    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Projects", "  alpha — 3 items", "  beta — 3 items",
                                                     "  switched off — (Disabled)", "  moved away — (Missing on Disk)",
                                                     "Frameworks", "  kit — 3 items"}));
    EXPECT_FALSE(rowOf(disabled).data(ProjectsTreeItemModel::IsEnabledRole).toBool());
    EXPECT_FALSE(rowOf(missing).data(ProjectsTreeItemModel::IsValidRole).toBool());
}

// After beta is chosen, a click on a group row and one on empty space must both leave it current.
TEST_F(ProjectsPaneTest, ChoosingARowMakesItsProjectCurrentAndGroupRowsAreNeverChosen) {
    addProjectOnDisk("alpha");
    LPProject* beta = addProjectOnDisk("beta");
    makePane();

    click(rowOf(beta));
    EXPECT_EQ(tree_->selectedProjectOrFramework(), beta);
    click(rows().index(0, 0));
    EXPECT_EQ(tree_->selectedProjectOrFramework(), beta);
    EXPECT_EQ(selectedInList(), std::vector<ObjectID>{beta->objectID()});
    // The empty space below the rows.
    ProjectsOutlineView* view = pane_->outlineView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, view->viewport()->height() - 5));
    EXPECT_EQ(tree_->selectedProjectOrFramework(), beta);
}

// The counterpart of the empty space click above, where four rows were showing and the choice
// survived. With only two rows showing, the same click clears it.
TEST_F(ProjectsPaneTest, WithTwoRowsAClickBelowThemClearsTheCurrentProject) {
    LPProject* only = addProjectOnDisk("only");
    makePane();
    // One group with one project; the frameworks group is closed.
    ProjectsOutlineView* view = pane_->outlineView();
    view->setExpanded(rows().index(1, 0), false);
    // Closing the group still leaves its own row, so it is hidden to get down to two: the Projects
    // group and its one project.
    view->setRowHidden(1, QModelIndex(), true);
    click(rowOf(only));
    ASSERT_EQ(tree_->selectedProjectOrFramework(), only);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, view->viewport()->height() - 5));
    EXPECT_EQ(tree_->selectedProjectOrFramework(), nullptr);
}

// Covers a choice made through the controller and then a rebuild that moves the chosen row.
TEST_F(ProjectsPaneTest, TheListShowsTheCurrentProjectChosenElsewhereAndAfterEachRebuild) {
    LPProject* alpha = addProjectOnDisk("alpha");
    LPProject* beta = addProjectOnDisk("beta");
    makePane();

    tree_->selectProjectOrFramework(alpha);
    EXPECT_EQ(selectedInList(), std::vector<ObjectID>{alpha->objectID()});
    beta->setDisplayValue(std::string("a beta"));
    // An index of -1 sorts beta before alpha, so alpha's row moves down by one. It must stay
    // selected, which works only if the selection is restored by id and not by position.
    beta->setSortIndex(std::int64_t{-1});
    main().processPendingChanges();
    tree_->rearrangeObjects();
    EXPECT_EQ(shownRows()[1], "  a beta — 3 items");
    EXPECT_EQ(selectedInList(), std::vector<ObjectID>{alpha->objectID()});
    EXPECT_EQ(tree_->selectedProjectOrFramework(), alpha);
}

// The closed state is stored on the group before the pane exists, so both the first load and the
// rebuild have to read it from there.
TEST_F(ProjectsPaneTest, AGroupTheUserClosedStaysClosedAcrossRebuilds) {
    addProjectOnDisk("alpha");
    LPProject* kit = addProjectOnDisk("kit", true);
    kit->parentGroup()->setIsExpanded(false);
    main().processPendingChanges();
    makePane();
    ProjectsOutlineView* view = pane_->outlineView();
    EXPECT_TRUE(view->isExpanded(rows().index(0, 0)));
    EXPECT_FALSE(view->isExpanded(rows().index(1, 0)));
    tree_->rearrangeObjects();
    EXPECT_FALSE(view->isExpanded(rows().index(1, 0)));
}

// After the current project is gone, neither the controller nor the list may still name it.
TEST_F(ProjectsPaneTest, RemovingTheSelectedProjectEmptiesTheSelection) {
    addProjectOnDisk("alpha");
    LPProject* beta = addProjectOnDisk("beta");
    makePane();
    click(rowOf(beta));
    ASSERT_EQ(tree_->selectedProjectOrFramework(), beta);

    controller_->remove(beta, true);
    // The model controller asks the application to rebuild the trees; the
    // window hands that to the tree controller.
    tree_->rearrangeObjects();
    // repaint draws at once, so the rows are also painted after the removal.
    pane_->outlineView()->repaint();
    EXPECT_EQ(tree_->selectedProjectOrFramework(), nullptr);
    EXPECT_TRUE(selectedInList().empty());
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Projects", "  alpha — 3 items", "Frameworks"}));
}

}  // namespace
}  // namespace pelorin
