/*
 * Checks the queue policy with a table of queues, each paired with the expected decision and the
 * exact requests left over. A separate test covers paths that differ in their Unicode form but not
 * in their text. Everything runs on plain values, without a controller or a real queue.
 */
#include "model/IndexQueuePolicy.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using A = ModelQueueAction;
using R = IndexQueuePolicy::Request;
using D = IndexQueuePolicy::Decision;

// The defaults keep the table short: no paths and no notification name unless a case needs them.
R req(A action, std::vector<std::string> paths = {}, std::optional<std::string> note = std::nullopt) {
    return R{action, std::move(paths), std::move(note)};
}

// One row of the table. The remaining requests are compared in order, so a row also fixes the
// order in which the rest stays queued.
struct Case {
    const char* name;
    std::vector<R> input;
    D decision;
    std::vector<R> remaining;
};

// Several rows hold requests that match more than one rule, which pins the precedence. A full
// refresh queued before an addition, for example, still yields the addition first and leaves the
// refresh behind.
TEST(IndexQueuePolicy, DecidesByTheFirstRuleThatHolds) {
    const std::vector<Case> cases = {
        {"empty queue", {}, D::nothing(), {}},
        {"refreshes merged, duplicates once",
         {req(A::refreshProjects, {"/a"}), req(A::refreshProjects, {"/b"}), req(A::refreshProjects, {"/a"})},
         D::refreshProjects({"/a", "/b"}),
         {}},
        {"letter case matters",
         {req(A::refreshProjects, {"/A"}), req(A::refreshProjects, {"/a"})},
         D::refreshProjects({"/A", "/a"}),
         {}},
        {"rewrite first, absorbing other rewrites",
         {req(A::refreshProjects, {"/a"}), req(A::rewriteSettingsFiles), req(A::addProjects, {"/p"}),
          req(A::rewriteSettingsFiles)},
         D::rewriteSettingsFiles(),
         {req(A::refreshProjects, {"/a"}), req(A::addProjects, {"/p"})}},
        {"additions with a notification one at a time",
         {req(A::addProjects, {"/p"}, "N"), req(A::addProjects, {"/q"}), req(A::addProjects, {"/r"}, "M")},
         D::addProjects({"/p"}, "N"),
         {req(A::addProjects, {"/q"}), req(A::addProjects, {"/r"}, "M")}},
        {"the next notified addition",
         {req(A::addProjects, {"/q"}), req(A::addProjects, {"/r"}, "M")},
         D::addProjects({"/r"}, "M"),
         {req(A::addProjects, {"/q"})}},
        {"plain additions last", {req(A::addProjects, {"/q"})}, D::addProjects({"/q"}, std::nullopt), {}},
        {"a notified addition keeps its paths as they are",
         {req(A::addProjects, {"/p", "/p"}, "N"), req(A::addProjects, {"/p"})},
         D::addProjects({"/p", "/p"}, "N"),
         {req(A::addProjects, {"/p"})}},
        {"frameworks drop pending refreshes",
         {req(A::addFrameworks, {"/f"}), req(A::refreshProjects, {"/a"}), req(A::refreshEverything),
          req(A::addProjects)},
         D::addFrameworks({"/f"}),
         {req(A::addProjects)}},
        {"everything drops single refreshes",
         {req(A::refreshEverything), req(A::refreshProjects, {"/a"}), req(A::refreshProjects, {"/b"})},
         D::refreshEverything(),
         {}},
        {"additions before everything",
         {req(A::refreshEverything), req(A::addProjects, {"/p"})},
         D::addProjects({"/p"}, std::nullopt),
         {req(A::refreshEverything)}},
        {"notified addition without paths",
         {req(A::addProjects, {}, "N")},
         D::addProjects({}, "N"),
         {}},
        {"requests without paths stay",
         {req(A::addProjects), req(A::refreshProjects)},
         D::nothing(),
         {req(A::addProjects), req(A::refreshProjects)}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        IndexQueuePolicy::Outcome out = IndexQueuePolicy::next(c.input);
        EXPECT_EQ(out.decision, c.decision);
        // Catches requests that are lost or kept wrongly even when the decision itself is right,
        // such as refreshes surviving an added framework.
        EXPECT_EQ(out.remaining, c.remaining);
    }
}

TEST(IndexQueuePolicy, CanonicallyEquivalentPathsMergeOnce) {
    // "é" precomposed and as "e" + combining acute accent.
    std::vector<R> input = {req(A::refreshProjects, {"/caf\xC3\xA9"}), req(A::refreshProjects, {"/cafe\xCC\x81"})};
    // The two spellings differ as bytes but share one normalised key. The result keeps the
    // precomposed one because it came first in the queue.
    EXPECT_EQ(IndexQueuePolicy::coalescedPaths(input, A::refreshProjects), std::vector<std::string>{"/caf\xC3\xA9"});
}

}  // namespace
}  // namespace pelorin
