/*
 * Checks the order, filtering, identities and lookups of the projects tree against real stored
 * objects. Each test fills a fresh in-memory context through the fixture's helpers, passes the
 * groups to rebuild() and inspects the resulting nodes. The groups handed to rebuild() decide what
 * is shown, so inserting an object is not enough by itself.
 */
#include "ui/projects/ProjectsTreeModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Entities.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {
namespace {

// Groups and projects in an in-memory context of the project model.
class ProjectsTreeModelTest : public ::testing::Test {
protected:
    LPGroup* group(const std::string& name, std::optional<std::int64_t> sortIndex) {
        auto* g = context_->insert<LPGroup>();
        g->setDisplayValue(name);
        g->setSortIndex(sortIndex);
        return g;
    }
    // The uuid defaults to the name, so a project named "shown" has the identity "uuid:shown".
    // Passing an empty string stores an empty uuid, which is different from leaving the argument
    // out.
    LPProject* project(LPGroup* g, const std::optional<std::string>& name,
                       std::optional<std::int64_t> sortIndex = {},
                       const std::optional<std::string>& uuid = std::nullopt) {
        auto* p = context_->insert<LPProject>();
        p->setDisplayValue(name);
        p->setSortIndex(sortIndex);
        p->setUuid(uuid ? uuid : name);
        p->setParentGroup(g);
        return p;
    }
    static std::vector<std::string> names(const ProjectsTreeNode& node) {
        std::vector<std::string> out;
        for (const ProjectsTreeNode& child : node.children) out.push_back(child.displayName);
        return out;
    }

    // Owns the inserted objects. The test framework makes a new fixture for each test, so nothing
    // carries over between them.
    std::unique_ptr<ObjectContext> context_ = ObjectContext::makeInMemory(projectObjectModel());
};

TEST_F(ProjectsTreeModelTest, GroupsAndProjectsComeInSortIndexOrderWithAbsentCountingAsZero) {
    LPGroup* one = group("one", 1);
    LPGroup* absent = group("absent", std::nullopt);
    LPGroup* zero = group("zero", 0);
    project(one, "late", 5);
    // Has no sort index and counts as 0, which puts it between -1 and 5.
    project(one, "unsorted");
    project(one, "early", -1);
    ProjectsTreeModel model;
    // The groups are passed out of order on purpose. "absent" and "zero" tie at 0 and are expected
    // in the order given, with "one" after them.
    model.rebuild({one, absent, zero});

    ASSERT_EQ(model.rootNodes().size(), 3u);
    EXPECT_EQ(model.rootNodes()[0].displayName, "absent");
    EXPECT_EQ(model.rootNodes()[1].displayName, "zero");
    EXPECT_EQ(model.rootNodes()[2].displayName, "one");
    EXPECT_EQ(names(model.rootNodes()[2]), (std::vector<std::string>{"early", "unsorted", "late"}));
    EXPECT_TRUE(model.rootNodes()[0].isGroup);
    EXPECT_FALSE(model.rootNodes()[2].children[0].isGroup);
}

TEST_F(ProjectsTreeModelTest, SearchKeepsNamesContainingTheTextRegardlessOfCaseAndAccents) {
    LPGroup* projects = group("Projects", 0);
    LPGroup* others = group("Others", 1);
    project(projects, "École Site");
    project(projects, "blog");
    // Has a uuid but no name: it appears with empty text when there is no search, and each
    // non-empty search here hides it.
    project(projects, std::nullopt, {}, "nameless");
    project(others, "SCHOOL");

    struct Case {
        std::optional<std::string> search;
        std::vector<std::string> first;
        std::vector<std::string> second;
        bool empty;
    };
    // Empty search text must behave like none. The text "o" matches "École Site", "blog" and
    // "SCHOOL", so three projects are visible across the two groups.
    const Case cases[] = {
        {std::nullopt, {"École Site", "blog", ""}, {"SCHOOL"}, false},
        {std::string(), {"École Site", "blog", ""}, {"SCHOOL"}, false},
        {std::string("ecole"), {"École Site"}, {}, false},
        {std::string("SITE"), {"École Site"}, {}, false},
        {std::string("o"), {"École Site", "blog"}, {"SCHOOL"}, false},
        {std::string("nothing like it"), {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search.value_or("(none)"));
        ProjectsTreeModel model(c.search);
        model.rebuild({projects, others});
        // Every group stays, also when the search empties it.
        ASSERT_EQ(model.rootNodes().size(), 2u);
        EXPECT_EQ(names(model.rootNodes()[0]), c.first);
        EXPECT_EQ(names(model.rootNodes()[1]), c.second);
        EXPECT_EQ(model.isEmpty(), c.empty);
        EXPECT_EQ(model.visibleProjects().size(), c.first.size() + c.second.size());
    }
}

TEST_F(ProjectsTreeModelTest, NodesAreFoundByIdentityAndHiddenProjectsHaveNone) {
    LPGroup* g = group("Projects", 0);
    LPProject* shown = project(g, "shown");
    LPProject* hidden = project(g, "other");
    LPProject* noUuid = project(g, "no uuid", {}, std::string());
    // The text "o" occurs in "shown", "other" and "no uuid", so at first nothing is hidden.
    ProjectsTreeModel model(std::string("o"));
    model.rebuild({g});

    EXPECT_EQ(ProjectsTreeNode::identityOf(*shown), "uuid:shown");
    // An empty uuid must not become the identity "uuid:", which all such projects would share; the
    // object identifier takes its place.
    EXPECT_EQ(ProjectsTreeNode::identityOf(*noUuid), "object:" + std::to_string(noUuid->objectID()));
    EXPECT_EQ(ProjectsTreeNode::identityOf(*g), "group:" + std::to_string(g->objectID()));
    ASSERT_NE(model.node(*shown), nullptr);
    EXPECT_EQ(model.node(*shown)->itemID, shown->objectID());
    ASSERT_NE(model.node(*noUuid), nullptr);
    EXPECT_EQ(model.node(*noUuid)->displayName, "no uuid");
    // Compares addresses: the map has to lead to the very node in the tree, not to a copy.
    EXPECT_EQ(model.node("group:" + std::to_string(g->objectID())), &model.rootNodes()[0]);
    EXPECT_EQ(model.groupNode(*shown), &model.rootNodes()[0]);

    // "sh" occurs in "shown" alone. The rebuild is needed for the new text to take effect, and the
    // nodes looked up above are gone after it.
    model.setScopedSearchString(std::string("sh"));
    model.rebuild({g});
    EXPECT_EQ(model.node(*hidden), nullptr);
    EXPECT_EQ(model.groupNode(*hidden), nullptr);
    EXPECT_EQ(model.visibleProjects(), std::vector<ObjectID>{shown->objectID()});
}

TEST_F(ProjectsTreeModelTest, NodesKeepTheirIdentityAcrossRebuildsAndAGroupNeverSharesAProjects) {
    LPGroup* g = group("Projects", 0);
    project(g, "site");
    ProjectsTreeModel model;
    model.rebuild({g});
    // Copied by value, because the next rebuild destroys the node it came from.
    const ProjectsTreeNode before = model.rootNodes()[0].children[0];
    model.rebuild({g});
    EXPECT_EQ(before.identity, model.rootNodes()[0].children[0].identity);
    EXPECT_NE(model.rootNodes()[0].identity, before.identity);
}

TEST_F(ProjectsTreeModelTest, TwoProjectsWithOneUuidLeaveTheLaterNodeFound) {
    LPGroup* g = group("Projects", 0);
    // The sort indexes 0 and 1 fix which node comes later. Both have the identity "uuid:same", so
    // the second entry overwrites the first in the map.
    project(g, "first", 0, std::string("same"));
    LPProject* second = project(g, "second", 1, std::string("same"));
    ProjectsTreeModel model;
    model.rebuild({g});
    ASSERT_NE(model.node(*second), nullptr);
    EXPECT_EQ(model.node(*second)->displayName, "second");
}

}  // namespace
}  // namespace pelorin
