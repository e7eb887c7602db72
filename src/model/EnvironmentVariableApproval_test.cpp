// Which of a project's environment variables reach its tools: those approved
// here for this project, as they stand, and a NODE_ENV naming the build
// environment.
#include "model/EnvironmentVariableApproval.h"

#include <gtest/gtest.h>

#include "model/SyncerTestFixture.h"

namespace pelorin::testing {
namespace {

using Entries = std::vector<std::string>;

class EnvironmentVariableApprovalTest : public SyncerTest {};

// Runs each case on a project of its own, with at most one approval in the map, and checks what is
// passed on together with whether approval is still awaited.
TEST_F(EnvironmentVariableApprovalTest, OnlyTheListApprovedForThisProjectIsPassed) {
    const Entries stranger{"NODE_OPTIONS:::--import=./x.mjs", "NODE_ENV:::production"};
    struct Case {
        const char* label;
        Entries entries;
        std::string approvedFor;  // project whose approval is held, if any
        Entries approvedList;
        Entries expected;
    };
    // In the row with another build environment, the approved list and the project's list differ
    // just in NODE_ENV. Those entries stay out of the hash, so the approval still matches and the
    // project's own "production" is passed.
    const Case cases[] = {
        {"no variables", {}, "", {}, {}},
        {"only the build environment", {"NODE_ENV:::development"}, "", {}, {"NODE_ENV:::development"}},
        {"not approved", stranger, "", {}, {"NODE_ENV:::production"}},
        {"approved", stranger, "site-uuid", stranger, stranger},
        {"approved in another clone", stranger, "clone-uuid", stranger, {"NODE_ENV:::production"}},
        {"approved with another build environment", stranger, "site-uuid",
         {"NODE_OPTIONS:::--import=./x.mjs", "NODE_ENV:::development"}, stranger},
        {"one variable changed since", {"NODE_OPTIONS:::--import=./y.mjs"}, "site-uuid", stranger, {}},
        {"one variable added since", {"PATH:::/tmp", "NODE_OPTIONS:::--import=./x.mjs"}, "site-uuid", stranger, {}},
        {"the same text split otherwise", {"A:::1\nB:::2"}, "site-uuid", {"A:::1", "B:::2"}, {}},
        {"another spelling of the build environment", {"NODE_ENV:::Production"}, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LPProject* project = makeProject();
        // Every case uses this identifier, so an approval for "clone-uuid" lies under a key that
        // is not looked up.
        project->setUuid(std::string("site-uuid"));
        project->settings()->setEnvironmentVariableEntries(c.entries);
        HookApprovals::Map approved;
        // An empty approvedFor leaves the map empty, which is not the same as holding an approval
        // with an empty hash.
        if (!c.approvedFor.empty())
            approved[EnvironmentVariableApproval::approvalKey(c.approvedFor)] =
                EnvironmentVariableApproval::approvalHash(c.approvedList);
        EXPECT_EQ(EnvironmentVariableApproval::entriesInEffect(*project, approved), c.expected);
        // Awaiting approval means that at least one entry is held back, and otherwise the list
        // passes unchanged. The two lists therefore differ exactly when approval is awaited.
        EXPECT_EQ(EnvironmentVariableApproval::awaitsApproval(*project, approved), c.expected != c.entries);
    }
}

}  // namespace
}  // namespace pelorin::testing
