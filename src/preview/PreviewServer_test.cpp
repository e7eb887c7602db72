// The preview server over real sockets on loopback, driven by curl and by a
// small raw client for what curl will not send.
#include "preview/PreviewServer.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/LoopbackClient.h"
#include "platform/testing/LoopbackHTTPServer.h"
#include "preview/PreviewTestFolder.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pelorin {
namespace {

using namespace std::chrono_literals;

// Goes through the shell, so quotes in the command work as they do in a terminal. The exit status
// is dropped: a command that fails or cannot start is noticed by its missing output, which parse()
// turns into status 0.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return output;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// An answer taken apart. Status 0 means that no whole head was read, which makes a closed
// connection or a time-out fail a status check without a separate test for it.
struct Reply {
    int status = 0;
    std::string head;
    std::string body;
    bool hasHeader(const std::string& line) const {
        // The line break before keeps the match at the start of a line and the one after stops a
        // longer value from matching: "Content-Length: 5" is not found in "Content-Length: 50".
        // Upper and lower case count.
        return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }
    bool mentions(const std::string& name) const {
        return head.find("\r\n" + name + ":") != std::string::npos;
    }
};

Reply parse(const std::string& raw) {
    Reply reply;
    auto end = raw.find("\r\n\r\n");
    // The status is the three characters at offset 9, after "HTTP/1.1 ", so a usable answer has at
    // least 12 characters.
    if (end == std::string::npos || raw.size() < 12) return reply;
    // Keeps the line break that ends the last header, because hasHeader() looks for one after the
    // line it wants.
    reply.head = raw.substr(0, end + 2);
    reply.body = raw.substr(end + 4);
    reply.status = std::atoi(raw.substr(9, 3).c_str());
    return reply;
}

using RawClient = testing::LoopbackClient;

// A project's own server's answer: the number of bytes it read of the
// request.
testing::LoopbackHTTPServer::Answer countOfBytesRead(const std::string& request) {
    // The count is itself the body, so Content-Length is the number of its digits: 1234 bytes read
    // give the body "1234" and a length of 4.
    std::string count = std::to_string(request.size());
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(count.size()) +
           "\r\n\r\n" + count;
}

// Gives each test its own folder of files and, after start(), a server on a free loopback port.
// Tests write what they need into the folder, call start() and then talk to `port` through curl()
// or raw(), or through a RawClient when one connection has to carry several requests.
class PreviewServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::PreviewTestFolder::write(folder.publicRoot() + "/pixel.png",
                                          std::string("\x89PNG\r\n\x1a\n", 8));
        std::string big(1 << 20, '\0');
        // Steps of 7 through 26 letters: "a", "h", "o", "v", "c" and so on. As 7 and 26 share no
        // factor, the 26 letters all occur before the pattern repeats, and a piece that is lost or
        // out of place shows unless the shift is a multiple of 26.
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7) % 26);
        testing::PreviewTestFolder::write(folder.publicRoot() + "/big.bin", big);
        bigContent = big;
    }
    // Stops the server while the folder it serves from still exists.
    void TearDown() override { server.reset(); }

    // The project's files; with `externalPort`, always through the
    // project's own server on that port.
    PreviewServerSnapshot snapshot(std::optional<int> externalPort = std::nullopt) {
        // No nonce is drawn, so separate calls give the same injection bytes. Tests rely on that
        // when they compare a served page with snapshot().injectionBytes().
        PreviewServerSnapshot::Inputs in;
        in.documentRoot = folder.publicRoot();
        in.projectRoot = folder.projectRoot();
        if (externalPort) {
            in.externalServer = ExternalServerAddress("127.0.0.1:" + std::to_string(*externalPort));
            in.alwaysUseExternalServer = true;
        }
        return PreviewServerSnapshot(in);
    }
    void start(PreviewServer::Mode mode = PreviewServer::Mode::plaintext(),
               PreviewServer::Limits limits = {}, std::optional<int> externalPort = std::nullopt) {
        // The computer of these tests is called "a" (and "mac", on the local
        // network "mac.local"): requests name it, or an address.
        ledger = std::make_shared<PreviewHostLedger>(std::set<std::string>{"a", "mac", "mac.local"});
        server = std::make_unique<PreviewServer>(snapshot(externalPort), ledger);
        // Has to come before start(), as new limits take effect at the next start.
        server->setLimitsForTesting(limits);
        // Port 0 lets the system choose a free port, so test programs running side by side do not
        // collide. The number is known once start() has returned.
        server->start(0, std::move(mode), "127.0.0.1");
        port = *server->port();
    }
    std::string url(const std::string& path, const char* scheme = "http") {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
    }
    Reply curl(const std::string& arguments) {
        // -i puts the head into the output for parse(), and --path-as-is stops curl from resolving
        // "/../" itself. After five seconds curl gives up, so a server that hangs fails the test
        // and does not block it.
        return parse(run("curl -s -i --max-time 5 --path-as-is " + arguments));
    }
    // Reads until the server closes, so the request must be one that ends the connection: with
    // "Connection: close", over HTTP/1.0, or one that is refused with a close. Otherwise the call
    // waits for the client's time-out.
    Reply raw(const std::string& request) {
        RawClient client(port);
        client.send(request);
        return parse(client.readUntilClosed());
    }

    testing::PreviewTestFolder folder;
    std::string bigContent;
    std::shared_ptr<PreviewHostLedger> ledger;
    // Declared after the folder and so destroyed before it.
    std::unique_ptr<PreviewServer> server;
    int port = 0;
};

TEST_F(PreviewServerTest, ServesFilesWithTheirTypesAndIndexFiles) {
    start();
    struct Case {
        const char* path;
        int status;
        const char* type;
        std::string body;
    };
    // Pages with a place for it get the refresh preamble; others are served as they are.
    const std::string injectedPage =
        "<html><head>" + snapshot().injectionBytes() + "</head><body>page</body></html>";
    // The page in "/page.html" has a head element and gets the preamble there; the short pages
    // without one are expected back byte for byte.
    const Case cases[] = {
        {"/style.css", 200, "text/css; charset=utf-8", "body { color: red; }"},
        {"/page.html", 200, "text/html; charset=utf-8", injectedPage},
        {"/sub/data.txt", 200, "text/plain; charset=utf-8", "0123456789abcdefghijklmnopqrstuvwxyz"},
        {"/", 200, "text/html; charset=utf-8", "<p>index.htm</p>"},
        {"/docs/", 200, "text/html; charset=utf-8", "<p>docs</p>"},
        {"/a%20b.html", 200, "text/html; charset=utf-8", "space"},
        {"/in-project.txt", 200, "text/plain; charset=utf-8", "project readme"},
        {"/only-in-project.css", 200, "text/css; charset=utf-8", "p{}"},
    };
    for (const auto& c : cases) {
        auto reply = curl(url(c.path));
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_TRUE(reply.hasHeader(std::string("Content-Type: ") + c.type)) << c.path << "\n" << reply.head;
        EXPECT_EQ(reply.body, c.body) << c.path;
        EXPECT_TRUE(reply.hasHeader("Cache-Control: max-age=0, no-cache, no-store, must-revalidate"))
            << c.path;
        // curl sends no Origin header here, so the answer has nothing to say about origins.
        EXPECT_FALSE(reply.mentions("Access-Control-Allow-Origin")) << c.path;
    }
    auto png = curl(url("/pixel.png"));
    EXPECT_TRUE(png.hasHeader("Content-Type: image/png"));
    EXPECT_EQ(png.body.size(), 8u);

    // A folder asked for without its closing slash is redirected, and the slash goes in front of
    // the query. Without the redirect, relative links in the folder's index page would resolve one
    // level too high.
    auto redirect = curl(url("/docs?x=1"));
    EXPECT_EQ(redirect.status, 307);
    EXPECT_TRUE(redirect.hasHeader("Location: /docs/?x=1"));

    auto head = curl("-I " + url("/sub/data.txt"));
    EXPECT_EQ(head.status, 200);
    // 36 is the ten digits and 26 letters of data.txt: HEAD announces the length that GET would
    // send, without the bytes.
    EXPECT_TRUE(head.hasHeader("Content-Length: 36"));
    EXPECT_EQ(head.body, "");

    auto big = curl(url("/big.bin"));
    EXPECT_EQ(big.status, 200);
    // Compared inside EXPECT_TRUE so that a failure prints a size and not two texts of 1 MiB.
    EXPECT_TRUE(big.body == bigContent) << big.body.size();
}

// The file is "0" to "9" followed by "a" to "z", 36 bytes, so an offset can be read off the
// answer: byte 10 is "a" and byte 30 is "u". Both ends of a range count, which makes 0-4 five
// bytes long.
TEST_F(PreviewServerTest, AnswersByteRanges) {
    start();
    auto single = curl("-r 0-4 " + url("/sub/data.txt"));
    EXPECT_EQ(single.status, 206);
    EXPECT_TRUE(single.hasHeader("Content-Range: bytes 0-4/36"));
    EXPECT_TRUE(single.hasHeader("Content-Length: 5"));
    EXPECT_EQ(single.body, "01234");

    // A range without a start counts from the end: the last 6 of 36 bytes are 30 to 35, the same
    // bytes that the open range "30-" below asks for.
    auto suffix = curl("-r -6 " + url("/sub/data.txt"));
    EXPECT_EQ(suffix.status, 206);
    EXPECT_EQ(suffix.body, "uvwxyz");

    auto open = curl("-r 30- " + url("/sub/data.txt"));
    EXPECT_EQ(open.body, "uvwxyz");

    // Asked for in descending order and expected in ascending order, each part with its own type
    // and Content-Range.
    auto multi = curl("-r 10-11,0-1 " + url("/sub/data.txt"));
    EXPECT_EQ(multi.status, 206);
    auto typeAt = multi.head.find("Content-Type: multipart/byteranges; boundary=");
    ASSERT_NE(typeAt, std::string::npos);
    auto boundaryAt = typeAt + std::string("Content-Type: multipart/byteranges; boundary=").size();
    // The boundary is the server's choice, so it is read from the header up to the end of that
    // line and then used to build the expected body.
    std::string boundary = multi.head.substr(boundaryAt, multi.head.find("\r\n", boundaryAt) - boundaryAt);
    EXPECT_EQ(multi.body,
              "\r\n--" + boundary +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Range: bytes 0-1/36\r\n\r\n01"
                  "\r\n--" +
                  boundary +
                  "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Range: bytes 10-11/36\r\n\r\nab"
                  "\r\n--" +
                  boundary + "--\r\n");
    // The length covers the delimiters and part headers too, not just the four bytes of content.
    EXPECT_TRUE(multi.hasHeader("Content-Length: " + std::to_string(multi.body.size())));

    // Starts past the end, so nothing can be sent; the 416 names the real size in place of a
    // range.
    auto beyond = curl("-r 100- " + url("/sub/data.txt"));
    EXPECT_EQ(beyond.status, 416);
    EXPECT_TRUE(beyond.hasHeader("Content-Range: bytes */36"));

    // A range that ends before it starts is not valid, and an invalid Range header is ignored: the
    // whole file comes with 200, not 416.
    auto ignored = curl("-H 'Range: bytes=5-1' " + url("/sub/data.txt"));
    EXPECT_EQ(ignored.status, 200);
    EXPECT_EQ(ignored.body.size(), 36u);

    // A range deep inside a file larger than one streaming chunk.
    auto deep = curl("-r 600000-600009 " + url("/big.bin"));
    EXPECT_EQ(deep.body, bigContent.substr(600000, 10));
}

// Written and encoded parent steps, links, hidden and project files, and a file that does not
// exist are all to look alike from outside: the same 404, so a refusal does not reveal that
// something is there.
TEST_F(PreviewServerTest, RefusesEveryWayOutOfTheProjectWith404) {
    start();
    const char* targets[] = {
        "/../outside/secret.txt",
        "/%2e%2e/outside/secret.txt",
        "/%2E%2E%2Foutside%2Fsecret.txt",
        "/sub/../../../outside/secret.txt",
        "/out-link.txt",
        "/relative-out.txt",
        "/out-dir/secret.txt",
        "/.env",
        "/.env.local",
        "/.envrc",
        "/.npmrc",
        "/.htpasswd",
        "/.git/config",
        "/config.pelorin3",
        "/env-link.txt",
        "/fifo.txt",
        "/missing.html",
    };
    for (const char* target : targets) {
        // The time counts as well as the status: opening a named pipe for reading blocks until
        // someone writes to it, and a request stuck like that would hold up a server thread.
        auto started = std::chrono::steady_clock::now();
        // Sent by hand, so the target reaches the server exactly as written here.
        auto reply =
            raw(std::string("GET ") + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.status, 404) << target;
        EXPECT_EQ(reply.body.find("SECRET"), std::string::npos) << target;
        EXPECT_EQ(reply.body.find("outside secret"), std::string::npos) << target;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << target;
    }
    // curl with its own path handling, for good measure.
    EXPECT_EQ(curl(url("/%2e%2e/outside/secret.txt")).status, 404);
}

TEST_F(PreviewServerTest, RefusesPrivateKeysAndCredentialFilesAtAnyDepthAsOtherSecrets) {
    namespace fs = std::filesystem;
    const std::string site = folder.publicRoot();
    // Makes the missing parent folders first, so the cases can name paths of any depth.
    auto put = [](const std::string& path, const std::string& content) {
        fs::create_directories(fs::path(path).parent_path());
        testing::PreviewTestFolder::write(path, content);
    };
    struct Case {
        const char* path;
        bool refused;
    };
    // The cases come in near pairs that mark the border: "id_rsa.old" is refused and "id_rsa.pub"
    // served, "server.KEY" is refused and "keynote.key.txt" served. Upper-case spellings are
    // refused like lower-case ones.
    const Case cases[] = {
        {"/.ssh/id_rsa", true},
        {"/.ssh/config", true},
        {"/id_rsa", true},
        {"/sub/id_ed25519", true},
        {"/ID_ECDSA", true},
        {"/deploy/id_dsa", true},
        {"/id_ed25519_sk", true},
        {"/backup/id_rsa.old", true},
        {"/id_rsa_work", true},
        {"/.aws/credentials", true},
        {"/sub/.AWS/config", true},
        {"/.git-credentials", true},
        {"/.netrc", true},
        {"/sub/deep/.pgpass", true},
        {"/.docker/config.json", true},
        {"/.gnupg/private-keys-v1.d/a.key", true},
        {"/certs/server.pem", true},
        {"/certs/server.KEY", true},
        {"/a/b/c/localhost-key.pem", true},
        // Public by nature, or merely named alike.
        {"/id_rsa.pub", false},
        {"/id_ed25519_work.pub", false},
        {"/certs/ca.crt", false},
        {"/id_card.png", false},
        {"/identity.html", false},
        {"/ssh/guide.html", false},
        {"/aws.json", false},
        {"/docs/netrc.md", false},
        {"/keys.json", false},
        {"/pem.css", false},
        {"/keynote.key.txt", false},
    };
    // The content says what should happen to the file, so one look at a body tells whether a
    // refused file got out.
    for (const Case& c : cases) put(site + c.path, c.refused ? "SECRET" : "public");
    // Links with harmless names that lead to a key or into a folder of keys,
    // and a key of the project reached from the served folder.
    put(folder.projectRoot() + "/deploy/site.key", "SECRET");
    // The name that is asked for is harmless in each of these links; what has to be judged is the
    // place it leads to.
    fs::create_symlink(site + "/.ssh", site + "/keys");
    fs::create_symlink(site + "/.aws/credentials", site + "/innocent.txt");
    fs::create_symlink(folder.projectRoot() + "/deploy/site.key", site + "/project-key.txt");
    fs::create_symlink(folder.projectRoot() + "/deploy", site + "/deploy-link");
    start();

    // The reference answer: a file known to be refused. The others are compared with it in status
    // and content type.
    const Reply existing = curl(url("/.npmrc"));
    ASSERT_EQ(existing.status, 404);
    const std::string type = existing.head.substr(existing.head.find("Content-Type:"));
    const auto refusedLike = [&](const std::string& path) {
        SCOPED_TRACE(path);
        // HEAD as well as GET, since a head that differed would give away that the file exists.
        for (const char* method : {"", "-I "}) {
            const Reply reply = curl(method + url(path));
            EXPECT_EQ(reply.status, existing.status) << method << reply.head;
            EXPECT_TRUE(reply.hasHeader(type.substr(0, type.find("\r\n")))) << reply.head;
            EXPECT_EQ(reply.body.find("SECRET"), std::string::npos);
        }
    };
    for (const Case& c : cases) {
        if (c.refused) {
            refusedLike(c.path);
        } else {
            const Reply reply = curl(url(c.path));
            EXPECT_EQ(reply.status, 200) << c.path;
            EXPECT_EQ(reply.body, "public") << c.path;
        }
    }
    // The first is a folder of keys asked for directly; the others are reached through the links
    // made above.
    for (const char* path : {"/.ssh/", "/keys/id_rsa", "/keys/config", "/innocent.txt", "/project-key.txt",
                             "/deploy-link/site.key"})
        refusedLike(path);
}

// One answer read off a keep-alive connection.
Reply exchangeOn(RawClient& client, const std::string& method, const std::string& path) {
    // Sends one request and reads exactly its answer, so that the next call on the same connection
    // starts at a status line. It suits answers with a Content-Length; without that header, what
    // came with the head is returned.
    client.send(method + " " + path + " HTTP/1.1\r\nHost: a\r\n\r\n");
    Reply reply = parse(client.readUntil("\r\n\r\n"));
    const auto at = reply.head.find("\r\nContent-Length: ");
    // HEAD announces a length but sends no body, and waiting for one would run into the time-out.
    if (at == std::string::npos || method == "HEAD") return reply;
    // 18 is the length of the text searched for, its line break included, so the number starts
    // right there.
    const std::size_t length = std::stoul(reply.head.substr(at + 18));
    // The read for the head may have brought part of the body along; only the missing rest is
    // asked for.
    if (reply.body.size() < length) reply.body += client.read(length - reply.body.size());
    return reply;
}

// The server may keep a page it has prepared. This checks that a kept page is dropped after an
// edit that leaves size and modification time as they were, both for a file rewritten in place and
// for one replaced by a rename.
TEST_F(PreviewServerTest, ServesAnEditedPageNewAtOnceEvenWhenItsSizeAndTimesStayTheSame) {
    namespace fs = std::filesystem;
    // A page short enough to go out with its head, and one sent from its
    // sealed copy.
    const std::string small = "<html><head></head><body>" + std::string(1000, 'a') + "</body></html>";
    const std::string large = "<html><head></head><body>" + std::string(200000, 'a') + "</body></html>";
    // Swaps four letters for four others, so the length does not change. The first "aaaa" lies in
    // the page's body, outside the tags.
    auto edited = [](std::string page) { return page.replace(page.find("aaaa"), 4, "bbbb"); };
    struct Case {
        const char* name;
        const std::string& page;
        bool renamedOver;  // else rewritten in place
    };
    const Case cases[] = {
        {"small-in-place.html", small, false},
        {"small-renamed.html", small, true},
        {"large-in-place.html", large, false},
        {"large-renamed.html", large, true},
    };
    for (const auto& c : cases) testing::PreviewTestFolder::write(folder.publicRoot() + "/" + c.name, c.page);
    // Pages changed within the last second are never kept: let these settle.
    std::this_thread::sleep_for(1200ms);
    start();
    const std::string injection = snapshot().injectionBytes();
    // What the server should send: the page with the preamble put in just before the closing head
    // tag.
    auto served = [&](std::string page) { return page.insert(page.find("</head>"), injection); };

    RawClient client(port);
    for (const auto& c : cases) {
        const std::string path = folder.publicRoot() + "/" + c.name;
        // Twice, so that the second comes from the kept page.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(exchangeOn(client, "GET", std::string("/") + c.name).body, served(c.page)) << c.name;
        auto head = exchangeOn(client, "HEAD", std::string("/") + c.name);
        // The length has to include the preamble, though HEAD sends neither it nor the page.
        EXPECT_TRUE(head.hasHeader("Content-Length: " + std::to_string(served(c.page).size()))) << c.name;

        // The same size, and the modification time put back to the
        // nanosecond.
        struct stat before {};
        // Read before the edit, since writing the file changes the very time that is to be put
        // back.
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // For a rename the new page is finished under another name, times included, and then moved
        // over the old one. Moving keeps the modification time, but the path now leads to a
        // different inode.
        const std::string written = c.renamedOver ? path + ".tmp" : path;
        testing::PreviewTestFolder::write(written, edited(c.page));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        // A program can set the access and modification times but not the inode's change time, so
        // that one still moves when a file is rewritten in place.
        ASSERT_EQ(::utimensat(AT_FDCWD, written.c_str(), times, 0), 0);
        if (c.renamedOver) fs::rename(written, path);

        // Asked at once on the same connection, with no pause in which a kept page could expire.
        EXPECT_EQ(exchangeOn(client, "GET", std::string("/") + c.name).body, served(edited(c.page))) << c.name;
    }
}

// The same path is asked for before and after it starts to lead out of the project, on one
// connection. An earlier permission for the path must not carry over to the second request.
TEST_F(PreviewServerTest, RefusesAPathThatALinkSwappedInLeadsOutAtOnce) {
    namespace fs = std::filesystem;
    const std::string root = folder.publicRoot();
    const std::string outside = folder.base() + "/outside";
    // Has the same name as the file in the served folder, so that the swapped folder leads to an
    // existing file: a 404 then means refused, not missing.
    testing::PreviewTestFolder::write(outside + "/data.txt", "outside data");
    testing::PreviewTestFolder::write(root + "/plain.txt", "plain");
    fs::create_symlink(folder.projectRoot() + "/readme.txt", root + "/swapped.txt");
    fs::create_directories(root + "/folder");
    testing::PreviewTestFolder::write(root + "/folder/data.txt", "inside data");
    struct Case {
        const char* target;
        std::string inside;                 // served before the swap
        std::function<void()> leadOut;      // then the path leads out
    };
    // A link cannot be made over an existing name. It is made beside it and moved into place,
    // which replaces the old entry in one step, so the path exists throughout.
    auto replaceWithLink = [](const std::string& to, const std::string& at) {
        fs::create_symlink(to, at + ".new");
        fs::rename(at + ".new", at);
    };
    // Three ways out: a plain file becomes a link, a link within the project gets a new target,
    // and a parent folder is replaced while the last part of the path stays the same.
    const Case cases[] = {
        {"/plain.txt", "plain", [&] { replaceWithLink(outside + "/secret.txt", root + "/plain.txt"); }},
        {"/swapped.txt", "project readme", [&] { replaceWithLink(outside + "/secret.txt", root + "/swapped.txt"); }},
        {"/folder/data.txt", "inside data",
         [&] {
             fs::rename(root + "/folder", root + "/folder-was");
             fs::create_symlink(outside, root + "/folder");
         }},
    };
    start();
    RawClient client(port);
    for (const auto& c : cases) {
        auto before = exchangeOn(client, "GET", c.target);
        EXPECT_EQ(before.status, 200) << c.target;
        EXPECT_EQ(before.body, c.inside) << c.target;
        c.leadOut();
        auto after = exchangeOn(client, "GET", c.target);
        EXPECT_EQ(after.status, 404) << c.target;
        EXPECT_EQ(after.body.find("outside"), std::string::npos) << c.target;
    }
}

// Small files are kept in memory by each server thread: every thread sees
// an edit at once (even one that keeps size and modification time), and a
// kept file whose path now leads out, or that became a named pipe, is
// refused at once, on every connection. Ranges and HEAD of a kept file
// answer as for any file, and the connection goes on after each.
TEST_F(PreviewServerTest, KeptSmallFilesAreServedNewOrRefusedAtOnceOnEveryThread) {
    namespace fs = std::filesystem;
    const std::string root = folder.publicRoot();
    const std::string outside = folder.base() + "/outside";
    // Named like the file in "/folder", so that the folder swapped in later does hold a file to
    // find.
    testing::PreviewTestFolder::write(outside + "/kept.css", "outside data");
    auto replaceWithLink = [](const std::string& to, const std::string& at) {
        fs::create_symlink(to, at + ".new");
        fs::rename(at + ".new", at);
    };
    struct Case {
        std::string target;
        std::string before;
        std::function<void(const std::string& path)> change;
        // Absent stands for a 404; otherwise the exact new content.
        std::optional<std::string> after;  // none: refused
    };
    // 17 bytes long, as is the edited rule with "tan" in it, so the size gives no hint of the
    // change. Bytes 4 to 8 are "color", which the range request below fetches.
    const std::string rule = "p { color: red; }";
    const Case cases[] = {
        {"/edited.css", rule,
         [](const std::string& path) {
             // The same size, and the modification time put back to the
             // nanosecond.
             struct stat before {};
             // An ASSERT here leaves just this lambda, not the test; the failure is still
             // recorded.
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             testing::PreviewTestFolder::write(path, "p { color: tan; }");
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         "p { color: tan; }"},
        {"/renamed.css", rule,
         [](const std::string& path) {
             // This one keeps its size but not its modification time; a different file now lies at
             // the path.
             testing::PreviewTestFolder::write(path + ".tmp", "p { color: tan; }");
             fs::rename(path + ".tmp", path);
         },
         "p { color: tan; }"},
        {"/linked.css", rule, [&](const std::string& path) { replaceWithLink(outside + "/kept.css", path); },
         std::nullopt},
        {"/folder/kept.css", rule,
         [&](const std::string&) {
             fs::rename(root + "/folder", root + "/folder-was");
             fs::create_symlink(outside, root + "/folder");
         },
         std::nullopt},
        {"/piped.css", rule,
         [](const std::string& path) {
             // The name has to be free before a pipe can be made there. A server that opened it as
             // an ordinary file would wait for a writer.
             fs::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         std::nullopt},
    };
    fs::create_directories(root + "/folder");
    for (const auto& c : cases) testing::PreviewTestFolder::write(root + c.target, c.before);
    // Files changed within the last second are never kept: let these settle.
    std::this_thread::sleep_for(1200ms);
    start();

    // Connections go to the server's threads in turn: twice as many as
    // threads reach each of them.
    std::vector<std::unique_ptr<RawClient>> clients;
    // With 4 processors this makes 10 connections, a few more than two for each thread. They stay
    // open for the whole test, so the same threads are asked before and after the change.
    for (unsigned i = 0; i < 2 * PreviewServer::usableProcessors() + 2; ++i)
        clients.push_back(std::make_unique<RawClient>(port));
    // Fills the memory of the threads first: the changes below come after the last connection has
    // been through the files.
    for (auto& client : clients) {
        for (const auto& c : cases) {
            // Twice, so that the second comes from the kept copy.
            for (int i = 0; i < 2; ++i) EXPECT_EQ(exchangeOn(*client, "GET", c.target).body, c.before) << c.target;
            auto head = exchangeOn(*client, "HEAD", c.target);
            EXPECT_EQ(head.status, 200) << c.target;
            EXPECT_TRUE(head.hasHeader("Content-Length: " + std::to_string(c.before.size()))) << c.target;
            // A range of a kept file is cut from the copy in memory and has to match the file's
            // own bytes.
            client->send("GET " + c.target + " HTTP/1.1\r\nHost: a\r\nRange: bytes=4-8\r\n\r\n");
            Reply range = parse(client->readUntil("\r\n\r\n"));
            if (range.body.size() < 5) range.body += client->read(5 - range.body.size());
            EXPECT_EQ(range.status, 206) << c.target;
            EXPECT_EQ(range.body, c.before.substr(4, 5)) << c.target;
        }
    }
    // Everything is changed before anyone asks again, so a thread that had not noticed would
    // answer with its old copy.
    for (const auto& c : cases) c.change(root + c.target);
    for (auto& client : clients) {
        for (const auto& c : cases) {
            auto reply = exchangeOn(*client, "GET", c.target);
            if (c.after) {
                EXPECT_EQ(reply.status, 200) << c.target;
                EXPECT_EQ(reply.body, *c.after) << c.target;
            } else {
                EXPECT_EQ(reply.status, 404) << c.target;
                // The outside files hold the word "outside", so its absence shows that none of
                // their content got into the error page.
                EXPECT_EQ(reply.body.find("outside"), std::string::npos) << c.target;
            }
        }
    }
}

TEST_F(PreviewServerTest, ChecksTheHostHeaderBeforeUsingIt) {
    start();
    // A slash, a space and an at sign cannot be part of a host name and port. The answer is 400,
    // unlike the 421 for a well-formed name that belongs to another computer.
    for (const char* host : {"evil.example/x", "a b", "x@y"}) {
        auto reply = raw(std::string("GET / HTTP/1.1\r\nHost: ") + host + "\r\n\r\n");
        EXPECT_EQ(reply.status, 400) << host;
    }
    // HTTP/1.1 requires a Host header, HTTP/1.0 does not: the same omission is an error here and
    // fine in the next line.
    EXPECT_EQ(raw("GET / HTTP/1.1\r\n\r\n").status, 400);
    EXPECT_EQ(raw("GET /style.css HTTP/1.0\r\n\r\n").status, 200);
}

TEST_F(PreviewServerTest, EnforcesItsLimits) {
    PreviewServer::Limits limits;
    // Small enough to go past with a few chunks; the other limits keep their defaults.
    limits.maximumRequestBodySize = 1000;
    start(PreviewServer::Mode::plaintext(), limits);

    // The target alone takes 70000 bytes, more than the server accepts for a head.
    auto bigHead = raw("GET /" + std::string(70000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(bigHead.status, 431);

    // Answered right after the head, with the body never sent.
    RawClient announced(port);
    // The announced length is over the limit by itself, so the refusal need not wait for any body.
    // The connection must then close, since bytes of that body could still follow and be taken for
    // a request.
    announced.send("POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 2000000000\r\n\r\n");
    auto tooLarge = parse(announced.readUntilClosed());
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_TRUE(tooLarge.hasHeader("Connection: close"));
    EXPECT_FALSE(announced.timedOut());

    RawClient chunked(port);
    chunked.send("POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n");
    // 1f4 is 500 in hexadecimal. A chunked body announces no total, so it is counted as it
    // arrives: two chunks make 1000, the limit itself, and the third makes 1500.
    for (int i = 0; i < 3; ++i) chunked.send("1f4\r\n" + std::string(500, 'x') + "\r\n");
    EXPECT_EQ(parse(chunked.readUntilClosed()).status, 413);

    RawClient expecting(port);
    expecting.send("PUT /x.txt HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    // 25 bytes are the whole interim answer, blank line included. The body goes out after it, as a
    // client that waits for permission would do.
    EXPECT_EQ(expecting.readAtLeast(25), "HTTP/1.1 100 Continue\r\n\r\n");
    expecting.send("body");
    // The connection stays open after this answer, so the end is recognised by the last words of
    // the page and not by a close.
    auto afterContinue = parse(expecting.readUntil("on its own."));
    EXPECT_EQ(afterContinue.status, 200);

    auto options = raw("OPTIONS / HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(options.status, 204);
    // An answer with status 204 has no body and must not carry a length.
    EXPECT_FALSE(options.mentions("Content-Length"));
    EXPECT_TRUE(options.hasHeader("Access-Control-Max-Age: 0"));
}

TEST_F(PreviewServerTest, KeepsConnectionsAliveAndAnswersPipelinedRequestsInOrder) {
    start();
    RawClient client(port);
    // Sent in one go, so the second and third request are already there while the first is
    // answered. The last asks for the close that ends the reading below.
    client.send(
        "GET /sub/data.txt HTTP/1.1\r\nHost: a\r\n\r\nGET /style.css HTTP/1.1\r\nHost: a\r\n\r\n"
        "HEAD /page.html HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    std::string all = client.readUntilClosed();
    EXPECT_FALSE(client.timedOut());
    auto first = all.find("0123456789abcdefghijklmnopqrstuvwxyz");
    auto second = all.find("body { color: red; }");
    // The page is 43 bytes long and the preamble is added to it. That length identifies the HEAD
    // answer, which has no content to search for.
    auto third = all.find("Content-Length: " + std::to_string(43 + snapshot().injectionBytes().size()));
    ASSERT_NE(first, std::string::npos) << all;
    ASSERT_NE(second, std::string::npos) << all;
    ASSERT_NE(third, std::string::npos) << all;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_TRUE(all.ends_with("\r\n\r\n"));  // HEAD: no body

    RawClient old(port);
    // HTTP/1.0 without a keep-alive request: the server closes after the answer unasked, and its
    // status line names the older version.
    old.send("GET /style.css HTTP/1.0\r\n\r\n");
    auto reply = parse(old.readUntilClosed());
    EXPECT_FALSE(old.timedOut());
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.head.starts_with("HTTP/1.0 200 OK"));
}

// Reads answers off one keep-alive connection in pieces of `pieceSize`
// bytes, so that heads and bodies arrive split anywhere; what follows an
// answer stays for the next one.
class AnswerReader {
  public:
    AnswerReader(RawClient& client, std::size_t pieceSize) : client_(client), pieceSize_(pieceSize) {}

    // The next answer, its body as long as its Content-Length says (none
    // for HEAD); status 0 when the connection ended before it was whole.
    Reply next(bool headOnly = false) {
        // First collects until the blank line, then as many bytes as the head announces. Both
        // waits go through more(), and when that gives up the empty Reply with status 0 is
        // returned.
        std::size_t end;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!more()) return {};
        Reply reply = parse(pending_.substr(0, end + 4));
        // Takes the head out of the buffer and leaves what came behind it, which may be the body
        // or already the next answer.
        pending_.erase(0, end + 4);
        std::size_t length = 0;
        if (auto at = reply.head.find("\r\nContent-Length: "); at != std::string::npos && !headOnly)
            length = std::stoul(reply.head.substr(at + 18));
        while (pending_.size() < length)
            if (!more()) return {};
        reply.body = pending_.substr(0, length);
        pending_.erase(0, length);
        return reply;
    }
    // True when nothing came beyond the answers read so far: a stray byte after a body would be
    // left here.
    bool drained() const { return pending_.empty(); }

  private:
    // Whatever has arrived, at most one piece.
    bool more() {
        // Waits up to ten seconds. Time-out, close and error are all reported as false, as none of
        // them brings more bytes.
        pollfd ready{client_.descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, 10000) <= 0) return false;
        // A small piece keeps the socket's buffer full for longer, which is what forces the server
        // into partial writes.
        std::string piece(pieceSize_, '\0');
        const ssize_t n = ::recv(client_.descriptor(), piece.data(), piece.size(), 0);
        if (n <= 0) return false;
        pending_.append(piece.data(), static_cast<std::size_t>(n));
        return true;
    }

    // Borrowed: the client has to outlive the reader.
    RawClient& client_;
    std::size_t pieceSize_;
    std::string pending_;
};

// Bytes that depend on position and seed. The byte is bits 11 to 18 of the product, so the pattern
// repeats after 524288 bytes and not at a chunk size such as 65536: a chunk sent twice or left out
// is noticed.
std::string patterned(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 11);
    return bytes;
}

// Files on either side of the size read whole and sent with their head, and
// ones the kernel copies, to a client that reads in odd pieces, slowly
// enough that the larger answers fill the socket and go out in parts.
TEST_F(PreviewServerTest, SendsFilesOfEverySizeWholeThroughPartialWrites) {
    // Empty, one byte, one below, at and one above 65536, and larger sizes that are no round
    // multiple of anything, so that the last part sent is a short one.
    const std::vector<std::size_t> sizes = {0, 1, 4093, 65535, 65536, 65537, 200003, 3 * 1048576 + 7};
    for (std::size_t size : sizes)
        testing::PreviewTestFolder::write(folder.publicRoot() + "/sized-" + std::to_string(size) + ".bin",
                                          patterned(size, static_cast<unsigned>(size)));
    start();
    // Each reader speed gets its own connection, which carries the whole list of files one after
    // the other.
    for (std::size_t pieceSize : {std::size_t{7}, std::size_t{4093}, std::size_t{65536}}) {
        SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
        RawClient client(port);
        AnswerReader reader(client, pieceSize);
        for (std::size_t size : sizes) {
            SCOPED_TRACE("a file of " + std::to_string(size) + " bytes");
            // Reading 3 MB seven bytes at a time takes long: the largest
            // file goes only to the faster readers.
            if (pieceSize == 7 && size > 1048576) continue;
            const std::string path = "/sized-" + std::to_string(size) + ".bin";
            ASSERT_TRUE(client.send("GET " + path + " HTTP/1.1\r\nHost: a\r\n\r\n"));
            Reply reply = reader.next();
            ASSERT_EQ(reply.status, 200) << reply.head;
            EXPECT_TRUE(reply.hasHeader("Content-Length: " + std::to_string(size))) << reply.head;
            // The seed is the size, so the content of one file is not simply the start of another.
            EXPECT_TRUE(reply.body == patterned(size, static_cast<unsigned>(size)));
            // A HEAD between two GETs also tests the boundary: if body bytes were sent with it,
            // they would be read as the start of the next answer.
            ASSERT_TRUE(client.send("HEAD " + path + " HTTP/1.1\r\nHost: a\r\n\r\n"));
            Reply head = reader.next(true);
            EXPECT_EQ(head.status, 200) << head.head;
            EXPECT_TRUE(head.hasHeader("Content-Length: " + std::to_string(size))) << head.head;
        }
        // Checked at the end, when the last answer has no follower that would trip over surplus
        // bytes.
        EXPECT_TRUE(reader.drained());
    }
}

// Requests of every kind sent at once, in one stream cut at odd places, are
// answered in order on the one connection, each whole.
TEST_F(PreviewServerTest, AnswersAMixedPipelinedSequenceInOrder) {
    // A little over 65536 bytes, so that the range 65530-65545 below lies across that offset: 6
    // bytes before it and 10 from it on.
    const std::string medium = patterned(70000, 3);
    testing::PreviewTestFolder::write(folder.publicRoot() + "/medium.bin", medium);
    start();
    struct Case {
        std::string request;
        int status;
        std::string body;  // what the body is, or holds for a page
        bool headOnly = false;
    };
    const std::string injected = snapshot().injectionBytes();
    // Short and long answers, ranges, errors and a HEAD alternate, so that a leftover from one
    // kind of answer would damage one of another kind. The last request asks for the close.
    const std::vector<Case> cases = {
        {"GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n", 200, "body { color: red; }"},
        {"GET /big.bin HTTP/1.1\r\nHost: a\r\n\r\n", 200, bigContent},
        {"HEAD /big.bin HTTP/1.1\r\nHost: a\r\n\r\n", 200, "", true},
        {"GET /sub/data.txt HTTP/1.1\r\nHost: a\r\nRange: bytes=10-19\r\n\r\n", 206, "abcdefghij"},
        {"GET /medium.bin HTTP/1.1\r\nHost: a\r\nRange: bytes=65530-65545\r\n\r\n", 206,
         medium.substr(65530, 16)},
        {"GET /missing.css HTTP/1.1\r\nHost: a\r\n\r\n", 404, "missing.css"},
        {"GET /page.html HTTP/1.1\r\nHost: a\r\n\r\n", 200, injected},
        {"GET /../outside.txt HTTP/1.1\r\nHost: a\r\n\r\n", 404, ""},
        {"GET /medium.bin HTTP/1.1\r\nHost: a\r\n\r\n", 200, medium},
        {"GET /pixel.png HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200,
         std::string("\x89PNG\r\n\x1a\n", 8)},
    };
    std::string stream;
    // One stream without any pause for answers; the request borders are left to the server to
    // find.
    for (const Case& c : cases) stream += c.request;
    RawClient client(port);
    // Piece sizes run 1, 4, 13, 40, 24, 73, 26 and so on, at most 97, so the cuts fall inside
    // request lines, header names and line breaks.
    for (std::size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 3 % 97 + 1)
        ASSERT_TRUE(client.send(std::string_view(stream).substr(at, piece)));
    AnswerReader reader(client, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        Reply reply = reader.next(c.headOnly);
        ASSERT_EQ(reply.status, c.status) << reply.head;
        if (c.headOnly) {
            EXPECT_TRUE(reply.hasHeader("Content-Length: " + std::to_string(bigContent.size())));
        } else if (c.status == 404 || c.request.starts_with("GET /page.html")) {
            // Error pages and the injected page are searched for a part, as their full text is not
            // spelled out here; the others must match exactly.
            EXPECT_NE(reply.body.find(c.body), std::string::npos);
        } else {
            EXPECT_TRUE(reply.body == c.body) << reply.body.size() << " bytes";
        }
    }
    // After the tenth answer there is nothing more to read, and the connection ends by the
    // server's close, not by the client's time-out.
    EXPECT_TRUE(client.readUntilClosed().empty());
    EXPECT_FALSE(client.timedOut());
}

// As many browsers at once as a busy page opens and more: every connection
// is let in and every request answered, none closed to make room.
TEST_F(PreviewServerTest, AnswersTwoHundredKeepAliveClientsAtOnce) {
    start();
    // Well below the default limits of 1024 connections and 512 for one address, so none of them
    // may be closed to make room.
    constexpr int clients = 200;
    constexpr int requestsEach = 5;
    // The threads count their successes and the checks come after the joins. A thread that fails
    // returns early, and its missing answers show in the sum.
    std::atomic<int> good{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    threads.reserve(clients);
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            RawClient client(port);
            AnswerReader reader(client, 65536);
            // Every connection is open before any asks for anything.
            ready.fetch_add(1);
            while (ready.load() < clients) std::this_thread::sleep_for(1ms);
            for (int r = 0; r < requestsEach; ++r) {
                // Requests 0, 2 and 4 take the small file, 1 and 3 the one of 1 MiB, so
                // connections at different stages compete for the server's threads.
                const bool css = r % 2 == 0;
                if (!client.send(std::string("GET ") + (css ? "/style.css" : "/big.bin") +
                                 " HTTP/1.1\r\nHost: a\r\n\r\n"))
                    return;
                Reply reply = reader.next();
                if (reply.status == 200 && reply.body == (css ? "body { color: red; }" : bigContent))
                    good.fetch_add(1);
            }
        });
    for (auto& thread : threads) thread.join();
    // 200 clients with 5 requests make 1000 answers.
    EXPECT_EQ(good.load(), clients * requestsEach);
}

// Long answers only: 64 clients fetch 1 MiB eight times each over a connection that is kept. A
// request is sent after the previous answer was read in full, so what arrives belongs to one
// answer.
TEST_F(PreviewServerTest, ServesManyClientsAtOnce) {
    start();
    constexpr int clients = 64;
    constexpr int requestsEach = 8;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    threads.reserve(clients);
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            RawClient client(port);
            for (int r = 0; r < requestsEach; ++r) {
                // The last request asks for the close, so the connection ends by agreement.
                bool last = r == requestsEach - 1;
                client.send(std::string("GET /big.bin HTTP/1.1\r\nHost: a\r\n") +
                            (last ? "Connection: close\r\n" : "") + "\r\n");
                // Ten seconds without data count as failure. Under this load a client may have to
                // wait for its turn, so the limit is a generous one.
                std::string head = client.readAtLeast(1, 10000ms);
                // Read the rest of this response: head plus 1 MiB body.
                while (head.find("\r\n\r\n") == std::string::npos) {
                    std::string more = client.readAtLeast(1, 10000ms);
                    if (more.empty()) return;
                    head += more;
                }
                std::size_t bodyStart = head.find("\r\n\r\n") + 4;
                std::string body = head.substr(bodyStart);
                // The first reads may have brought part of the body along, so the amount still
                // missing is what is waited for.
                if (body.size() < bigContent.size())
                    body += client.readAtLeast(bigContent.size() - body.size(), 10000ms);
                if (head.starts_with("HTTP/1.1 200") && body == bigContent) good.fetch_add(1);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), clients * requestsEach);
}

TEST_F(PreviewServerTest, CapsConnectionsAndClosesIdleOnes) {
    PreviewServer::Limits limits;
    limits.maximumConnections = 2;
    // Longer than the pause of 200 ms below, so the first connection is still open when the third
    // arrives and is closed for room, not for its age.
    limits.idleTimeoutMilliseconds = 400;
    start(PreviewServer::Mode::plaintext(), limits);

    // Held by pointer so that the test can drop it early, before the last requests.
    auto first = std::make_unique<RawClient>(port);
    RawClient second(port);
    first->send("GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(parse(first->readUntil("red; }")).status, 200);
    // An answered connection counts as idle from when the server has
    // finished writing to it, which a loaded machine may put after the
    // client has read the answer: it has been idle a while before the
    // next comes.
    std::this_thread::sleep_for(200ms);
    second.send("GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(parse(second.readUntil("red; }")).status, 200);

    // At the cap, the connection idle for longest makes room.
    RawClient third(port);
    third.send("GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(parse(third.readUntil("red; }")).status, 200);
    // An empty read without a time-out means that the server closed the connection and sent
    // nothing more.
    EXPECT_EQ(first->readUntilClosed(3000ms), "");
    EXPECT_FALSE(first->timedOut());

    // Idle keep-alive connections go after the idle time-out, making room.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(second.readUntilClosed(3000ms), "");
    EXPECT_FALSE(second.timedOut());
    // The time-out is 400 ms; the rest of the two seconds is slack for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    first.reset();
    // Waits until the server has let this one go too, so that the next request meets a server with
    // room.
    third.readUntilClosed(3000ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(raw("GET /style.css HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n").status, 200);

    // A head that never completes is cut off too.
    RawClient slow(port);
    slow.send("GET /style.css HTTP/1.1\r\nHo");
    // The limit for a whole head is still 30 seconds here, so it is the idle time-out of 400 ms
    // that ends this one within the three seconds of reading.
    EXPECT_EQ(slow.readUntilClosed(3000ms), "");
    EXPECT_FALSE(slow.timedOut());
}

TEST_F(PreviewServerTest, MakesRoomByClosingTheConnectionsThatWaitedLongestOnTheirClients) {
    PreviewServer::Limits limits;
    // The address limit is lower than the overall one, so the two rules can be reached one after
    // the other: two connections from one address first, then three in all.
    limits.maximumConnections = 3;
    limits.maximumConnectionsPerAddress = 2;
    start(PreviewServer::Mode::plaintext(), limits);
    const std::string request = "GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n";

    // A request never finished, then an idle keep-alive connection: the
    // share of 127.0.0.1.
    RawClient halfOpen(port);
    // The blank line that ends a head is missing, so the server goes on waiting for this client.
    halfOpen.send("GET /style.css HTTP/1.1\r\nHost: a\r\n");
    RawClient idle(port);
    idle.send(request);
    EXPECT_EQ(parse(idle.readUntil("red; }")).status, 200);
    // Idle a while before the others come (as above).
    std::this_thread::sleep_for(200ms);

    // A third from that address makes room among its own: the unfinished
    // request has waited longest.
    RawClient third(port);
    third.send(request);
    EXPECT_EQ(parse(third.readUntil("red; }")).status, 200);
    EXPECT_EQ(halfOpen.readUntilClosed(), "");
    EXPECT_FALSE(halfOpen.timedOut());

    // Another address has a share of its own, up to the overall limit.
    RawClient other(port, "127.0.0.2");
    // Brings the total to three: "idle" and "third" from the first address and this one from the
    // second. Both limits are met but not passed, so nobody is closed.
    other.send(request);
    EXPECT_EQ(parse(other.readUntil("red; }")).status, 200);

    // Past the overall limit, the connection idle for longest goes, of
    // whichever address.
    RawClient fourth(port, "127.0.0.3");
    // The fourth in all and the first of its address, so the overall limit decides, and "idle" has
    // waited longest among the three.
    fourth.send(request);
    EXPECT_EQ(parse(fourth.readUntil("red; }")).status, 200);
    EXPECT_EQ(idle.readUntilClosed(), "");
    EXPECT_FALSE(idle.timedOut());

    // The rest are still served.
    for (RawClient* client : {&third, &other, &fourth}) {
        // A new request on the old connections proves that they were kept, not merely that they
        // had been answered once.
        client->send(request);
        EXPECT_EQ(parse(client->readUntil("red; }")).status, 200);
    }
}

TEST_F(PreviewServerTest, ConnectionsBusyForTheirClientsAreNotClosedToMakeRoom) {
    std::string huge(32 << 20, '\0');
    // One letter at the start of each 4096 bytes, zeros between: enough to notice a missing or
    // misplaced block without filling 32 MiB by hand.
    for (std::size_t i = 0; i < huge.size(); i += 4096) huge[i] = static_cast<char>('a' + i / 4096 % 26);
    testing::PreviewTestFolder::write(folder.publicRoot() + "/huge.bin", huge);
    PreviewServer::Limits limits;
    // With room for one connection there is nothing else to close, so the server has to choose
    // between the download and the newcomer.
    limits.maximumConnections = 1;
    start(PreviewServer::Mode::plaintext(), limits);

    // A download that is still going out, more than socket buffers hold.
    RawClient downloading(port);
    downloading.send("GET /huge.bin HTTP/1.1\r\nHost: a\r\n\r\n");
    // Reads a little and stops. The answer has begun, and most of it is still waiting for this
    // client to go on.
    std::string received = downloading.readAtLeast(1);
    ASSERT_FALSE(received.empty());

    RawClient newcomer(port);
    newcomer.send("GET /style.css HTTP/1.1\r\nHost: a\r\n\r\n");
    // A connection that is being written to does not count as waiting on its client, so it stays
    // and the newcomer is closed without an answer.
    EXPECT_EQ(newcomer.readUntilClosed(), "");
    EXPECT_FALSE(newcomer.timedOut());

    // The first read may have ended inside the head, and the body's length can be worked out only
    // once its start is known.
    while (received.find("\r\n\r\n") == std::string::npos) {
        std::string more = downloading.readAtLeast(1);
        ASSERT_FALSE(more.empty());
        received += more;
    }
    const std::size_t bodyStart = received.find("\r\n\r\n") + 4;
    // Head plus body less what is already here: exactly the bytes that are still to come.
    received += downloading.readAtLeast(bodyStart + huge.size() - received.size());
    EXPECT_TRUE(received.substr(bodyStart) == huge) << received.size() - bodyStart;
}

TEST_F(PreviewServerTest, BodiesGoOnToTheProjectsServerAsTheyArrive) {
    testing::LoopbackHTTPServer origin(countOfBytesRead);
    start(PreviewServer::Mode::plaintext(), {}, origin.port());

    // 8 MiB in a cycle of 23 letters. As 23 is no divisor of a power of two, a block of such a
    // size sent twice or lost shifts the pattern.
    std::string body(8 << 20, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    RawClient client(port);
    client.send("POST /upload HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n");
    // An eighth of the body, and then a pause: the server cannot have the whole body yet.
    client.send(body.substr(0, 1 << 20));
    // The project's server has the start of the body before the rest is sent.
    testing::eventually([&] { return origin.received() >= (512u << 10); });
    // 512 KiB at the other end while 7 MiB have not been sent: the body is passed on as it comes,
    // not collected first.
    EXPECT_GE(origin.received(), 512u << 10);
    client.send(body.substr(1 << 20));
    auto reply = parse(client.readUntilClosed(60000ms));
    EXPECT_EQ(reply.status, 200);
    std::string forwarded = origin.lastRequest();
    ASSERT_NE(forwarded.find("\r\n\r\n"), std::string::npos);
    // The length is known from the client's head and goes on unchanged, so the body need not be
    // chunked for the way.
    EXPECT_NE(forwarded.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_TRUE(forwarded.substr(forwarded.find("\r\n\r\n") + 4) == body);

    // A chunked body goes on chunked.
    RawClient chunked(port);
    chunked.send("PUT /upload HTTP/1.1\r\nHost: a\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n");
    EXPECT_EQ(parse(chunked.readUntilClosed(60000ms)).status, 200);
    forwarded = origin.lastRequest();
    EXPECT_NE(forwarded.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos) << forwarded.substr(0, 400);
    // The request ends in "0" and a blank line, whose four bytes start at size - 4. Searching back
    // from size - 5 skips them and finds the blank line that ends the head.
    std::string decoded, rest = forwarded.substr(forwarded.rfind("\r\n\r\n", forwarded.size() - 5) + 4);
    // Decoded before comparing, because the sizes of the chunks may change on the way. For "5", a
    // line break and "hello" the data starts at offset 3, and the next chunk 5 + 2 bytes after
    // that.
    while (!rest.empty()) {
        std::size_t size = std::stoul(rest, nullptr, 16);
        if (size == 0) break;
        auto start = rest.find("\r\n") + 2;
        decoded += rest.substr(start, size);
        rest = rest.substr(start + size + 2);
    }
    EXPECT_EQ(decoded, "hello world");
}

TEST_F(PreviewServerTest, ABodyTheProjectsServerDoesNotReadIsNotHeld) {
    // The second argument makes an origin that leaves the request unread, so bytes pile up on the
    // way to it.
    testing::LoopbackHTTPServer origin(countOfBytesRead, false);
    start(PreviewServer::Mode::plaintext(), {}, origin.port());

    // Far more than socket buffers hold: the client is held up, not the
    // body kept.
    const std::size_t length = 256u << 20;
    RawClient client(port);
    client.send("POST /upload HTTP/1.1\r\nHost: a\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n");
    const std::string chunk(1 << 20, 'z');
    std::size_t sent = 0;
    while (sent < length) {
        // Three seconds without room to write mean that the buffers along the way are full and the
        // server has stopped reading this client.
        pollfd p{client.descriptor(), POLLOUT, 0};
        if (::poll(&p, 1, 3000) <= 0) break;  // held up
        // MSG_DONTWAIT returns at once when there is no room, so a full socket cannot block the
        // test, and MSG_NOSIGNAL turns a closed connection into an error in place of a signal that
        // would end the program.
        ssize_t n = ::send(client.descriptor(), chunk.data(), std::min(chunk.size(), length - sent),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // A quarter of 256 MiB is 64 MiB, as much as the default limit lets the server hold of bodies
    // on the way.
    EXPECT_LT(sent, length / 4);
}

TEST_F(PreviewServerTest, CutsOffAHeadThatTricklesIn) {
    PreviewServer::Limits limits;
    // The idle time-out keeps its default of 60 seconds, so a close within this test comes from
    // the limit on the head.
    limits.headTimeoutMilliseconds = 500;
    start(PreviewServer::Mode::plaintext(), limits);
    RawClient client(port);
    client.send("GET /style.css HTTP/1.1\r\n");
    auto started = std::chrono::steady_clock::now();
    // Never idle for long, never done.
    std::thread feeder([&] {
        // 40 bytes with 50 ms between them take two seconds, longer than the 1500 ms allowed
        // below, so the client is still sending when it is cut off.
        for (int i = 0; i < 40; ++i) {
            client.send("X");
            std::this_thread::sleep_for(50ms);
        }
    });
    EXPECT_EQ(client.readUntilClosed(3000ms), "");
    // EXPECT and not ASSERT: returning from here with the feeder still running would end the whole
    // program.
    EXPECT_FALSE(client.timedOut());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
    // Joined before the client goes out of scope, as the feeder still sends through it.
    feeder.join();
}

TEST_F(PreviewServerTest, ClosesConnectionsThatAreNeitherHTTPNorTLS) {
    PreviewServer::Limits limits;
    // Applies until the scheme is known, so it is the limit for a client that sends too little to
    // decide.
    limits.silenceTimeoutMilliseconds = 300;
    start(PreviewServer::Mode::plaintext(), limits);
    RawClient lower(port);
    // Method names are case-sensitive, so this does not look like HTTP. It is closed without an
    // answer, not with an error page.
    lower.send("get / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(lower.readUntilClosed(), "");
    EXPECT_FALSE(lower.timedOut());

    RawClient silent(port);
    // "GE" can still become "GET", so the server has to wait for more; the limit of 300 ms ends
    // that.
    silent.send("GE");
    EXPECT_EQ(silent.readUntilClosed(), "");
    EXPECT_FALSE(silent.timedOut());

    // A TLS ClientHello while no certificate is loaded: closed at once.
    RawClient hello(port);
    // The length is given because the bytes include a zero, at which the string would otherwise
    // end.
    hello.send(std::string("\x16\x03\x01\x00\x05hello", 10));
    EXPECT_EQ(hello.readUntilClosed(), "");
    EXPECT_FALSE(hello.timedOut());

    // Bytes arriving one at a time are held until the scheme is known.
    RawClient trickle(port);
    // Also shows that the bytes looked at to tell the scheme are not lost: the request is answered
    // as a whole.
    for (char c : std::string("GET /style.css HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")) {
        trickle.send(std::string(1, c));
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(parse(trickle.readUntilClosed()).status, 200);
}

// A P-256 key and a self-signed certificate for 127.0.0.1, as PEM files.
void writeSelfSignedCertificate(const std::string& certificatePath, const std::string& keyPath) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    // Versions are counted from zero, so 2 means version 3, the one that allows the extension
    // added below.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from a minute ago, so that a small difference between clocks does not matter, and for
    // 86400 seconds, one day, from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    // Clients compare the address they connected to with this entry; the name "localhost" alone
    // would not cover 127.0.0.1.
    X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    // Adds a copy, so the original is still to be freed here.
    X509_add_ext(certificate, names, -1);
    X509_EXTENSION_free(names);
    // Comes after the fields and the extension are set, as the signature covers them; a change
    // after it would make the certificate invalid.
    X509_sign(certificate, key, EVP_sha256());
    FILE* out = std::fopen(certificatePath.c_str(), "w");
    PEM_write_X509(out, certificate);
    std::fclose(out);
    out = std::fopen(keyPath.c_str(), "w");
    // No cipher is given, so the key is written without a passphrase and can be loaded without
    // asking for one.
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

// Adds a fresh certificate and key to the fixture. They lie beside the served folder, not in it,
// and a test decides through the mode whether they are for serving or just for redirecting.
class PreviewServerTLSTest : public PreviewServerTest {
  protected:
    void SetUp() override {
        // The base class's files come first; the tests here request some of them.
        PreviewServerTest::SetUp();
        material.certificateChainPath = folder.base() + "/cert.pem";
        material.privateKeyPath = folder.base() + "/key.pem";
        writeSelfSignedCertificate(material.certificateChainPath, material.privateKeyPath);
        ASSERT_TRUE(std::filesystem::exists(material.certificateChainPath));
    }
    PreviewServer::TLSMaterial material;
};

TEST_F(PreviewServerTLSTest, ServesTLSOnTheSamePortAndRedirectsPlainClients) {
    start(PreviewServer::Mode::tls(material));
    // -k accepts the self-signed certificate, which no authority vouches for.
    auto secure = curl("-k " + url("/style.css", "https"));
    EXPECT_EQ(secure.status, 200);
    EXPECT_EQ(secure.body, "body { color: red; }");
    auto ranged = curl("-k -r 2-3 " + url("/sub/data.txt", "https"));
    EXPECT_EQ(ranged.body, "23");

    auto plain = curl(url("/docs/?a=1"));
    // The redirect keeps host, port, path and query and changes the scheme. As the port is shared,
    // the client comes back to the same one and has to open a new connection for it.
    EXPECT_EQ(plain.status, 307);
    EXPECT_TRUE(plain.hasHeader("Location: https://127.0.0.1:" + std::to_string(port) + "/docs/?a=1"))
        << plain.head;
    EXPECT_TRUE(plain.hasHeader("Connection: close"));

    // HTTP/1.0 without a Host: there is no name to build the new address from, so the answer is
    // 400. Its body "400 Bad Request" is 15 bytes long.
    auto hostless = raw("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(hostless.status, 400);
    EXPECT_EQ(hostless.body, "400 Bad Request");
    EXPECT_TRUE(hostless.hasHeader("Content-Length: 15"));
}

TEST_F(PreviewServerTLSTest, RedirectsTLSClientsToPlainHTTPWhenGivenACertificate) {
    // The mode is plaintext; the certificate serves to complete the handshake, without which the
    // browser could not read a redirect.
    start(PreviewServer::Mode::plaintext(material));
    auto reply = curl("-k " + url("/page.html", "https"));
    EXPECT_EQ(reply.status, 307);
    EXPECT_TRUE(reply.hasHeader("Location: http://127.0.0.1:" + std::to_string(port) + "/page.html"))
        << reply.head;
    // Plain clients on the same port are served directly.
    EXPECT_EQ(curl(url("/page.html")).status, 200);
}

TEST_F(PreviewServerTLSTest, ReportsStartFailures) {
    start();
    try {
        // Port 0 would have been free, so it is the running server and not the port that prevents
        // this.
        server->start(0, PreviewServer::Mode::plaintext(), "127.0.0.1");
        ADD_FAILURE() << "started twice";
    } catch (const PreviewServerError& error) {
        EXPECT_EQ(error.kind(), PreviewServerError::Kind::alreadyRunning);
    }
    PreviewServer second(snapshot());
    try {
        // The port of the first server, which is still listening on it.
        second.start(port, PreviewServer::Mode::plaintext(), "127.0.0.1");
        ADD_FAILURE() << "bound a port in use";
    } catch (const PreviewServerError& error) {
        EXPECT_EQ(error.kind(), PreviewServerError::Kind::bindFailed);
        // The full stop after the number makes sure that the whole port is named and not just its
        // beginning.
        EXPECT_NE(std::string(error.what()).find("could not claim port " + std::to_string(port) + "."),
                  std::string::npos);
    }
    PreviewServer third(snapshot());
    try {
        // The key exists and the certificate does not, so loading the chain is what fails.
        third.start(0, PreviewServer::Mode::tls({folder.base() + "/none.pem", material.privateKeyPath}),
                    "127.0.0.1");
        ADD_FAILURE() << "started without a certificate";
    } catch (const PreviewServerError& error) {
        EXPECT_EQ(error.kind(), PreviewServerError::Kind::tlsConfigurationFailed);
    }
    // A failed start leaves the server not running, without a port.
    EXPECT_FALSE(third.port().has_value());
    server->stop();
    // Stopping a server that has already stopped does nothing; the destructor will stop it once
    // more.
    server->stop();
    EXPECT_FALSE(server->port().has_value());
}

TEST_F(PreviewServerTest, NewSnapshotsApplyToLaterRequests) {
    start();
    EXPECT_EQ(curl(url("/style.css")).status, 200);
    PreviewServerSnapshot::Inputs in;
    // The served folder moves one level down and no project folder is given, so "/style.css" can
    // no longer be found, while data.txt moves up to the root.
    in.documentRoot = folder.publicRoot() + "/sub";
    // The server goes on running with the same socket; the new snapshot is used by the requests
    // that come after.
    server->update(PreviewServerSnapshot(in));
    EXPECT_EQ(curl(url("/style.css")).status, 404);
    EXPECT_EQ(curl(url("/data.txt")).status, 200);
    EXPECT_EQ(server->snapshot().documentRoot(), folder.publicRoot() + "/sub");
}

TEST_F(PreviewServerTest, StopsPromptlyWithConnectionsOpen) {
    start();
    // One connection that has sent nothing and one in the middle of a head: both would otherwise
    // wait for seconds until a time-out.
    RawClient idle(port);
    RawClient partial(port);
    partial.send("GET / HTTP/1.1\r\n");
    // Gives the server time to accept both, so that stop() really finds them open.
    std::this_thread::sleep_for(50ms);
    auto started = std::chrono::steady_clock::now();
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // Closed by the server, not left to the client's own time-out.
    EXPECT_EQ(idle.readUntilClosed(1000ms), "");
    EXPECT_FALSE(idle.timedOut());
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST_F(PreviewServerTest, NamesOnlyOriginsOfHostsThatReachedIt) {
    start();
    // Host and Origin are set apart from each other, as a request may name one known address while
    // its page came from another.
    auto ask = [&](const std::string& host, const std::string& origin) {
        return raw("GET /style.css HTTP/1.1\r\nHost: " + host + "\r\nOrigin: " + origin +
                   "\r\nConnection: close\r\n\r\n");
    };
    // The first request from a host records it; its origin is then known.
    auto first = ask("Mac.Local:5757", "http://evil.example");
    EXPECT_EQ(first.status, 200);
    EXPECT_FALSE(first.mentions("Access-Control-Allow-Origin")) << first.head;
    // The answer depends on the Origin header even when no origin is allowed, so a cache must keep
    // the answers apart.
    EXPECT_TRUE(first.hasHeader("Vary: Origin")) << first.head;
    // Recorded in lower case and without the port that "Mac.Local:5757" carried.
    EXPECT_TRUE(ledger->contains("mac.local"));

    auto known = ask("127.0.0.1", "http://mac.local:5757");
    EXPECT_TRUE(known.hasHeader("Access-Control-Allow-Origin: http://mac.local:5757")) << known.head;
    // Neither of the special values is echoed, and a longer name that merely starts with a
    // recorded host is a different host.
    for (const char* origin : {"null", "*", "http://mac.local.evil.example"})
        EXPECT_FALSE(ask("127.0.0.1", origin).mentions("Access-Control-Allow-Origin")) << origin;
    // Without an Origin header nothing is said about origins.
    EXPECT_FALSE(curl(url("/style.css")).mentions("Access-Control-Allow-Origin"));
}

TEST_F(PreviewServerTest, AnswersOnlyRequestsThatNameThisComputer) {
    start();
    // A page of another site whose name was pointed at this computer.
    for (const char* host : {"evil.example", "mac.local.evil.example", "localhost.evil.example"}) {
        // Host and Origin agree, as they would for a page whose own name leads here, so comparing
        // the two would not be enough: the name itself has to be one of this computer's.
        auto reply = raw("GET /style.css HTTP/1.1\r\nHost: " + std::string(host) +
                         ":5757\r\nOrigin: http://" + host + ":5757\r\n\r\n");
        EXPECT_EQ(reply.status, 421) << host;
        // The connection is given up together with the request, so nothing further can be asked on
        // it.
        EXPECT_TRUE(reply.hasHeader("Connection: close")) << reply.head;
        EXPECT_FALSE(reply.mentions("Access-Control-Allow-Origin")) << reply.head;
        EXPECT_NE(reply.body.find("Misdirected Request"), std::string::npos) << reply.body;
        EXPECT_EQ(reply.body.find("color: red"), std::string::npos) << reply.body;
    }
    // Recording such a host would make its origin a known one for later requests.
    EXPECT_EQ(ledger->size(), 0u) << "no refused host is recorded";
    // Addresses are accepted as well as names, with and without a port; the names come from the
    // list given to the ledger in start(), and "localhost" is accepted in addition.
    for (const char* host : {"127.0.0.1:5757", "localhost", "[::1]:5757", "MAC.local:5757", "a"}) {
        auto reply = raw("GET /style.css HTTP/1.1\r\nHost: " + std::string(host) + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(reply.status, 200) << host;
    }
    // Five different hosts once ports and case are set aside.
    EXPECT_EQ(ledger->size(), 5u);
}

TEST_F(PreviewServerTLSTest, AnswersAnotherHostWithoutRedirectingIt) {
    start(PreviewServer::Mode::tls(material));
    // A plain request to a TLS server is normally redirected to the host it names. The host check
    // comes first, so no Location is built from a foreign name.
    auto plain = raw("GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n");
    EXPECT_EQ(plain.status, 421) << plain.head;
    EXPECT_FALSE(plain.mentions("Location")) << plain.head;
}

}  // namespace
}  // namespace pelorin
