/*
 * Checks the drag rules in three steps: the reordering on letters, the outcome table on stored
 * objects, and the renumbering that ProjectsReordering does with a live controller. The fixture
 * supplies four groups, one of them inserted without setting a type, and helpers that write the
 * order of groups or projects as one string. The groups' starting order matters, because the
 * indexes in the group test are counted in it.
 */
#include "ui/projects/ProjectsDropPlanner.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/ControllerTestFixture.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectGroups.h"
#include "ui/projects/ProjectsReordering.h"

namespace pelorin {
namespace {

// Letters stand for objects; the order is read back as letters.
struct Reorder {
    std::string current;
    std::string moving;
    int index;
    std::string expected;
};

TEST(ProjectsDropPlannerTest, ReorderedPutsTheBlockIntoTheGapPointedAt) {
    // "ABC" with A moved to 2: one moved entry lies before the gap, so the block goes to 2 - 1 = 1
    // in "BC", giving "BAC". Index 9 gives 8, cut to 2, the end; -4 is raised to 0. Moving "CA" to
    // 3 puts in "AC", the order of `current`, and D, not in the list, follows the entries that
    // are.
    const std::vector<Reorder> cases = {
        {"ABC", "A", 2, "BAC"},   {"ABC", "C", 0, "CAB"},  {"ABC", "A", 3, "BCA"},
        {"ABC", "A", 9, "BCA"},   {"ABC", "AC", 1, "ACB"}, {"ABC", "CA", 3, "BAC"},
        {"ABC", "B", 1, "ABC"},   {"ABC", "B", 2, "ABC"},  {"ABC", "A", -4, "ABC"},
        {"ABC", "D", 1, "ADBC"},  {"ABC", "DA", 0, "ADBC"}, {"", "D", 5, "D"},
        {"ABC", "", 1, "ABC"},
    };
    // reordered compares pointers, so each letter needs one lasting address; a std::map keeps its
    // elements in place as others are added.
    std::map<char, std::string> objects;
    for (char c : std::string("ABCD")) objects[c] = std::string(1, c);
    const auto pointers = [&](const std::string& letters) {
        std::vector<std::string*> list;
        for (char c : letters) list.push_back(&objects[c]);
        return list;
    };
    for (const Reorder& c : cases) {
        std::string got;
        for (const std::string* o : ProjectsDropPlanner::reordered(pointers(c.current), pointers(c.moving), c.index))
            got += *o;
        EXPECT_EQ(got, c.expected) << c.current << " moving " << c.moving << " to " << c.index;
    }
}

// The rules over real stored groups, projects and frameworks.
class ProjectsDropTest : public pelorin::testing::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        start();
        ASSERT_NE(controller_->contexts().mainContext(), nullptr);
        // front() needs the store to hold the Projects and Frameworks groups once start() has run.
        projects_ = FetchTemplates::projectsGroup(main()).front();
        frameworks_ = FetchTemplates::frameworksGroup(main()).front();
        clients_ = controller_->groups().addCustomProjectsGroup();
        clients_->setDisplayValue(std::string("Clients"));
        untyped_ = main().insert<LPGroup>();
        untyped_->setDisplayValue(std::string("Untyped"));
        // 9 sorts this group behind the other three and makes a later renumbering visible.
        untyped_->setSortIndex(std::int64_t{9});
        main().processPendingChanges();
    }

    std::string groupOrder() {
        std::vector<LPGroup*> groups = ModelLookups::groups("FetchAllGroups", &main());
        // Groups with equal indexes keep the order of the fetch; an unset index counts as 0.
        std::stable_sort(groups.begin(), groups.end(), [](const LPGroup* a, const LPGroup* b) {
            return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
        });
        std::string names;
        for (const LPGroup* g : groups) names += (names.empty() ? "" : ",") + g->displayValue().value_or("");
        return names;
    }
    static std::string order(LPGroup* group) {
        std::vector<LPProject*> list(group->children().begin(), group->children().end());
        std::stable_sort(list.begin(), list.end(), [](const LPProject* a, const LPProject* b) {
            return a->sortIndex().value_or(0) < b->sortIndex().value_or(0);
        });
        std::string names;
        // An unset index prints as -1, so it cannot be mistaken for a real 0, though the sort
        // treats it as 0.
        for (const LPProject* p : list)
            names += (names.empty() ? "" : ",") + p->displayValue().value_or("") + "=" +
                     std::to_string(p->sortIndex().value_or(-1));
        return names;
    }
    // Projects a, b, c in the Projects group numbered 0, 1, 2.
    void numberProjects(const std::vector<LPProject*>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) list[i]->setSortIndex(static_cast<std::int64_t>(i));
    }

    LPGroup* projects_ = nullptr;
    LPGroup* frameworks_ = nullptr;
    LPGroup* clients_ = nullptr;
    LPGroup* untyped_ = nullptr;
};

TEST_F(ProjectsDropTest, OutcomeFollowsWhatEachGroupTakes) {
    LPProject* site = addProject("site");
    // true makes it a framework, which the last three rows of the table rely on.
    LPProject* kit = addProject("kit", true);
    using O = ProjectsDropOutcome;
    struct Case {
        const char* name;
        const ManagedObject* dragged;
        const LPGroup* over;
        int child;
        int parent;
        bool busy;
        O expected;
    };
    // "busy group" differs from the row after it only in the flag, so it shows that the busy check
    // comes before the group branch. "group into a group" passes child 2 and parent 1 and expects
    // 1. outcome sets no upper bound, so the child position 3 comes back as it is.
    const std::vector<Case> cases = {
        {"nothing dragged", nullptr, projects_, 0, 0, false, O::refuse()},
        {"busy", site, projects_, 0, 0, true, O::refuse()},
        {"busy group", clients_, projects_, -1, 0, true, O::refuse()},
        {"group onto a group row", clients_, projects_, -1, 0, false, O::moveGroup(0)},
        {"group into a group", clients_, frameworks_, 2, 1, false, O::moveGroup(1)},
        {"group off the group rows", clients_, nullptr, 1, -1, false, O::refuse()},
        {"project onto the Projects row", site, projects_, -1, 0, false, O::moveProjects(projects_, 0)},
        {"project between projects", site, projects_, 3, 0, false, O::moveProjects(projects_, 3)},
        {"project into a user group", site, clients_, 1, 2, false, O::moveProjects(clients_, 1)},
        {"project into Frameworks", site, frameworks_, 0, 1, false, O::refuse()},
        {"project into an untyped group", site, untyped_, 0, 3, false, O::refuse()},
        {"project onto a project row", site, nullptr, -1, -1, false, O::refuse()},
        {"framework into Frameworks", kit, frameworks_, -1, 1, false, O::moveProjects(frameworks_, 0)},
        {"framework into Projects", kit, projects_, 0, 0, false, O::refuse()},
        {"framework into a user group", kit, clients_, 0, 2, false, O::refuse()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectsDropPlanner::outcome(c.dragged, c.over, c.child, c.parent, c.busy), c.expected) << c.name;
}

TEST_F(ProjectsDropTest, GroupsLandBeforeTheGroupDroppedOn) {
    // Fixes the starting positions that the indexes below refer to.
    ASSERT_EQ(groupOrder(), "Projects,Clients,Frameworks,Untyped");
    // Clients is at 1; dropped on Projects' row it goes first.
    ProjectsReordering::reorderGroups({clients_}, 0, *controller_);
    EXPECT_EQ(groupOrder(), "Clients,Projects,Frameworks,Untyped");
    // Dropped on the row right below it, or on itself: unchanged.
    ProjectsReordering::reorderGroups({projects_}, 2, *controller_);
    // Projects is at 1; by the rule of reordered, gap 2 less the one moved entry before it is 1
    // again.
    EXPECT_EQ(groupOrder(), "Clients,Projects,Frameworks,Untyped");
    ProjectsReordering::reorderGroups({projects_}, 1, *controller_);
    EXPECT_EQ(groupOrder(), "Clients,Projects,Frameworks,Untyped");
    // It was given 9; the moves have renumbered the groups from 0, and it is the fourth.
    EXPECT_EQ(untyped_->sortIndex(), 3);
}

TEST_F(ProjectsDropTest, ProjectsAreRenumberedInTheirNewGroupAndLeaveAGapBehind) {
    LPProject* a = addProject("a");
    LPProject* b = addProject("b");
    LPProject* c = addProject("c");
    numberProjects({a, b, c});
    ProjectsReordering::reorder({a}, projects_, 2, *controller_);
    EXPECT_EQ(order(projects_), "b=0,a=1,c=2");
    // c is handed over first, yet b lands first: the block keeps the group's order.
    ProjectsReordering::reorder({c, b}, projects_, 0, *controller_);
    EXPECT_EQ(order(projects_), "b=0,c=1,a=2");

    LPProject* d = addProject("d");
    d->setParentGroup(clients_);
    d->setSortIndex(std::int64_t{0});
    LPProject* e = addProject("e");
    e->setParentGroup(clients_);
    e->setSortIndex(std::int64_t{1});
    // c dropped on the Clients row: first there, the others renumbered.
    ProjectsReordering::reorder({c}, clients_, 0, *controller_);
    EXPECT_EQ(order(clients_), "c=0,d=1,e=2");
    // The group left behind is not renumbered, so 1 stays free; the order needs only rising
    // numbers.
    EXPECT_EQ(order(projects_), "b=0,a=2");
    EXPECT_EQ(c->parentGroup(), clients_);
}

}  // namespace
}  // namespace pelorin
