#include "agent/answers/AgentReadModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>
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

// The listings' lock is held while the model's generation is asked for (by
// listing lookups and publications too); here that question does not come
// back until the test lets it. The status is still published and answered
// meanwhile.
TEST(AgentReadModelStatus, IsAnsweredWhileAListingLookupHoldsItsLock) {
    AgentReadModel read;
    AgentStatus first;
    first.projectCount = 1;
    read.publishStatus(first);

    std::promise<void> asked;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool once = true;
    read.setGeneration([&asked, released, &once]() -> std::uint64_t {
        if (std::exchange(once, false)) {
            asked.set_value();
            released.wait();
        }
        return 1;
    });
    std::thread lookup([&read] { (void)read.generation(); });
    asked.get_future().wait();

    auto answered = std::async(std::launch::async, [&read] {
        AgentStatus second;
        second.projectCount = 2;
        read.publishStatus(second);
        return read.statusReply();
    });
    const bool inTime = answered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.set_value();
    lookup.join();
    ASSERT_TRUE(inTime) << "the status waited on the listing lookup";
    std::optional<AgentReply> reply = answered.get();
    ASSERT_TRUE(reply);
    AgentStatus second;
    second.projectCount = 2;
    EXPECT_EQ(*reply, AgentReply::success(second));
}

}  // namespace
}  // namespace pelorin
