#include "pipeline/MarkdownEngine.h"
#include "pipeline/TaskGroupExecution.h"
#include "platform/testing/PinnedProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelorin {
namespace {

// A build pinned to a few processors of a larger machine plans for those it
// may use: its scheduler's budget and the Markdown services it starts.
TEST(UsableProcessorSizing, FollowsTheAffinityMask) {
    testing::PinnedProcessors pinned(7);
    if (pinned.countBefore() <= pinned.count()) GTEST_SKIP() << "no more processors than the pinned ones";
    EXPECT_EQ(TaskGroupExecution::schedulerBudget(0), 2 * std::max(pinned.count(), 6));
    EXPECT_EQ(MarkdownEngine::defaultCompileServiceCount(), std::clamp(pinned.count(), 1, 8));
    // A count given outright is used as it is.
    EXPECT_EQ(TaskGroupExecution::schedulerBudget(10), 20);
}

}  // namespace
}  // namespace pelorin
