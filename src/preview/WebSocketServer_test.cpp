// The refresh WebSocket server over real sockets on loopback, driven by a
// small client that can also break the protocol on purpose.
#include "preview/WebSocketServer.h"

#include "platform/Process.h"
#include "platform/testing/Eventually.h"
#include "preview/WebSocketServerError.h"
#include "preview/WebSocketTestClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using testing::WebSocketTestClient;
using Kind = WebSocketFrameCodec::Event::Kind;

using testing::eventually;

// Judges origins with the policy alone, with no server running. The lookup holds the ledger by
// reference, so the set has to outlive the policy that calls it.
TEST(WebSocketOriginPolicyTest, AcceptsPreviewHostsOnAnyPortAndLocalPagesOnThePreviewPort) {
    const std::set<std::string> ledger{"my-laptop.lan", "preview.test"};
    // The LAN address is deliberately outside the private ranges: it can pass through knownHosts
    // but not through the local-network rule, so its case proves that make() stored it.
    auto policy = WebSocketServer::OriginPolicy::make(
        5757, std::string("Mac.local"), std::string("203.0.113.20"),
        [&ledger](const std::string& host) { return ledger.contains(host); });
    struct Case {
        std::optional<std::string> origin;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"http://localhost:5757", true},
        {"https://127.0.0.1:5757", true},
        {"http://[::1]:5757", true},
        {"HTTP://LOCALHOST:5757", true},       // judged in lower case
        {"http://mac.local:5757", true},       // the Bonjour name, lower-cased
        {"http://203.0.113.20:5757", true},    // the LAN address, known though not private
        {"http://my-laptop.lan:5757", true},   // reached through the ledger
        {"http://my-laptop.lan:3000", true},   // a ledger host on any port
        {"https://my-laptop.lan", true},       // and with either scheme
        {"http://localhost:8080", false},      // another port, not in the ledger
        {"http://localhost", false},           // port 80
        {"https://localhost", false},          // port 443
        {"http://[::1]", false},               // port 80
        // Pages of the local network, on the preview port only.
        {"http://192.168.1.21:5757", true},
        {"https://10.0.0.7:5757", true},
        {"http://100.64.0.1:5757", true},
        {"http://172.31.255.1:5757", true},
        {"http://169.254.3.4:5757", true},
        {"http://127.0.0.2:5757", true},
        {"http://[fe80::1]:5757", true},
        {"http://[fd00::5]:5757", true},
        {"http://other.local:5757", true},
        {"http://192.168.1.21:8080", false},
        {"http://other.local", false},
        {"http://100.128.0.1:5757", false},
        {"http://172.32.0.1:5757", false},
        {"http://8.8.8.8:5757", false},
        {"http://192.168.1:5757", false},      // three parts: a name, not an address
        {"http://192.168.1.2.3:5757", false},  // five parts
        {"http://192.168..2:5757", false},     // an empty part
        {"http://192.168.256.1:5757", false},
        {"http://[2001:db8::1]:5757", false},
        {"http://fd-example.com:5757", false},  // "fd" only counts in an IPv6 address
        {"http://evil.example:5757", false},
        {"null", false},
        {"file://", false},
        {"ftp://localhost:5757", false},
        {"http://localhost:5757/", false},  // an origin has no path
        {"http://localhost:", false},       // empty port
        {"http://[::1:5757", false},        // unclosed bracket
        {"http://:5757", false},            // no host
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(policy.allows(c.origin), c.allowed) << c.origin.value_or("[none]");

    // A new server's policy, and one without a preview port, refuse even
    // the loopback names.
    EXPECT_FALSE(WebSocketServer::OriginPolicy{}.allows(std::string("http://localhost:5757")));
    // The origin's port equals the policy's port here, 0 and 0, and the host is a known one, so a
    // plain comparison would accept it. Port 0 has to be refused before any comparison.
    EXPECT_FALSE(WebSocketServer::OriginPolicy::make(0, {}, {}).allows(std::string("http://localhost:0")));
}

// Gives each test its own server, with a handler that records what pages send. Tests call start()
// themselves, so they can choose limits first or exercise a server that is not running.
class WebSocketServerTest : public ::testing::Test {
  protected:
    // Port 5757 is the port of the page's origin, not the port this server listens on. The handler
    // runs on event-loop threads while the test reads on its own, so messages is touched under the
    // mutex.
    void SetUp() override {
        server.updateOriginPolicy(WebSocketServer::OriginPolicy::make(5757, {}, {}));
        server.onMessage([this](const std::string& bytes, WebSocketServer::ClientID from) {
            std::lock_guard lock(mutex);
            messages.emplace_back(from.value, bytes);
            arrived.notify_all();
        });
    }

    // The limits go in first because a start picks them up and a running server does not. Port 0
    // lets the system choose a free port, which has to be read back before a client can connect.
    void start(const WebSocketServer::Limits& limits = {}) {
        server.setLimitsForTesting(limits);
        server.start(0, std::nullopt, "127.0.0.1");
        port = *server.port();
    }

    // Returns after the upgrade has been answered, so pages connected one after another are
    // upgraded in that order. A failed upgrade is recorded with EXPECT and the client is still
    // returned, because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<WebSocketTestClient> connect(int receiveBuffer = 0) {
        auto client = std::make_unique<WebSocketTestClient>(port, receiveBuffer);
        EXPECT_TRUE(client->upgrade()) << client->head();
        return client;
    }

    // Waits for the count of messages the handler received.
    bool waitForMessages(std::size_t count) {
        // Counts from the start of the test, since messages is not cleared: a test that has waited
        // for 1 waits for 2 next. The wait releases the mutex so that the handler can append, and
        // gives false after ten seconds.
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, 10s, [&] { return messages.size() >= count; });
    }

    WebSocketServer server;
    int port = 0;
    std::mutex mutex;
    std::condition_variable arrived;
    // Client number and bytes, in the order in which the handler ran.
    std::vector<std::pair<std::uint64_t, std::string>> messages;
};

TEST_F(WebSocketServerTest, UpgradesWithTheAcceptValueOfTheKey) {
    // The protocol's own example pair.
    EXPECT_EQ(WebSocketHandshake::acceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    start();
    auto client = connect();
    EXPECT_NE(client->head().find("Upgrade: websocket\r\n"), std::string::npos);
    EXPECT_EQ(server.clientCount(), 1u);
    server.pushBinaryData("{\"c\":\"r\"}");
    // The server pings a page when it connects, yet the message is expected as the first event.
    // The tests rely on the client answering pings by itself and returning one as an event only
    // after answerPings(false).
    auto event = client->next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::message);
    EXPECT_EQ(event->opcode, WebSocketFrameCodec::binary);
    EXPECT_EQ(event->payload, "{\"c\":\"r\"}");
}

// Sends requests that each fail for one reason. Most are the valid upgrade with a single part
// exchanged, so the refusal can be put down to that part; the origin stays an accepted one, which
// keeps 403 out of the picture.
TEST_F(WebSocketServerTest, RequestsThatAreNoUpgradeGet400) {
    start();
    struct Case {
        const char* what;
        std::string request;
        const char* statusLine;
    };
    const std::string upgrade = WebSocketTestClient::upgradeRequest(std::string("http://localhost:5757"));
    // Exchanges the first occurrence. The text in from has to be present: otherwise find gives
    // npos and replace throws std::out_of_range, so a changed request template shows up as a
    // failure instead of a case that tests nothing.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string out = upgrade;
        out.replace(out.find(from), from.size(), to);
        return out;
    };
    const std::vector<Case> cases = {
        {"a page request", "GET / HTTP/1.1\r\nHost: localhost:5758\r\n\r\n", "HTTP/1.1 400 "},
        {"a post with a body", "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\nhi",
         "HTTP/1.1 400 "},
        {"an upgrade to something else", replaced("Upgrade: websocket", "Upgrade: h2c"), "HTTP/1.1 400 "},
        {"another protocol version", replaced("Version: 13", "Version: 8"), "HTTP/1.1 400 "},
        {"a key of the wrong length", replaced("dGhlIHNhbXBsZSBub25jZQ==", "c2hvcnQ="), "HTTP/1.1 400 "},
        {"HTTP/1.0", replaced("HTTP/1.1", "HTTP/1.0"), "HTTP/1.0 400 "},
        {"no Host", replaced("Host: 127.0.0.1:5758\r\n", ""), "HTTP/1.1 400 "},
        {"not HTTP", "\x16\x03\x01 hello\r\n\r\n", "HTTP/1.1 400 "},
        {"a head without end", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a'), "HTTP/1.1 431 "},
    };
    // A connection serves one case, because the server closes it after the refusal. Searching
    // backwards from position 0 makes rfind a prefix test, and the space that ends the expected
    // text completes the status code.
    for (const auto& c : cases) {
        WebSocketTestClient client(port);
        client.send(c.request);
        std::string head = client.readHead();
        EXPECT_EQ(head.rfind(c.statusLine, 0), 0u) << c.what << ": " << head;
        EXPECT_TRUE(client.closedByServer()) << c.what;
    }
    // A client that asks for another protocol version also has to be told which one the server
    // speaks, which the loop above does not look at.
    WebSocketTestClient version(port);
    version.send(replaced("Version: 13", "Version: 8"));
    EXPECT_NE(version.readHead().find("Sec-WebSocket-Version: 13\r\n"), std::string::npos);
    EXPECT_EQ(server.clientCount(), 0u);
}

// Covers a missing origin, an opaque one, an unknown host on the right port and a known host on
// the wrong port. The requests are otherwise valid upgrades, so the answer is 403 and not 400.
TEST_F(WebSocketServerTest, RefusesOriginsThePolicyDoesNotAllow) {
    start();
    for (const std::optional<std::string>& origin :
         {std::optional<std::string>(), std::optional<std::string>("null"),
          std::optional<std::string>("http://evil.example:5757"),
          std::optional<std::string>("http://localhost:3000")}) {
        WebSocketTestClient client(port);
        EXPECT_FALSE(client.upgrade(origin)) << origin.value_or("[none]");
        EXPECT_EQ(client.head().rfind("HTTP/1.1 403 ", 0), 0u) << client.head();
        EXPECT_TRUE(client.closedByServer());
    }
    EXPECT_EQ(server.clientCount(), 0u);

    // A new policy applies to the next upgrade.
    std::set<std::string> ledger{"preview.test"};
    // Replaces the policy while the server runs. The host preview.test is neither a known name nor
    // a local-network host, so the ledger alone can let it in, although the port is the preview
    // port.
    server.updateOriginPolicy(WebSocketServer::OriginPolicy::make(
        5757, {}, {}, [&ledger](const std::string& host) { return ledger.contains(host); }));
    WebSocketTestClient learned(port);
    EXPECT_TRUE(learned.upgrade(std::string("http://preview.test:5757"))) << learned.head();
}

// Node's own WebSocket client sends no Origin, as any program that is not a
// browser page: it is refused like an unknown origin.
TEST_F(WebSocketServerTest, AClientWithoutAnOriginIsRefused) {
    // getenv gives null for an unset variable, and a std::string must not be built from null,
    // hence the empty text in its place.
    const char* searchPath = std::getenv("PATH");
    const std::string node = Process::findExecutable("node", searchPath ? searchPath : "");
    if (node.empty()) GTEST_SKIP() << "node is not installed";
    start();
    ProcessOptions options;
    options.executable = node;
    // The script prints one word and exits, whichever way the connection goes. With -e there is no
    // script file, so argv[1] is the address that follows. Its own timer of 20 seconds fires
    // before the 60 seconds allowed to the process, so a hang is reported as the word timeout.
    options.arguments = {"--experimental-websocket", "-e",
                         "if (typeof WebSocket === 'undefined') { console.log('unavailable'); process.exit(0); }"
                         "const socket = new WebSocket(process.argv[1]);"
                         "socket.onopen = () => { console.log('open'); process.exit(0); };"
                         "socket.onerror = () => { console.log('refused'); process.exit(0); };"
                         "setTimeout(() => { console.log('timeout'); process.exit(0); }, 20000);",
                         "ws://127.0.0.1:" + std::to_string(port) + "/"};
    options.timeout = std::chrono::seconds(60);
    auto result = Process(std::move(options)).run();
    if (result.standardOutput == "unavailable\n") GTEST_SKIP() << "this node has no WebSocket client";
    EXPECT_EQ(result.standardOutput, "refused\n") << result.standardError;
    EXPECT_EQ(server.clientCount(), 0u);
}

// One client sends nothing and the other sends a request line without the blank line that ends a
// head. Having received some bytes does not count as a handshake, so both are closed. The limit is
// cut from ten seconds to 200 milliseconds to keep the test short.
TEST_F(WebSocketServerTest, AnUpgradeThatNeverArrivesIsClosed) {
    WebSocketServer::Limits limits;
    limits.handshakeTimeoutMilliseconds = 200;
    start(limits);
    WebSocketTestClient silent(port);
    WebSocketTestClient slow(port);
    slow.send("GET / HTTP/1.1\r\n");
    EXPECT_TRUE(silent.closedByServer());
    EXPECT_TRUE(slow.closedByServer());
}

// A ping may arrive between the fragments of a message and must leave the assembly alone: the two
// parts join to {"c":"BS"} with nothing of the ping in them. The first part is sent with final
// false, the continuation ends the message.
TEST_F(WebSocketServerTest, HandsJoinedMessagesToTheHandler) {
    start();
    auto client = connect();
    client->sendFrame(WebSocketFrameCodec::text, "{\"c\":", false);
    client->sendFrame(WebSocketFrameCodec::ping, "mid");
    client->sendFrame(WebSocketFrameCodec::continuation, "\"BS\"}");
    // The length is given because the payload starts with a zero byte, at which a plain C string
    // would end.
    client->sendFrame(WebSocketFrameCodec::binary, std::string("\0\1", 2));
    ASSERT_TRUE(waitForMessages(2));
    std::lock_guard lock(mutex);
    EXPECT_EQ(messages[0].second, "{\"c\":\"BS\"}");
    EXPECT_EQ(messages[1].second, std::string("\0\1", 2));
    // Numbering starts at 0 with a new server, and this is its first page.
    EXPECT_EQ(messages[0].first, 0u);
}

TEST_F(WebSocketServerTest, AnswersPingsWithTheirPayload) {
    start();
    auto client = connect();
    client->sendFrame(WebSocketFrameCodec::ping, "abc");
    auto event = client->next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::pong);
    EXPECT_EQ(event->payload, "abc");
    // A pong from the page needs no answer and ends nothing.
    client->sendFrame(WebSocketFrameCodec::pong, "");
    // The reply to this second ping shows that the connection outlived the unasked-for pong, and
    // that an empty payload is answered too.
    client->sendFrame(WebSocketFrameCodec::ping, "");
    event = client->next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::pong);
}

// Sends one offending or closing sequence per connection and expects a close frame with the
// matching status, followed by the end of the connection. None of the sequences may reach the
// message handler.
TEST_F(WebSocketServerTest, ClosesWithTheStatusOfWhatWentWrong) {
    start();
    struct Case {
        const char* what;
        std::string frames;
        std::uint16_t status;
    };
    // Frames from a client have to be masked, so the cases are built with a key; the unmasked case
    // leaves it out on purpose. The key's value does not matter.
    const WebSocketFrameCodec::MaskKey key{9, 8, 7, 6};
    auto masked = [&](std::uint8_t opcode, const std::string& payload, bool final = true) {
        return WebSocketFrameCodec::encodeFrame(opcode, payload, final, key);
    };
    // One opening frame and 128 continuations make 129 frames, one more than the default limit of
    // 128. The last, at i 127, is final. Together they carry just 129 bytes, so the size limits
    // cannot be what ends the connection.
    std::string fragments129 = masked(WebSocketFrameCodec::binary, "a", false);
    for (int i = 0; i < 128; ++i) fragments129 += masked(WebSocketFrameCodec::continuation, "a", i == 127);
    // A close status is two bytes, high byte first: 0x03e9 is 1001 and is echoed. 0x03ed is 1005,
    // which the protocol reserves for "no status received" and forbids in a frame, so the answer
    // is 1000, as for an empty close. The frame of 20,000 bytes exceeds the 16,384 allowed, and
    // the byte 0xff occurs nowhere in UTF-8.
    const std::vector<Case> cases = {
        {"a close with 1001", masked(WebSocketFrameCodec::close, std::string("\x03\xe9", 2)), 1001},
        {"a close without status", masked(WebSocketFrameCodec::close, ""), 1000},
        {"a close carrying 1005", masked(WebSocketFrameCodec::close, std::string("\x03\xed", 2)), 1000},
        {"an unmasked frame", WebSocketFrameCodec::encodeFrame(WebSocketFrameCodec::text, "hi"), 1002},
        {"a frame of 20,000 bytes", masked(WebSocketFrameCodec::text, std::string(20000, 'x')), 1009},
        {"129 fragments", fragments129, 1009},
        {"opcode 5", masked(5, "x"), 1002},
        {"a fragmented ping", masked(WebSocketFrameCodec::ping, "x", false), 1002},
        {"text that is not UTF-8", masked(WebSocketFrameCodec::text, "\xff"), 1007},
    };
    for (const auto& c : cases) {
        auto client = connect();
        client->send(c.frames);
        auto event = client->next();
        ASSERT_TRUE(event) << c.what;
        EXPECT_EQ(event->kind, Kind::close) << c.what;
        EXPECT_EQ(event->status, c.status) << c.what;
        EXPECT_TRUE(client->closedByServer()) << c.what;
    }
    // The client can see its connection end before the server has finished its own accounting, so
    // the count is polled.
    EXPECT_TRUE(eventually([&] { return server.clientCount() == 0; }));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WebSocketServerTest, PushesReachEveryPageButTheOneLeftOut) {
    start();
    std::vector<std::unique_ptr<WebSocketTestClient>> clients;
    clients.reserve(40);
    for (int i = 0; i < 40; ++i) clients.push_back(connect());
    EXPECT_EQ(server.clientCount(), 40u);
    server.pushBinaryData("one");
    // The pages connected one at a time, so the page at index 3 has number 3. It gets the first
    // push but not the second.
    server.pushBinaryData("two", WebSocketServer::ClientID{3});
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_EQ(clients[i]->nextMessage(), "one") << i;
        if (i != 3) {
            EXPECT_EQ(clients[i]->nextMessage(), "two") << i;
        }
    }
    // Silence can only be observed for a while: 200 milliseconds without a message, after the
    // other 39 pages have already received theirs.
    EXPECT_TRUE(clients[3]->quietFor(200ms));
}

TEST_F(WebSocketServerTest, IdentifiersCountUpAndAreNotReused) {
    start();
    auto first = connect();
    auto second = connect();
    first->sendFrame(WebSocketFrameCodec::text, "a");
    // Waiting before the next page sends fixes the order in messages; two connections give no
    // order between them by themselves.
    ASSERT_TRUE(waitForMessages(1));
    second->sendFrame(WebSocketFrameCodec::text, "b");
    ASSERT_TRUE(waitForMessages(2));
    first.reset();
    // The first page has to be gone before the third connects. Otherwise number 0 would still be
    // taken, and the third page getting 2 would not show that numbers are not reused.
    ASSERT_TRUE(eventually([&] { return server.clientCount() == 1; }));
    auto third = connect();
    third->sendFrame(WebSocketFrameCodec::text, "c");
    ASSERT_TRUE(waitForMessages(3));
    std::lock_guard lock(mutex);
    EXPECT_EQ(messages[0], std::make_pair(std::uint64_t{0}, std::string("a")));
    EXPECT_EQ(messages[1], std::make_pair(std::uint64_t{1}, std::string("b")));
    EXPECT_EQ(messages[2], std::make_pair(std::uint64_t{2}, std::string("c")));
}

// Pushes to one page that never reads and one that does, until the first is dropped. Once the
// stalled page's socket buffers are full, 66 payloads of 16,000 bytes make 1,056,000 bytes and
// pass the cap of 1,048,576.
TEST_F(WebSocketServerTest, APageThatStopsReadingIsDroppedAndTheOthersStillReceive) {
    WebSocketServer::Limits limits;
    limits.maximumQueuedBytes = 1048576;
    start(limits);
    auto stalled = connect(4096);
    auto reader = connect();
    std::atomic<bool> done{false};
    std::atomic<int> received{0};
    // The short timeout lets the loop notice done when no message comes. Until the join, failures
    // are recorded with EXPECT: an ASSERT would return from the test and destroy a joinable
    // thread, which terminates the program.
    std::thread reading([&] {
        while (!done)
            if (reader->nextMessage(200ms)) ++received;
    });
    const std::string payload(16000, 'x');
    int pushes = 0;
    // The stalled page's socket buffers fill, then its queue passes the cap.
    // The pushes stay a few messages ahead of the page that reads, however
    // slowly its thread runs on a busy machine, so that only the stalled
    // page's queue grows.
    while (pushes < 4000 && server.clientCount() == 2) {
        server.pushBinaryData(payload);
        ++pushes;
        // Every eighth push waits until at most 8 messages are outstanding. Up to 8 more follow
        // before the next wait, so the reader is at most 16 messages or 256,000 bytes behind,
        // about a quarter of the cap. The wait also ends when a page is dropped.
        if (pushes % 8 == 0)
            eventually([&] { return received.load() >= pushes - 8 || server.clientCount() != 2; });
    }
    EXPECT_TRUE(eventually([&] { return server.clientCount() == 1; }));
    EXPECT_TRUE(stalled->closedByServer());
    // The page that reads got everything and is still connected.
    EXPECT_TRUE(eventually([&] { return received.load() == pushes; })) << received << " of " << pushes;
    // The reading thread has to end before this thread uses the same client. Since all pushes were
    // counted by then, the next message can only be the one sent below.
    done = true;
    reading.join();
    server.pushBinaryData("after");
    EXPECT_EQ(reader->nextMessage(), "after");
}

// Isolates the write timeout: 200 payloads of 16,000 bytes are 3,200,000 bytes, below the default
// queue cap of 4,194,304, so the page is dropped for making no progress and not for the size of
// its queue.
TEST_F(WebSocketServerTest, AWriteThatMakesNoProgressDropsThePage) {
    WebSocketServer::Limits limits;
    limits.stalledWriteTimeoutMilliseconds = 300;
    start(limits);
    auto stalled = connect(4096);
    // Enough to fill the socket buffers without reaching the queue cap.
    for (int i = 0; i < 200 && server.clientCount() == 1; ++i) server.pushBinaryData(std::string(16000, 'x'));
    EXPECT_TRUE(eventually([&] { return server.clientCount() == 0; }));
    EXPECT_TRUE(stalled->closedByServer());
}

TEST_F(WebSocketServerTest, APageThatDoesNotAnswerPingsIsClosed) {
    WebSocketServer::Limits limits;
    limits.pingIntervalMilliseconds = 2000;
    start(limits);
    auto silent = connect();
    // Switched off before the first read, so that the ping sent on connecting comes back as an
    // event and is left unanswered.
    silent->answerPings(false);
    auto page = connect();
    std::atomic<bool> done{false};
    // The client answers pings while it reads, so something has to keep reading for this page to
    // stay connected. The events themselves are of no interest.
    std::thread answering([&] {
        while (!done) page->next(100ms);
    });
    // Pinged at once, then closed for not answering.
    auto first = silent->next();
    EXPECT_TRUE(first && first->kind == Kind::ping);
    EXPECT_TRUE(silent->closedByServer(30s));
    // Both the flag and the join come before the page is used again, as the client is read by one
    // thread at a time.
    done = true;
    answering.join();
    // The page that answers stays.
    server.pushBinaryData("still here");
    EXPECT_EQ(page->nextMessage(), "still here");
}

// With room for two connections, follows who has to leave: the lurker for quiet, quiet for
// newcomer, and nobody once both remaining pages have answered their pings.
TEST_F(WebSocketServerTest, AtTheCapPagesThatHaveNotProvedThemselvesMakeRoom) {
    WebSocketServer::Limits limits;
    limits.maximumConnections = 2;
    limits.pingIntervalMilliseconds = 600000;  // no second ping during the test
    start(limits);
    // A page that answered its ping, shown by a message sent after the pong.
    auto page = connect();
    // Takes the ping as an event, answers it by hand with the same payload and then sends a word.
    // Frames of one connection are handled in order, so when the word reaches the handler the pong
    // has been handled too. Automatic answers are back on for later reads. Words must differ
    // between calls, because earlier messages stay in the list.
    auto answer = [this](WebSocketTestClient& client, const std::string& word) {
        client.answerPings(false);
        auto ping = client.next();
        client.answerPings(true);
        if (!ping || ping->kind != Kind::ping) return false;
        client.sendFrame(WebSocketFrameCodec::pong, ping->payload);
        client.sendFrame(WebSocketFrameCodec::text, word);
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, 10s, [&] {
            for (const auto& message : messages)
                if (message.second == word) return true;
            return false;
        });
    };
    ASSERT_TRUE(answer(*page, "page"));

    // A connection that never asks for its upgrade goes for a newcomer, and
    // then that newcomer, which does not answer its ping, for the next.
    WebSocketTestClient lurker(port);
    ASSERT_TRUE(lurker.connected());
    // Its upgrade is complete, but nothing reads from it before the newcomer connects, so its ping
    // is still unanswered then and it is the one to go.
    auto quiet = connect();
    EXPECT_TRUE(lurker.closedByServer());
    auto newcomer = connect();
    EXPECT_TRUE(quiet->closedByServer());

    // Once every page has answered, a further one is turned away.
    ASSERT_TRUE(answer(*newcomer, "newcomer"));
    WebSocketTestClient turnedAway(port);
    // The refused connection must not cost either page its place, which the push to both then
    // confirms.
    EXPECT_FALSE(turnedAway.upgrade());
    server.pushBinaryData("both");
    EXPECT_EQ(page->nextMessage(), "both");
    EXPECT_EQ(newcomer->nextMessage(), "both");
}

// Walks one server through a refused second start, a stop, a repeated stop, a failed bind and
// another start. The client that connects after the refused start shows that the running server
// was left intact.
TEST_F(WebSocketServerTest, StartingAndStopping) {
    start();
    EXPECT_TRUE(server.port().has_value());
    try {
        server.start(0, std::nullopt, "127.0.0.1");
        ADD_FAILURE() << "a second start went through";
    } catch (const WebSocketServerError& error) {
        EXPECT_EQ(error.kind(), WebSocketServerError::Kind::alreadyRunning);
    }
    auto client = connect();
    server.stop();
    EXPECT_FALSE(server.port().has_value());
    EXPECT_EQ(server.clientCount(), 0u);
    // Closed without a close frame.
    EXPECT_FALSE(client->next());
    server.stop();  // stopping again does nothing

    // A port that is taken fails to bind; the same server starts later.
    WebSocketServer other;
    other.start(0, std::nullopt, "127.0.0.1");
    try {
        // The other server still listens on this port, so the bind fails for certain, without
        // relying on a fixed port number being taken.
        server.start(*other.port(), std::nullopt, "127.0.0.1");
        ADD_FAILURE() << "bound a port that is taken";
    } catch (const WebSocketServerError& error) {
        EXPECT_EQ(error.kind(), WebSocketServerError::Kind::bindFailed);
        EXPECT_NE(std::string(error.what()).find("could not claim port " + std::to_string(*other.port())),
                  std::string::npos);
    }
    // A failed start must leave the server as if it had not been tried: no port is reported, and
    // the next start goes through instead of throwing alreadyRunning.
    EXPECT_FALSE(server.port().has_value());
    start();
    EXPECT_TRUE(connect()->connected());
}

// Runs pushes against five rounds of start and stop. The pushing thread does not pause between
// rounds, so pushes also meet a server that has not started or has already stopped, and must do no
// harm there.
TEST_F(WebSocketServerTest, PushesFromAnotherThreadWhileTheServerStops) {
    std::atomic<bool> done{false};
    std::thread pushing([&] {
        while (!done) server.pushBinaryData("{\"c\":\"pnhb\"}");
    });
    for (int round = 0; round < 5; ++round) {
        start();
        std::vector<std::unique_ptr<WebSocketTestClient>> clients;
        clients.reserve(10);
        for (int i = 0; i < 10; ++i) clients.push_back(connect());
        // Receiving a push proves that the other thread is sending at this point, so the stop that
        // follows really competes with it.
        EXPECT_TRUE(clients.back()->nextMessage());
        server.stop();
        EXPECT_EQ(server.clientCount(), 0u);
    }
    done = true;
    pushing.join();
}

// Certificate trouble has to be told apart from a port that cannot be claimed, since the user is
// given a different remedy. Port 0 rules out a bind conflict, and the port stays unset afterwards.
TEST_F(WebSocketServerTest, MissingTLSFilesFailTheStartBeforeAnythingRuns) {
    try {
        server.start(0, PreviewServer::TLSMaterial{"/nonexistent/cert.pem", "/nonexistent/key.pem"},
                     "127.0.0.1");
        ADD_FAILURE() << "started without its certificate";
    } catch (const WebSocketServerError& error) {
        EXPECT_EQ(error.kind(), WebSocketServerError::Kind::tlsConfigurationFailed);
    }
    EXPECT_FALSE(server.port().has_value());
}

}  // namespace
}  // namespace pelorin
