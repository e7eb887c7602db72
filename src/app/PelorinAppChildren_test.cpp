// Black-box test of what the real application keeps from the programs it
// starts: its listening sockets are close-on-exec, so that no program it
// starts, by whatever means, holds its ports or its agent socket.
#include "app/testing/PelorinAppFixture.h"
#include "app/testing/RunningProcesses.h"

namespace pelorin {
namespace {

class PelorinAppChildrenTest : public PelorinAppTest {};

TEST_F(PelorinAppChildrenTest, TheListeningSocketsAreCloseOnExec) {
    startWithSite();
    // The preview's, the refresh server's and the agent socket at least.
    std::map<int, bool> listening;
    testing::eventually([&] { return (listening = testing::listeningDescriptors(app_->pid())).size() >= 3; },
                        testing::eventuallyDeadline, std::chrono::milliseconds(100));
    EXPECT_GE(listening.size(), 3u);
    for (const auto& [fd, closeOnExec] : listening) EXPECT_TRUE(closeOnExec) << "descriptor " << fd;
}

}  // namespace
}  // namespace pelorin
