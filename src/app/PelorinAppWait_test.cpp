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

// A cursor the last run gave out, asked for after a restart: the report
// covers what this run logged, its error among it, and says that entries
// were lost, instead of answering that nothing went wrong.
TEST_F(PelorinAppWaitTest, ACursorOfTheLastRunStillReportsWhatThisRunLogged) {
    startWithSite();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}).exitCode, 0);
    const std::string main = (site_ / "scss/main.scss").string();
    std::uint64_t cursor = 0;
    for (int i = 0; i < 8; ++i) {
        CommandResult r = cli({"process", "--exactly", main});
        ASSERT_NE(r.exitCode, 3) << r.out << r.err;
        cursor = r.reply()["result"]["cursorAfter"].get<std::uint64_t>();
    }
    ASSERT_GE(cursor, 8u);
    stop(SIGTERM);

    const fs::path broken = site_ / "scss/broken.scss";
    std::ofstream(broken) << "body { color: $nowhere; }\n";
    startWithSite();
    ASSERT_EQ(cli({"wait", "--timeout", "60"}).exitCode, 0);
    ASSERT_EQ(cli({"process", "--exactly", "--no-wait", broken.string()}).exitCode, 0);
    CommandResult waited = cli({"wait", "--timeout", "60", "--since", std::to_string(cursor)});
    EXPECT_EQ(waited.exitCode, 1) << waited.out << waited.err;
    const json report = waited.reply()["result"];
    EXPECT_GE(report.value("errorCount", 0), 1) << waited.out;
    EXPECT_EQ(report.value("logTruncated", false), true) << waited.out;
    bool named = false;
    for (const json& problem : report.value("problems", json::array()))
        if (problem.value("inputPath", "") == broken.string()) named = true;
    EXPECT_TRUE(named) << waited.out;
}

}  // namespace
}  // namespace pelorin
