#include "brokers/AgentReadModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelorin {
namespace {

// The status reply follows every change of the status, each field on its
// own, and changing a field back; the same status published again gives the
// same bytes.
TEST(AgentReadModelStatus, TheReplyFollowsEachPublishedStatus) {
    AgentReadModel read;
    EXPECT_FALSE(read.statusReply());

    AgentStatus base;
    base.projectCount = 2;
    base.logCursor = 7;
    std::vector<AgentStatus> sequence{base};
    auto changed = [&](auto change) {
        AgentStatus s = sequence.back();
        change(s);
        sequence.push_back(s);
    };
    changed([](AgentStatus& s) { s.isIndexing = true; });
    changed([](AgentStatus& s) { s.isIndexing = false; });
    changed([](AgentStatus& s) { s.isCompiling = true; });
    changed([](AgentStatus& s) { s.isFileWatchingPaused = true; });
    changed([](AgentStatus& s) { s.activeBuild = AgentActiveBuild{"A", "/site", "site", 10, 0}; });
    changed([](AgentStatus& s) { s.activeBuild->itemsCompleted = 3; });
    changed([](AgentStatus& s) { s.activeBuild.reset(); });
    changed([](AgentStatus& s) { s.projectCount = 3; });
    changed([](AgentStatus& s) { s.frameworkCount = 1; });
    changed([](AgentStatus& s) { s.logCursor = 8; });
    changed([](AgentStatus&) {});

    for (std::size_t i = 0; i < sequence.size(); ++i) {
        SCOPED_TRACE(i);
        read.publishStatus(sequence[i]);
        std::optional<AgentReply> reply = read.statusReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, AgentReply::success(sequence[i]));
    }

    read.detach();
    EXPECT_FALSE(read.statusReply());
}

}  // namespace
}  // namespace pelorin
