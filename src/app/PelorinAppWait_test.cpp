// Black-box test of waiting for quiet through the real client: the time-out
// bounds the whole wait, however long the settle pause asked for.
#include "app/testing/PelorinAppFixture.h"

namespace pelorin {
namespace {

class PelorinAppWaitTest : public PelorinAppTest {};

TEST_F(PelorinAppWaitTest, ASettleLongerThanTheTimeOutEndsTheWaitAtTheTimeOut) {
    startWithSite();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}).exitCode, 0);
    for (const char* settle : {"600000", "100000000000"}) {
        const auto started = std::chrono::steady_clock::now();
        CommandResult r = cli({"wait", "--timeout", "2", "--settle", settle});
        const auto took = std::chrono::steady_clock::now() - started;
        // 4: the wait ran out; the reply says so.
        EXPECT_EQ(r.exitCode, 4) << settle << ": " << r.out << r.err;
        json reply = r.reply();
        EXPECT_TRUE(reply.is_object() && reply.contains("result") && reply["result"].value("timedOut", false))
            << r.out;
        EXPECT_LT(took, std::chrono::seconds(30)) << settle;
    }
}

}  // namespace
}  // namespace pelorin
