// The refresh service over real sockets: commands reach every page, pages
// relay their browser-sync messages to each other, and the dispatcher's
// heartbeat arrives.
#include "preview/BrowserRefreshServer.h"
#include "preview/ManualScheduler.h"
#include "preview/RefreshDispatch.h"
#include "preview/WebSocketTestClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::WebSocketTestClient;

// Gives each test its own running server on the loopback address. The pages a test connects are
// its local variables, so they are destroyed before this fixture's server is.
class BrowserRefreshServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.updateOriginPolicy(WebSocketServer::OriginPolicy::make(5757, {}, {}));
        // Port 0 lets the system pick a free port, so tests do not collide with a running service;
        // connect() asks the server which one it got.
        server.start(0, std::nullopt, "127.0.0.1");
    }

    // Opens the connections one after another and completes each upgrade before the next starts,
    // so the index in the result follows the order of connecting. A refused upgrade prints the
    // response head.
    std::vector<std::unique_ptr<WebSocketTestClient>> connect(int count) {
        std::vector<std::unique_ptr<WebSocketTestClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<WebSocketTestClient>(*server.port()));
            EXPECT_TRUE(clients.back()->upgrade()) << clients.back()->head();
        }
        return clients;
    }

    BrowserRefreshServer server;
};

TEST_F(BrowserRefreshServerTest, CommandsReachEveryConnectedPage) {
    auto pages = connect(100);
    EXPECT_EQ(server.clientCount(), 100u);
    server.pushBrowserCommandToAllClients(BrowserCommand(BrowserRefreshType::injectWithAnimation));
    server.pushBrowserCommandToAllClients(
        BrowserCommand(BrowserRefreshType::resetToRoot, std::string("a/b")));
    // Both commands were pushed before anything is read, so this also checks that each page gets
    // them in the order of the calls. The first is read as an event to see its opcode, the second
    // only as text.
    for (auto& page : pages) {
        auto event = page->next();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->opcode, WebSocketFrameCodec::binary);
        EXPECT_EQ(event->payload, R"({"c":"ia"})");
        EXPECT_EQ(page->nextMessage(), R"({"c":"rtr","rtrppa":"a\/b"})");
    }
}

TEST_F(BrowserRefreshServerTest, ACommandThatCannotBeSerialisedIsReportedAndDropped) {
    auto pages = connect(1);
    ::testing::internal::CaptureStdout();
    // The push runs on the test's own thread, so its report is already written when the capture is
    // read.
    server.pushBrowserCommandToAllClients(
        BrowserCommand(BrowserRefreshType::resetToRoot, std::string("\xff")));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("could not be serialized to JSON"),
              std::string::npos);
    // The heartbeat must be the first message the page gets. That shows both that the failed
    // command sent nothing and that the server still works after it.
    server.pushBrowserCommandToAllClients(BrowserCommand::heartbeat());
    EXPECT_EQ(pages[0]->nextMessage(), R"({"c":"pnhb"})");
}

TEST_F(BrowserRefreshServerTest, BrowserSyncMessagesGoToEveryOtherPageUnchanged) {
    auto pages = connect(3);
    // The spaces after the commas matter: a relay that parsed the message and wrote it out
    // compactly would fail the comparison.
    const std::string sync = R"({"c":"BS", "t":"scroll", "y":120})";
    // Sent as a text frame but expected as a binary one, since relayed messages go out like
    // commands.
    pages[1]->sendFrame(WebSocketFrameCodec::text, sync);
    for (int i : {0, 2}) {
        auto event = pages[i]->next();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->opcode, WebSocketFrameCodec::binary);
        EXPECT_EQ(event->payload, sync);
    }
    // Page 1 is the sender, so silence here shows that it is left out of its own relay.
    EXPECT_TRUE(pages[1]->quietFor(200ms));

    // With the other three pages destroyed, a message from the remaining one has nobody to go to
    // and must not come back to it.
    auto alone = connect(1);
    pages.clear();
    ASSERT_TRUE(alone[0]->connected());
    alone[0]->sendFrame(WebSocketFrameCodec::binary, sync);
    EXPECT_TRUE(alone[0]->quietFor(300ms));
}

TEST_F(BrowserRefreshServerTest, OtherMessagesAreIgnoredOrReported) {
    auto pages = connect(2);
    ::testing::internal::CaptureStdout();
    // Each of these parses but fails one condition of the relay: wrong letter case, a code that is
    // not a string, an array, an empty object, and no "c" key.
    for (const char* ignored : {R"({"c":"bs"})", R"({"c":["BS"]})", "[]", "{}", R"({"t":"BS"})"})
        pages[0]->sendFrame(WebSocketFrameCodec::text, ignored);
    pages[0]->sendFrame(WebSocketFrameCodec::text, "hello");
    pages[0]->sendFrame(WebSocketFrameCodec::binary, "\xff\xfe");
    // Messages of one page are handled in order: once this one is relayed,
    // the ones before it were handled.
    pages[0]->sendFrame(WebSocketFrameCodec::text, R"({"c":"BS"})");
    // Messages reach page 1 in order, so getting this one first proves that none of the earlier
    // ones was relayed.
    EXPECT_EQ(pages[1]->nextMessage(), R"({"c":"BS"})");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Page 0 connected first and is named client 0. The newline in the expected text shows that a
    // short message gets no trailing dots.
    EXPECT_NE(out.find("Invalid client message received from websocket client 0. Unable to parse as JSON. "
                       "String value of message payload: hello\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("String value of message payload: [Cannot convert to String]\n"), std::string::npos)
        << out;
    EXPECT_TRUE(pages[1]->quietFor(200ms));
    // A message that cannot be parsed does not cost its sender the connection.
    EXPECT_EQ(server.clientCount(), 2u);
}

TEST_F(BrowserRefreshServerTest, ConnectedPagesReceiveTheHeartbeat) {
    auto pages = connect(2);
    auto scheduler = std::make_shared<testing::ManualScheduler>();
    // Joins the dispatcher to the real server, while the manual scheduler supplies the time, so
    // the five seconds below pass without waiting.
    RefreshDispatch dispatch(
        [this](const BrowserCommand& command) { server.pushBrowserCommandToAllClients(command); },
        [] { return std::nullopt; }, scheduler);
    scheduler->advance(5s);
    for (auto& page : pages) EXPECT_EQ(page->nextMessage(), R"({"c":"pnhb"})");
    // The next message read must be this refresh, so the advance of five seconds produced exactly
    // one heartbeat. A changed stylesheet with the flag set arrives as the animated injection.
    dispatch.refreshAfterChanges({"/site/style.css"}, true);
    for (auto& page : pages) EXPECT_EQ(page->nextMessage(), R"({"c":"ia"})");
}

}  // namespace
}  // namespace pelorin
