// Black-box tests of browser refreshing: the real application runs its
// refresh WebSocket server beside the preview server; a socket client with
// the preview's origin hears the heartbeat, a stylesheet swap when a
// stylesheet is saved and a reload when a page is saved, and sockets from
// other origins are refused. The preview verb answers the address.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <thread>

#include "app/testing/PelorinAppFixture.h"
#include "platform/Plist.h"
#include "preview/WebSocketTestClient.h"

namespace pelorin {
namespace {

using testing::WebSocketTestClient;

// The application on a free preview port, its refresh server on the next.
template <class Fixture>
class WithRefreshPort : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        port_ = PelorinAppTest::freePort();
        ASSERT_NE(port_, 0);
        this->env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int refreshPort() const { return port_ + 1; }

    // A GET as a page makes it; the answer's status.
    static int httpStatus(const std::string& url) {
        ProcessOptions o;
        o.executable = "curl";
        o.arguments = {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20", url};
        o.timeout = std::chrono::seconds(60);
        return std::atoi(Process::runSync(o).standardOutput.c_str());
    }

    int port_ = 0;
};

class PelorinAppRefreshTest : public WithRefreshPort<PelorinAppTest> {
protected:
    // Starts with the site and waits until both servers answer.
    void startServing() {
        startWithSite();
        ASSERT_TRUE(testing::eventually([&] { return httpStatus(origin() + "/") == 200; },
                                        testing::eventuallyDeadline, std::chrono::milliseconds(100)))
            << "the preview server never answered";
        ASSERT_TRUE(testing::eventually([&] { return WebSocketTestClient(refreshPort()).connected(); },
                                        testing::eventuallyDeadline, std::chrono::milliseconds(100))) << "nothing listens on the refresh port";
    }

    static std::string commandOf(const std::string& message) {
        json j = json::parse(message, nullptr, false);
        return j.is_object() ? j.value("c", std::string()) : std::string();
    }

    // Reads messages until one whose command is among `wanted` arrives,
    // saving the file again every few seconds (a save made before the
    // watcher was in place is not seen). Returns the command, or nothing.
    static std::optional<std::string> commandAfterSaving(WebSocketTestClient& client, const fs::path& file,
                                                         const std::string& content,
                                                         const std::set<std::string>& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        int round = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            std::ofstream(file, std::ios::binary) << content << "/* " << ++round << " */\n";
            const auto roundEnd = std::chrono::steady_clock::now() + std::chrono::seconds(4);
            while (std::chrono::steady_clock::now() < roundEnd) {
                std::optional<std::string> message = client.nextMessage(std::chrono::seconds(1));
                if (!message) {
                    // Quiet for a moment (or closed: then the deadline ends it).
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                if (std::string c = commandOf(*message); wanted.count(c)) return c;
            }
        }
        return std::nullopt;
    }
};

TEST_F(PelorinAppRefreshTest, PagesHearTheHeartbeatAStylesheetSwapAndAReload) {
    startServing();
    WebSocketTestClient client(refreshPort());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.upgrade(origin())) << client.head();

    // The heartbeat comes every 5 seconds; other commands may come first.
    std::optional<std::string> heartbeat;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!heartbeat && std::chrono::steady_clock::now() < deadline) {
        std::optional<std::string> message = client.nextMessage(std::chrono::seconds(20));
        ASSERT_TRUE(message) << "the refresh socket ended before a heartbeat";
        if (commandOf(*message) == "pnhb") heartbeat = message;
    }
    ASSERT_TRUE(heartbeat);
    EXPECT_EQ(*heartbeat, R"({"c":"pnhb"})");

    // A stylesheet saved: swapped in place ("ia" animated, "ina" without).
    std::optional<std::string> css =
        commandAfterSaving(client, site_ / "plain.css", "body { color: red; }\n", {"ia", "ina"});
    EXPECT_TRUE(css) << "no stylesheet swap after saving a stylesheet";

    // A page saved: the page reloads.
    std::optional<std::string> page = commandAfterSaving(
        client, site_ / "index.html", "<html><head><title>x</title></head><body>saved</body></html>\n", {"r"});
    EXPECT_TRUE(page) << "no reload after saving a page";
}

TEST_F(PelorinAppRefreshTest, OnlyPagesOfThePreviewServerMayOpenARefreshSocket) {
    startServing();
    struct Case {
        std::optional<std::string> origin;
        bool accepted;
    };
    const std::string port = std::to_string(port_);
    const std::string otherPort = std::to_string(port_ == 1 ? 2 : port_ - 1);
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + port, true},
        {"http://localhost:" + port, true},
        // Browsers reached the preview as 127.0.0.1: its pages are this
        // computer's on any port. localhost was never used for the preview.
        {"http://127.0.0.1:" + otherPort, true},
        {"http://localhost:" + otherPort, false},
        // Pages of the local network, from the preview port.
        {"http://192.168.1.20:" + port, true},
        {"http://other-computer.local:" + port, true},
        {"http://192.168.1.20:" + otherPort, false},
        {"http://8.8.8.8:" + port, false},
        {"http://evil.example:" + port, false},
        {"ftp://127.0.0.1:" + port, false},
        {"null", false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.value_or("(no Origin)"));
        WebSocketTestClient client(refreshPort());
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.upgrade(c.origin), c.accepted) << client.head();
        if (!c.accepted) {
            EXPECT_EQ(client.head().rfind("HTTP/1.1 403", 0), 0u) << client.head();
        }
    }
    // A plain request on the refresh port is not an upgrade.
    EXPECT_EQ(httpStatus("http://127.0.0.1:" + std::to_string(refreshPort()) + "/"), 400);
}

TEST_F(PelorinAppRefreshTest, OnlyNamesOfThisComputerAreAnsweredAndTheirPagesMayOpenASocket) {
    startServing();
    std::array<char, 256> name{};
    ASSERT_EQ(::gethostname(name.data(), name.size() - 1), 0);
    std::string hostName(name.data());
    const std::string label = hostName.substr(0, hostName.find('.'));
    const std::string port = std::to_string(port_);
    struct Case {
        std::string host;
        int status;
    };
    // Any web page could have a name of its own pointed at this computer,
    // and read the preview through it: only this computer's names, and
    // addresses, are answered.
    const std::vector<Case> cases = {
        {"evil.example:" + port, 421},
        {"evil.example", 421},
        {"localhost.evil.example:" + port, 421},
        {label + ".local.evil.example:" + port, 421},
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"preview.localhost:" + port, 200},
        {"[::1]:" + port, 200},
        {"192.168.1.20:" + port, 200},
        {hostName + ":" + port, 200},
        {label + ".local:" + port, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        ProcessOptions o;
        o.executable = "curl";
        o.arguments = {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20",
                       "-H", "Host: " + c.host, origin() + "/"};
        o.timeout = std::chrono::seconds(60);
        EXPECT_EQ(std::atoi(Process::runSync(o).standardOutput.c_str()), c.status);
    }
    // Pages of a refused name neither open a socket nor read answers.
    for (const std::string& page : {"http://evil.example:" + port, std::string("http://evil.example")}) {
        WebSocketTestClient client(refreshPort());
        ASSERT_TRUE(client.connected());
        EXPECT_FALSE(client.upgrade(page)) << page << "\n" << client.head();
    }
    ProcessOptions o;
    o.executable = "curl";
    o.arguments = {"-s", "-D", "-", "-o", "/dev/null", "--max-time", "20",
                   "-H", "Origin: http://evil.example:" + port, origin() + "/plain.css"};
    o.timeout = std::chrono::seconds(60);
    EXPECT_EQ(Process::runSync(o).standardOutput.find("Access-Control-Allow-Origin"), std::string::npos);
    // Pages of this computer's own name are recognised on any port.
    WebSocketTestClient own(refreshPort());
    ASSERT_TRUE(own.connected());
    EXPECT_TRUE(own.upgrade("http://" + label + ".local:3000")) << own.head();
}

TEST_F(PelorinAppRefreshTest, PreviewVerbAnswersTheAddressOfTheRunningServer) {
    startServing();
    struct Case {
        std::vector<std::string> arguments;
        std::string url;
    };
    const std::string port = std::to_string(port_);
    const std::vector<Case> cases = {
        {{"preview", "--address", "loopback"}, "http://127.0.0.1:" + port},
        {{"preview", "--address", "localhost"}, "http://localhost:" + port},
        {{"preview", "--address", "loopback", "--page", "a b/c.html"}, "http://127.0.0.1:" + port + "/a%20b/c.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CommandResult r = cli(c.arguments);
        json reply = r.reply();
        ASSERT_TRUE(reply.is_object()) << r.out << r.err;
        ASSERT_TRUE(reply.value("ok", false)) << reply.dump();
        EXPECT_EQ(reply["result"].value("url", std::string()), c.url) << reply.dump();
    }
}

// With HTTPS asked for, both servers speak TLS with a certificate of the
// local authority, whose files only this user may read.
TEST_F(PelorinAppRefreshTest, HTTPSPreviewsGetTheLocalAuthoritysCertificateOnBothPorts) {
    fs::create_directories(preferencesPath().parent_path());
    ASSERT_TRUE(writePlistFile(preferencesPath(), Value(Value::Dictionary{{"previewServerUsesSSL", Value(true)}}),
                               PlistFormat::Xml));
    startWithSite();
    const fs::path folder = root_ / "data/com.mirrowdale.Pelorin3/TLS";
    const fs::path authority = folder / "pelorinCA.pem";
    const std::string page = "https://localhost:" + std::to_string(port_) + "/";
    int status = 0;
    testing::eventually(
        [&] {
            ProcessOptions o;
            o.executable = "curl";
            o.arguments = {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20",
                           "--cacert", authority.string(), page};
            o.timeout = std::chrono::seconds(60);
            status = std::atoi(Process::runSync(o).standardOutput.c_str());
            return status == 200;
        },
        testing::eventuallyDeadline, std::chrono::milliseconds(100));
    ASSERT_EQ(status, 200) << "the HTTPS preview never answered with a certificate of the local authority";

    for (const char* name : {"pelorinCA.pem", "pelorinCA-key.pem", "tlsCert.pem", "tlsKey.pem"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(folder / name));
        EXPECT_EQ(fs::status(folder / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }

    bool upgraded = false;
    std::string head;
    testing::eventually(
        [&] {
            WebSocketTestClient client(refreshPort(), 0, true, authority.string(), "localhost");
            upgraded = client.connected() && client.upgrade("https://localhost:" + std::to_string(port_));
            head = client.head();
            if (upgraded) {
                std::optional<std::string> message = client.nextMessage(std::chrono::seconds(30));
                EXPECT_TRUE(message) << "nothing arrived on the TLS refresh socket";
            }
            return upgraded;
        },
        testing::eventuallyDeadline, std::chrono::milliseconds(100));
    EXPECT_TRUE(upgraded) << head;
}

// With the preview port taken by another program nothing runs, and the
// preview verb says so.
TEST_F(PelorinAppRefreshTest, PreviewVerbRefusesWhileNoServerRuns) {
    int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    env_["PELORIN_PREVIEW_PORT"] = std::to_string(ntohs(address.sin_port));
    startWithSite();
    // The failed start is logged once the restart has run.
    waitForReply({"log"}, [](const json& j) {
        for (const json& e : j["result"]["entries"])
            if (e.value("title", std::string()) == "Failed to Start Preview Server") return true;
        return false;
    });
    int status = 0;
    json reply = curl("POST", "/v1/preview", json::object().dump(), &status);
    EXPECT_EQ(status, 409) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], "serverNotRunning") << reply.dump();
    EXPECT_EQ(reply["error"]["message"].get<std::string>().rfind("Pelorin's Preview Server is not running", 0), 0u)
        << reply.dump();
    ::close(taken);
}

// With both ports left to the system, the preview verb tells the preview's
// port and served pages tell the refresh server's.
TEST_F(PelorinAppRefreshTest, PagesNameTheRefreshPortTheSystemGave) {
    env_["PELORIN_PREVIEW_PORT"] = "0";
    startWithSite();
    json reply = waitForReply({"preview", "--address", "loopback"},
                              [](const json& j) { return j.value("ok", false); });
    const std::string url = reply["result"].value("url", std::string());
    ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << reply.dump();
    port_ = std::atoi(url.c_str() + std::strlen("http://127.0.0.1:"));
    ASSERT_GT(port_, 0);

    ProcessOptions o;
    o.executable = "curl";
    o.arguments = {"-s", "--max-time", "20", origin() + "/"};
    o.timeout = std::chrono::seconds(60);
    const std::string page = Process::runSync(o).standardOutput;
    const std::string key = "pnrpwssp:\"";
    const std::size_t at = page.find(key);
    ASSERT_NE(at, std::string::npos) << page;
    const int webSocketPort = std::atoi(page.c_str() + at + key.size());
    ASSERT_GT(webSocketPort, 0) << page;

    WebSocketTestClient client(webSocketPort);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.upgrade(origin())) << client.head();
    std::optional<std::string> heartbeat;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!heartbeat && std::chrono::steady_clock::now() < deadline) {
        std::optional<std::string> message = client.nextMessage(std::chrono::seconds(20));
        ASSERT_TRUE(message) << "the refresh socket ended before a heartbeat";
        if (commandOf(*message) == "pnhb") heartbeat = message;
    }
    EXPECT_TRUE(heartbeat);
}

// The same servers on a project whose Sass the application builds.
using PelorinAppSassRefreshTest = WithRefreshPort<PelorinAppProjectTest>;

// A refresh-socket client with the preview's origin, and the refresh
// commands it hears (the heartbeat left out).
class RefreshListenerClient {
public:
    explicit RefreshListenerClient(int port, const std::string& origin) {
        testing::eventually(
            [&] {
                client_ = std::make_unique<WebSocketTestClient>(port);
                return client_->connected() && client_->upgrade(origin);
            },
            testing::eventuallyDeadline, std::chrono::milliseconds(100));
    }
    bool connected() const { return client_ && client_->connected(); }

    std::optional<json> nextRefresh(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            std::optional<std::string> message = client_->nextMessage(std::chrono::milliseconds(100));
            if (!message) continue;
            json command = json::parse(*message, nullptr, false);
            if (!command.is_object() || command.value("c", std::string()) != "pnhb") return command;
        }
        return std::nullopt;
    }

private:
    std::unique_ptr<WebSocketTestClient> client_;
};

// A saved partial rebuilds every Sass file that uses it. While no page was
// sent any of their stylesheets, pages hear once, when all are built, with
// every stylesheet named. Once a page fetched one, it is built first and
// swapped in the moment it is written, and pages hear nothing more: none
// was sent the others. (Pages that show several importers have them swapped
// in together: the live-styles tests in a real browser.)
TEST_F(PelorinAppSassRefreshTest, APartialSavedSwapsInTheStylesheetPagesShowBeforeTheRestIsBuilt) {
    using namespace std::chrono_literals;
    put("index.html",
        "<!doctype html><html><head><title>x</title><link rel=\"stylesheet\" href=\"scss/main.css\">"
        "</head><body><p class=\"partial\">x</p></body></html>\n");
    auto vars = [](int red) { return "$accent: rgb(" + std::to_string(red) + ", 2, 3);\n"; };
    put("scss/_vars.scss", vars(1));
    // The page's stylesheet sorts after the others: built in the group's
    // own order, it would come last.
    put("scss/main.scss", "@use 'vars';\n.partial { color: vars.$accent; display: flex; }\n");
    for (const char* other : {"scss/a1.scss", "scss/a2.scss", "scss/a3.scss"})
        put(other, "@use 'vars';\n.other { color: vars.$accent; }\n");
    startWithProject();
    ASSERT_EQ(process("scss/main.scss").value("errorCount", -1), 0);

    RefreshListenerClient client(refreshPort(), origin());
    ASSERT_TRUE(client.connected()) << "no refresh socket opened";
    const json swapOfAll = {{"c", "ia"}, {"rtrppa", "scss/a1.css scss/a2.css scss/a3.css scss/main.css"}};
    const json swapOfMain = {{"c", "ia"}, {"rtrppa", "scss/main.css"}};

    // Saved until a build reaches the socket (the watcher is then in place).
    std::optional<json> first;
    for (int round = 2; !first && round < 8; ++round) {
        put("scss/_vars.scss", vars(round));
        first = client.nextRefresh(10s);
    }
    ASSERT_TRUE(first) << "no refresh after saving the partial";
    EXPECT_EQ(*first, swapOfAll);
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    while (client.nextRefresh(1s)) {
    }

    const char* const others[] = {"scss/a1.css", "scss/a2.css", "scss/a3.css"};
    ASSERT_EQ(httpStatus(origin() + "/scss/main.css"), 200);
    put("scss/_vars.scss", vars(250));
    std::optional<json> early = client.nextRefresh(30s);
    const auto heard = std::chrono::steady_clock::now();
    ASSERT_TRUE(early) << "no refresh after the page fetched its stylesheet";
    EXPECT_EQ(*early, swapOfMain);
    // It was written when pages heard of it.
    EXPECT_NE(readFile(path("scss/main.css")).find("250"), std::string::npos);
    // The rest waits until the page has fetched it (for a quarter of a
    // second at most), so as not to slow the page's restyling.
    std::this_thread::sleep_for(100ms);
    if (std::chrono::steady_clock::now() - heard < 200ms) {
        for (const char* other : others)
            EXPECT_EQ(readFile(path(other)).find("250"), std::string::npos)
                << other << " was built before the page fetched";
    }
    ASSERT_EQ(httpStatus(origin() + "/scss/main.css"), 200);
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    std::vector<json> rest;
    while (std::optional<json> command = client.nextRefresh(1s)) rest.push_back(*command);
    EXPECT_EQ(json(rest), json::array());
    for (const char* other : others) EXPECT_NE(readFile(path(other)).find("250"), std::string::npos) << other;

    // A page that does not fetch it holds the rest back no longer.
    put("scss/_vars.scss", vars(251));
    std::optional<json> unfetched = client.nextRefresh(30s);
    ASSERT_TRUE(unfetched) << "no refresh after the second save";
    EXPECT_EQ(*unfetched, swapOfMain);
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    for (const char* other : others) EXPECT_NE(readFile(path(other)).find("251"), std::string::npos) << other;
}

// A Sass file saved again the moment its build ended (its output still
// counts as that build's for a while) is built again, and the pages hear of
// it once: a swap of its built stylesheet when that is written, nothing
// before.
TEST_F(PelorinAppSassRefreshTest, ASassFileSavedRightAfterItsBuildRefreshesPagesOnceWithItsOutput) {
    using namespace std::chrono_literals;
    put("index.html",
        "<!doctype html><html><head><title>x</title><link rel=\"stylesheet\" href=\"scss/main.css\">"
        "<link rel=\"stylesheet\" href=\"plain.css\"></head><body><p class=\"sass\">x</p></body></html>\n");
    put("plain.css", "p { margin: 0; }\n");
    auto sass = [](int red) {
        return ".sass { color: rgb(" + std::to_string(red) + ", 2, 3); display: flex; }\n";
    };
    put("scss/main.scss", sass(1));
    startWithProject();
    ASSERT_EQ(process("scss/main.scss").value("errorCount", -1), 0);

    std::unique_ptr<WebSocketTestClient> client;
    ASSERT_TRUE(testing::eventually(
        [&] {
            client = std::make_unique<WebSocketTestClient>(refreshPort());
            return client->connected() && client->upgrade(origin());
        },
        testing::eventuallyDeadline, 100ms))
        << "no refresh socket opened";
    const json swapOfMain = {{"c", "ia"}, {"rtrppa", "scss/main.css"}};
    auto nextRefresh = [&](std::chrono::milliseconds timeout) -> std::optional<json> {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            std::optional<std::string> message = client->nextMessage(100ms);
            if (!message) continue;
            json command = json::parse(*message, nullptr, false);
            if (!command.is_object() || command.value("c", std::string()) != "pnhb") return command;
        }
        return std::nullopt;
    };

    // Saved until a build of it reaches the socket (the watcher is then in
    // place); the next save comes the moment that build is over.
    bool built = false;
    for (int round = 2; !built && round < 8; ++round) {
        put("scss/main.scss", sass(round));
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!built && std::chrono::steady_clock::now() < end)
            if (std::optional<json> command = nextRefresh(500ms)) built = *command == swapOfMain;
    }
    ASSERT_TRUE(built) << "no swap of the built stylesheet after saving the Sass file";
    const std::string before = readFile(path("scss/main.css"));
    put("scss/main.scss", sass(250));

    std::vector<json> heard;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (readFile(path("scss/main.css")) == before && std::chrono::steady_clock::now() < deadline)
        if (std::optional<json> command = nextRefresh(50ms)) heard.push_back(*command);
    ASSERT_NE(readFile(path("scss/main.css")), before) << "the second save was not built";
    ASSERT_EQ(cli({"wait", "--timeout", "60"}, project_).exitCode, 0);
    while (std::optional<json> command = nextRefresh(1s)) heard.push_back(*command);
    EXPECT_EQ(json(heard), json::array({swapOfMain}));
}

}  // namespace
}  // namespace pelorin
