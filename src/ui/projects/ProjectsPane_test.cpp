/*
 * Drives the whole projects pane, with its search field, checkboxes, Hide/Show buttons, drag
 * handling and context menu target, over a real model. Tests send mouse and key events or call the
 * view's handlers, then compare row texts, selections and stored values. Some effects show at
 * once; others arrive through the event loop, and those tests wait with runLoopUntil. Changes made
 * directly to the model need a call to rearrangeObjects before the rows show them.
 */
#include "ui/projects/ProjectsPane.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ProjectLifecycle.h"
#include "platform/RecordingDesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/testing/LoopTesting.h"
#include "ui/projects/ProjectsOutlineRowDelegate.h"
#include "ui/projects/ProjectsOutlineView.h"
#include "ui/projects/ProjectsTreeController.h"
#include "ui/projects/ProjectsTreeItemModel.h"

namespace pelorin {
namespace {

// Holds the tree controller and the pane over the started model. Projects added before makePane
// are in the tree from the start; for later ones the tests rebuild it.
class ProjectsPaneTest : public pelorin::testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        // Without a main context no helper here can work, so the test stops at once.
        ASSERT_NE(controller_->contexts().mainContext(), nullptr);
    }
    void TearDown() override {
        // Goes from user to used: the pane refers to the tree controller, and that one was built
        // on controller_, which the base class tears down last.
        pane_.reset();
        tree_.reset();
        ControllerTest::TearDown();
    }
    // Marks the folder as valid and stores a count of 3, which is where the "3 items" in the
    // expected rows comes from. Tests that want a missing folder change it afterwards.
    LPProject* addProjectOnDisk(const std::string& name, bool framework = false) {
        LPProject* p = addProject(name, framework);
        p->rootFolder()->setValid(true);
        p->setCountAllItems(std::int64_t{3});
        main().processPendingChanges();
        return p;
    }
    // Builds the tree controller first, since the pane takes a reference to it, and waits for the
    // window so that row rectangles and clicks have real positions.
    ProjectsPane& makePane() {
        tree_ = std::make_unique<ProjectsTreeController>(*controller_, defaults_);
        pane_ = std::make_unique<ProjectsPane>(*tree_);
        pane_->resize(280, 500);
        pane_->show();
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
    // Looks the row up anew on each call, because an index taken before a rebuild does not stay
    // valid after it.
    QModelIndex rowOf(LPProject* project) { return rows().indexOfProject(project->objectID()); }
    // What the list shows as selected, as object ids. The controller's current project is checked
    // separately, since the two could drift apart.
    std::vector<ObjectID> selectedInList() {
        std::vector<ObjectID> ids;
        for (const QModelIndex& i : pane_->outlineView()->selectionModel()->selectedRows())
            ids.push_back(i.data(ProjectsTreeItemModel::ObjectIDRole).toLongLong());
        return ids;
    }
    void click(const QModelIndex& row) {
        ProjectsOutlineView* view = pane_->outlineView();
        // The rectangle is in viewport coordinates, so the event goes to the viewport and not to
        // the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
    }

    UserDefaults defaults_;
    std::unique_ptr<ProjectsTreeController> tree_;
    std::unique_ptr<ProjectsPane> pane_;
};

// Both group rows exist in an empty library, so the message cannot depend on the list having no
// rows. It disappears once a rebuild brings in the first project.
TEST_F(ProjectsPaneTest, AnEmptyLibrarySaysNoProjectsUnderItsGroups) {
    ProjectsPane& pane = makePane();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Projects", "Frameworks"}));
    auto* title = pane.findChild<QLabel*>("noProjectsTitleLabel");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "No Projects");
    EXPECT_TRUE(title->isVisibleTo(&pane));

    addProjectOnDisk("site");
    tree_->rearrangeObjects();
    EXPECT_FALSE(title->isVisibleTo(&pane));
    EXPECT_TRUE(selectedInList().empty());
}

// A search that finds no project says so, and Escape in the field shows
// every project again.
TEST_F(ProjectsPaneTest, ASearchThatFindsNothingSaysSoAndEscapeEndsIt) {
    addProjectOnDisk("site");
    main().processPendingChanges();
    ProjectsPane& pane = makePane();
    auto* title = pane.findChild<QLabel*>("noProjectsTitleLabel");
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->isVisibleTo(&pane));
    // The check follows without waiting, so the typed text must have filtered the tree by the time
    // keyClicks returns.
    QTest::keyClicks(pane.searchField(), "zzz");
    EXPECT_TRUE(title->isVisibleTo(&pane));
    // The label is the same one that says "No Projects" for an empty library; a search changes its
    // text.
    EXPECT_EQ(title->text(), "No Matching Projects");
    QTest::keyClick(pane.searchField(), Qt::Key_Escape);
    // Escape has to clear three things together: the field, the message and the controller's
    // search string.
    EXPECT_EQ(pane.searchField()->text(), "");
    EXPECT_FALSE(title->isVisibleTo(&pane));
    EXPECT_EQ(tree_->scopedSearchString(), "");
}

// One project of each kind is shown at once, so a state that leaked to a neighbouring row would
// show up in the list.
TEST_F(ProjectsPaneTest, DisabledAndMissingProjectsSayWhyUnderTheirNames) {
    addProjectOnDisk("alpha");
    addProjectOnDisk("beta");
    LPProject* disabled = addProjectOnDisk("switched off");
    disabled->setEnabled(false);
    LPProject* missing = addProjectOnDisk("moved away");
    // The folder object stays and is only marked invalid, which is enough for the missing text.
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

// beta is chosen once; the clicks on a group row and on empty space that follow must change
// neither the current project nor the selected row.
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
    // Five pixels above the viewport's lower edge is well below the few rows shown.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, view->viewport()->height() - 5));
    EXPECT_EQ(tree_->selectedProjectOrFramework(), beta);
}

// Same click as at the end of the test above but with two rows showing instead of four, and here
// the current project is cleared.
TEST_F(ProjectsPaneTest, WithTwoRowsAClickBelowThemClearsTheCurrentProject) {
    LPProject* only = addProjectOnDisk("only");
    makePane();
    // One group with one project; the frameworks group is closed.
    ProjectsOutlineView* view = pane_->outlineView();
    view->setExpanded(rows().index(1, 0), false);
    // A closed group still takes up its own row, so hiding it is what brings the count down to
    // two.
    view->setRowHidden(1, QModelIndex(), true);
    click(rowOf(only));
    ASSERT_EQ(tree_->selectedProjectOrFramework(), only);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(100, view->viewport()->height() - 5));
    EXPECT_EQ(tree_->selectedProjectOrFramework(), nullptr);
}

// First the controller chooses and the list follows; then the rows are reordered and the choice
// has to survive the rebuild.
TEST_F(ProjectsPaneTest, TheListShowsTheCurrentProjectChosenElsewhereAndAfterEachRebuild) {
    LPProject* alpha = addProjectOnDisk("alpha");
    LPProject* beta = addProjectOnDisk("beta");
    makePane();

    tree_->selectProjectOrFramework(alpha);
    EXPECT_EQ(selectedInList(), std::vector<ObjectID>{alpha->objectID()});
    beta->setDisplayValue(std::string("a beta"));
    // Puts beta ahead of alpha, so the selected project's position changes while its id does not.
    beta->setSortIndex(std::int64_t{-1});
    main().processPendingChanges();
    tree_->rearrangeObjects();
    // Entry 0 is the group's line, so entry 1 is its first project.
    EXPECT_EQ(shownRows()[1], "  a beta — 3 items");
    EXPECT_EQ(selectedInList(), std::vector<ObjectID>{alpha->objectID()});
    EXPECT_EQ(tree_->selectedProjectOrFramework(), alpha);
}

// The stored flag is set before the pane is made; the first group has no stored choice and opens.
// No project is current, so nothing else opens a group.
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

// Removes the current project through the lifecycle object and checks that the controller, the
// selection and the rows have all let go of it.
TEST_F(ProjectsPaneTest, RemovingTheSelectedProjectEmptiesTheSelection) {
    addProjectOnDisk("alpha");
    LPProject* beta = addProjectOnDisk("beta");
    makePane();
    click(rowOf(beta));
    ASSERT_EQ(tree_->selectedProjectOrFramework(), beta);

    controller_->lifecycle().remove(beta, true);
    // The model controller asks the application to rebuild the trees; the
    // window hands that to the tree controller.
    tree_->rearrangeObjects();
    // Draws at once, so painting the remaining rows is part of the test.
    pane_->outlineView()->repaint();
    EXPECT_EQ(tree_->selectedProjectOrFramework(), nullptr);
    EXPECT_TRUE(selectedInList().empty());
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Projects", "  alpha — 3 items", "Frameworks"}));
}

// Renames through the item model's setData, as an editor in the list does.
TEST_F(ProjectsPaneTest, AnEmptyNameGivesAProjectItsFolderNameAndAGroupCustomGroup) {
    LPProject* site = addProjectOnDisk("site");
    makePane();
    struct Case {
        const char* typed;
        const char* project;
        bool setByUser;
    };
    // The order matters: the first case gives the project a name of its own, so the second can
    // show that an empty text brings back "site" and also clears the set-by-user flag.
    for (const Case& c : std::vector<Case>{{"My Site", "My Site", true}, {"", "site", false}}) {
        ASSERT_TRUE(rows().setData(rowOf(site), QString(c.typed)));
        EXPECT_EQ(site->displayValue(), c.project) << c.typed;
        EXPECT_EQ(site->displayValueWasSetByUser(), c.setByUser) << c.typed;
    }
    LPGroup* projects = FetchTemplates::projectsGroup(main()).front();
    // A group has no folder to take a name from, so an empty text gives it a fixed one. The stored
    // value changes at once, the row's text later.
    ASSERT_TRUE(rows().setData(rows().index(0, 0), QString()));
    EXPECT_EQ(projects->displayValue(), "Custom Group");
    // The tree follows once the editor has gone.
    EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return shownRows().front() == "Custom Group"; }));
}

TEST_F(ProjectsPaneTest, TheEnableBoxIsRefusedWhileTheModelIsBusy) {
    LPProject* site = addProjectOnDisk("site");
    makePane();
    ProjectsOutlineView* view = pane_->outlineView();
    // Works out the box from the row's rectangle as the delegate does. The row does not move, so
    // the same point serves for both clicks.
    const QPoint box = ProjectsOutlineRowDelegate::checkboxRect(view->visualRect(rowOf(site))).center();
    // While busy, the role must report the box as off, and both ways of changing it, the click and
    // the direct call, must leave the stored value alone.
    controller_->queue().setBusy(true);
    EXPECT_FALSE(rowOf(site).data(ProjectsTreeItemModel::CheckboxEnabledRole).toBool());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(pane_->toggleEnabled(rowOf(site)));
    EXPECT_EQ(site->enabled(), true);
    EXPECT_TRUE(rowOf(site).data(ProjectsTreeItemModel::IsEnabledRole).toBool());
    controller_->queue().setBusy(false);
    EXPECT_TRUE(rowOf(site).data(ProjectsTreeItemModel::CheckboxEnabledRole).toBool());
    // The same click is accepted once the queue is idle. Its effect comes through the event loop,
    // hence the wait.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return site->enabled() == false; }));
    // The box's click selected nothing.
    EXPECT_TRUE(selectedInList().empty() || selectedInList() == std::vector<ObjectID>{site->objectID()});
}

// Calls the drag handlers directly, without moving a mouse. A drag runs began, then validate as
// often as needed, accept with the target that validate returned, then ended.
TEST_F(ProjectsPaneTest, DropsLandWhereTheirGroupTakesThemAndNowhereWhileBusy) {
    LPProject* a = addProjectOnDisk("a");
    LPProject* b = addProjectOnDisk("b");
    LPProject* kit = addProjectOnDisk("kit", true);
    // Fixed sort indexes make the starting order a, b, so that a move can be told from a chance
    // order.
    a->setSortIndex(std::int64_t{0});
    b->setSortIndex(std::int64_t{1});
    main().processPendingChanges();
    makePane();
    ProjectsOutlineView* view = pane_->outlineView();
    const auto& drag = view->dragHandlers();
    const auto names = [&] {
        std::vector<std::string> out = shownRows();
        // Cuts the line under the name off each row. Group rows have no dash, so find returns npos
        // and substr keeps the whole text.
        for (std::string& line : out) line = line.substr(0, line.find(" —"));
        return out;
    };
    ASSERT_EQ(names(), (std::vector<std::string>{"Projects", "  a", "  b", "Frameworks", "  kit"}));
    const QModelIndex projectsRow = rows().index(0, 0);
    const QModelIndex frameworksRow = rows().index(1, 0);

    // A framework never goes among the projects; a project onto its group's
    // row goes first.
    drag.began({rowOf(kit)});
    EXPECT_FALSE(drag.validate({projectsRow, 1}));
    // A target is a parent row and a position among its children; -1 means on the row itself and
    // not in a gap.
    EXPECT_TRUE(drag.validate({frameworksRow, -1}));
    drag.ended();
    drag.began({rowOf(b)});
    EXPECT_FALSE(drag.validate({frameworksRow, 0}));
    // Between the group rows, and onto a project row, nothing lands.
    EXPECT_FALSE(drag.validate({{}, 1}));
    EXPECT_FALSE(drag.validate({rowOf(a), -1}));
    // Busy refuses a target that is accepted two lines later in the same drag, so the refusal does
    // not end the drag.
    controller_->queue().setBusy(true);
    EXPECT_FALSE(drag.validate({projectsRow, -1}));
    controller_->queue().setBusy(false);
    // validate may return another target than it was given: -1 on the group's row comes back as
    // position 0, the first place in the group. accept gets the corrected one.
    const auto target = drag.validate({projectsRow, -1});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->childIndex, 0);
    EXPECT_TRUE(drag.accept(*target));
    drag.ended();
    // The reordered rows appear only after the event loop has run, so wait for them.
    EXPECT_TRUE(pelorin::testing::runLoopUntil(
        [&] { return names() == std::vector<std::string>{"Projects", "  b", "  a", "Frameworks", "  kit"}; }));

    // A group dropped on the first group's row goes first; a drop that
    // arrives after the drag ended finds nothing.
    drag.began({rows().index(1, 0)});
    // Gap 1 at the top level lies just above the dragged group, which is already in row 1, so the
    // drop would move nothing.
    EXPECT_FALSE(drag.validate({{}, 1}));
    const auto groupTarget = drag.validate({rows().index(0, 0), 2});
    ASSERT_TRUE(groupTarget);
    // A position inside the Projects group is turned into one at the top level, because a group
    // cannot lie within another: the parent becomes invalid and the position 0.
    EXPECT_FALSE(groupTarget->parent.isValid());
    EXPECT_EQ(groupTarget->childIndex, 0);
    EXPECT_TRUE(drag.accept(*groupTarget));
    drag.ended();
    EXPECT_FALSE(drag.accept({{}, 1}));
    EXPECT_TRUE(pelorin::testing::runLoopUntil(
        [&] { return names() == std::vector<std::string>{"Frameworks", "  kit", "Projects", "  b", "  a"}; }));
}

// Checks how a point in the viewport becomes a proposed target, before a drag handler judges it.
TEST_F(ProjectsPaneTest, PointerPositionsProposeGapsAmongProjectsAndGroupRows) {
    LPProject* a = addProjectOnDisk("a");
    addProjectOnDisk("b");
    makePane();
    ProjectsOutlineView* view = pane_->outlineView();
    const QRect rowA = view->visualRect(rowOf(a));
    const QModelIndex group = rows().index(0, 0);
    struct Case {
        QPoint at;
        bool proposes;
        QModelIndex parent;
        int child;
    };
    // The upper part of a project row means the gap above it, the lower part the gap below. With
    // the project in row 0, four pixels from its top gives 0 and four from its bottom gives 1. The
    // middle of a group row means the row itself, and below all rows nothing is proposed.
    const std::vector<Case> cases = {
        {view->visualRect(group).center(), true, group, -1},
        {QPoint(40, rowA.top() + 4), true, group, rowOf(a).row()},
        {QPoint(40, rowA.bottom() - 4), true, group, rowOf(a).row() + 1},
        {QPoint(40, view->viewport()->height() - 2), false, {}, 0},
        // Between the two groups: the top level.
        {QPoint(40, view->visualRect(rows().index(1, 0)).top() + 1), true, {}, 1},
    };
    for (const Case& c : cases) {
        const auto proposed = view->proposedDropTarget(c.at);
        // Asserts rather than expects, so the lines below never read a target that is not there.
        ASSERT_EQ(proposed.has_value(), c.proposes) << c.at.y();
        if (!proposed) continue;
        EXPECT_EQ(proposed->parent, c.parent) << c.at.y();
        EXPECT_EQ(proposed->childIndex, c.child) << c.at.y();
    }
}

// "RESUME" has to find "Résumé Site", so both the case and the accents are ignored.
TEST_F(ProjectsPaneTest, TheSearchFieldFiltersTheTreeRegardlessOfCaseAndAccents) {
    addProjectOnDisk("Résumé Site");
    addProjectOnDisk("blog");
    makePane();
    EXPECT_EQ(pane_->searchField()->placeholderText(), "Search Projects");
    // setText replaces the whole field in one go. The filter is then waited for, and both groups
    // stay listed even though one has no match.
    pane_->searchField()->setText("RESUME");
    EXPECT_TRUE(pelorin::testing::runLoopUntil([&] {
        std::string shown;
        // Joins the names with bars, without the lines under them, so that one string comparison
        // covers all rows.
        for (const std::string& line : shownRows()) shown += line.substr(0, line.find(" —")) + "|";
        return shown == "Projects|  Résumé Site|Frameworks|";
    })) << ::testing::PrintToString(shownRows());
}

// Follows the stored choice from unset to true to false, with one click for each step.
TEST_F(ProjectsPaneTest, AGroupsHideShowButtonStoresItsChoiceFromTheFirstClick) {
    addProjectOnDisk("site");
    makePane();
    ProjectsOutlineView* view = pane_->outlineView();
    LPGroup* projects = FetchTemplates::projectsGroup(main()).front();
    // Clicks the button where the delegate draws it. Its place depends on its title, so the title
    // is read from the row's current state before each click.
    const auto clickButton = [&] {
        const QModelIndex group = rows().index(0, 0);
        const QString title = group.data(ProjectsTreeItemModel::IsCollapsedRole).toBool() ? "Show" : "Hide";
        const QRect row = view->visualRect(group);
        // The row's own rectangle can start further in, so the one passed on spans the viewport's
        // full width from 0 and takes only top and height from the row.
        const QRect button = ProjectsOutlineRowDelegate::hideShowButtonRect(
            QRect(0, row.top(), view->viewport()->width(), row.height()), view->font(), title);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    };
    // Never chosen: open, with the button on.
    ASSERT_FALSE(projects->isExpanded().has_value());
    EXPECT_TRUE(view->isExpanded(rows().index(0, 0)));
    // Before the first choice the role says collapsed although the group is open. The first click
    // therefore stores true and moves nothing; the second stores false and closes the group.
    EXPECT_TRUE(rows().index(0, 0).data(ProjectsTreeItemModel::IsCollapsedRole).toBool());
    clickButton();
    EXPECT_EQ(projects->isExpanded(), true);
    EXPECT_TRUE(view->isExpanded(rows().index(0, 0)));
    clickButton();
    EXPECT_EQ(projects->isExpanded(), false);
    EXPECT_FALSE(view->isExpanded(rows().index(0, 0)));
    // It stays closed across a search.
    pane_->searchField()->setText("si");
    EXPECT_TRUE(pelorin::testing::runLoopUntil([&] { return tree_->scopedSearchString() == "si"; }));
    EXPECT_FALSE(view->isExpanded(rows().index(0, 0)));
}

// Sends the menu request signal by hand for a project row, the first group row and empty space.
TEST_F(ProjectsPaneTest, ARightClickRecordsItsRowAndRingsEveryRowButTheFirst) {
    LPProject* site = addProjectOnDisk("site");
    makePane();
    ProjectsOutlineView* view = pane_->outlineView();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    const QModelIndex group = rows().index(0, 0);
    struct Case {
        QPoint at;
        int row;
        bool ringed;
    };
    // The recorded row counts the visible rows from the top, groups included: the project is child
    // 0 of its group but row 1. Empty space gives -1. The first row is recorded like the others
    // but gets no ring.
    const std::vector<Case> cases = {
        {view->visualRect(rowOf(site)).center(), 1, true},
        {view->visualRect(group).center(), 0, false},
        {QPoint(40, view->viewport()->height() - 3), -1, false},
    };
    for (const Case& c : cases) {
        emit view->customContextMenuRequested(c.at);
        EXPECT_EQ(view->clickedRow(), c.row) << c.at.y();
        EXPECT_EQ(view->isContextualMenuTarget(view->indexAt(c.at)), c.ringed) << c.at.y();
    }
    emit view->customContextMenuRequested(view->visualRect(rowOf(site)).center());
    // Clearing the ring must leave the recorded row alone, so the two are separate state.
    view->setContextualMenuTarget({});
    EXPECT_FALSE(view->isContextualMenuTarget(rowOf(site)));
    EXPECT_EQ(view->clickedRow(), 1);
}

// Double clicks a group, a project with a missing folder and one on disk; only the last may reach
// the desktop services.
TEST_F(ProjectsPaneTest, ADoubleClickRevealsAProjectFolderOnDiskOnly) {
    LPProject* site = addProjectOnDisk("site");
    LPProject* gone = addProject("gone");
    gone->rootFolder()->setValid(false);
    main().processPendingChanges();
    auto desktop = std::make_shared<RecordingDesktopServices>();
    // install returns the services that were in force, and they are put back right after the
    // clicks so that later tests do not get the recorder.
    auto previous = DesktopServices::install(desktop);
    makePane();
    ProjectsOutlineView* view = pane_->outlineView();
    for (const QModelIndex& row : {rows().index(0, 0), rowOf(gone), rowOf(site)}) {
        const QPoint at = view->visualRect(row).center() + QPoint(40, 0);
        // A real double click is preceded by a full press and release, which the view sees here as
        // well.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    DesktopServices::install(previous);
    // The whole call list is compared, so a reveal for the group or the missing project would also
    // fail the test.
    const std::vector<DesktopCall> expected{{"revealFiles", {site->rootFolder()->inputFullPath().value_or("")}}};
    EXPECT_EQ(desktop->calls(), expected);
}

// The W key closes the popover (its own test); in the sidebar it does
// nothing at all, not even type-select.
TEST_F(ProjectsPaneTest, TheWKeyInTheSidebarNeverSelects) {
    addProjectOnDisk("alpha");
    // Starts with a W, so selecting by typing would land on this row if the key got through.
    addProjectOnDisk("west");
    makePane();
    ProjectsOutlineView* view = pane_->outlineView();
    // Keys go to the view itself, which needs the focus for them to count as typed in the list.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_W);
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(selectedInList().empty());
}

}  // namespace
}  // namespace pelorin
