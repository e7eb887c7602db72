// Black-box tests of the live preview: the real application serves the
// project it was started with on its preview port, and curl asks for pages,
// stylesheets, images, byte ranges, folders and everything that must stay
// private.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "app/testing/PelorinAppFixture.h"
#include "platform/testing/LoopbackHTTPServer.h"

namespace pelorin {
namespace {

// Runs the real application on a free port over a small site seeded with pages, binary data,
// secrets and links that lead outside, then judges it by the raw replies curl receives. The
// fixture picks the port and writes the files before a test starts the application, because the
// port is handed over through the environment. Each request runs curl once and splits its output
// into status, head and body. Startup and changed settings take effect with a delay, so tests
// repeat a request until the expected state shows and then assert on the last reply. Settings are
// changed through the command-line client while the server runs.
struct HTTPReply {
    int status = 0;
    std::string head;
    std::string body;
    // Looks a header up without regard to case and returns the first match. A missing header gives
    // nullopt, distinct from an empty value, which lets tests assert that a header was not sent.
    // The status line normally has no colon and is skipped.
    std::optional<std::string> header(const std::string& name) const {
        std::istringstream lines(head);
        std::string line;
        while (std::getline(lines, line)) {
            // getline splits at the line feed and leaves the carriage return, which would
            // otherwise end up in the value and break exact comparisons.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string key = line.substr(0, colon);
            if (key.size() != name.size() ||
                !std::equal(key.begin(), key.end(), name.begin(),
                            [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            return value;
        }
        return std::nullopt;
    }
};

class PelorinAppPreviewTest : public PelorinAppTest {
protected:
    // Opening comment of the block the server adds to HTML pages. Tests search for it to tell
    // whether a page was changed on its way out.
    static constexpr std::string_view preambleMark = "<!--Temporary Pelorin addition to enable browser refreshing-->";

    void SetUp() override {
        // The base class goes first, since the lines below build on its folders and environment.
        PelorinAppTest::SetUp();
        port_ = freePort();
        // Must be set before the application starts, as get sends its requests to this same port.
        env_["PELORIN_PREVIEW_PORT"] = std::to_string(port_);

        fs::create_directories(site_ / "img");
        // The length is given because the literal contains zero bytes, at which a plain C string
        // would end. It counts eight bytes of PNG signature, four of chunk length and four of
        // chunk name.
        pixel_ = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        writeFile(site_ / "img/pixel.png", pixel_);
        // The repeating alphabet makes an offset visible in the content: byte 10 is 'k' and the
        // last two of the 4000 bytes are 'u' and 'v'. A range shifted by one byte would not match.
        for (int i = 0; i < 4000; ++i) data_.push_back(static_cast<char>('a' + i % 26));
        writeFile(site_ / "data.bin", data_);
        writeFile(site_ / "page.html", "<html><head><title>p</title></head><body>page</body></html>");
        // HTML inside a text file: the preamble must be withheld because of the file's type,
        // whatever its content looks like.
        writeFile(site_ / "notes.txt", "<html><head></head></html>");
        fs::create_directories(site_ / "empty-ish");
        // The name holds an apostrophe, a space and angle brackets, which need different escaping
        // in a link and in text.
        writeFile(site_ / "empty-ish/it's <b>.txt", "x");
        fs::create_directories(site_ / ".git");
        // The private files written here share the word SECRET, so one search of a reply reveals a
        // leak from any of them.
        writeFile(site_ / ".git/config", "[core] SECRET-GIT");
        writeFile(site_ / ".env", "SECRET-ENV");
        writeFile(site_ / ".env.local", "SECRET-ENV-LOCAL");
        writeFile(site_ / ".npmrc", "//registry/:_authToken=SECRET-NPM");
        writeFile(site_ / ".htpasswd", "user:SECRET-HASH");
        fs::create_directories(site_ / ".ssh");
        writeFile(site_ / ".ssh/id_rsa", "SECRET-KEY");
        // This key and the .pem file below lie in an ordinary folder, so refusing hidden folders
        // alone would not cover them.
        writeFile(site_ / "img/id_ed25519", "SECRET-KEY");
        fs::create_directories(site_ / ".aws");
        writeFile(site_ / ".aws/credentials", "SECRET-AWS");
        writeFile(site_ / "img/site.pem", "SECRET-PEM");
        // A harmless name for a secret that is itself inside the site: checking the requested
        // name, or only that the target stays in the project, would let it through.
        fs::create_symlink(site_ / ".ssh/id_rsa", site_ / "key-link.txt");
        fs::create_directories(root_ / "outside");
        writeFile(root_ / "outside/secret.txt", "SECRET-OUTSIDE");
        // This link and the next leave the project, one as a file and one as a folder with further
        // paths below it.
        fs::create_symlink(root_ / "outside/secret.txt", site_ / "out-link.txt");
        fs::create_symlink(root_ / "outside", site_ / "out-dir");
    }

    // Replaces an existing file but creates no folders, so the parent must exist already. The
    // temporary stream is closed when the statement ends.
    static void writeFile(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Sends one request and parses the answer. The curl exit code is not looked at: with no
    // answer, for instance before the server listens, the reply keeps status 0 and empty strings,
    // which callers treat as not ready yet.
    HTTPReply get(const std::string& path, std::vector<std::string> extra = {}) {
        ProcessOptions o;
        o.executable = "curl";
        // "--path-as-is" stops curl from resolving "/../" itself, so such paths reach the server
        // as written; "-i" puts the headers in front of the body in the output.
        o.arguments = {"-s", "-i", "--path-as-is", "--max-time", "20"};
        o.arguments.insert(o.arguments.end(), extra.begin(), extra.end());
        o.arguments.push_back("http://127.0.0.1:" + std::to_string(port_) + path);
        // Longer than curl's own limit of 20 seconds, so curl normally gives up first.
        o.timeout = std::chrono::seconds(60);
        ProcessResult r = Process::runSync(o);
        HTTPReply reply;
        std::string out = r.standardOutput;
        // A "100 Continue" or similar interim answer comes first.
        while (true) {
            auto end = out.find("\r\n\r\n");
            if (end == std::string::npos) break;
            reply.head = out.substr(0, end);
            reply.body = out.substr(end + 4);
            // The code starts at offset 9: "HTTP/1.1 " is nine characters long, so "HTTP/1.1 200
            // OK" gives 200. A head too short to hold a code gives 0.
            reply.status = reply.head.size() > 12 ? std::atoi(reply.head.c_str() + 9) : 0;
            // Stopping at the first final status keeps a blank line within the body from being
            // taken for another head. After an interim 1xx answer, the rest is parsed afresh as
            // the next reply.
            if (reply.status >= 200) break;
            out = reply.body;
        }
        return reply;
    }

    // Tries `condition` until it holds, as a user retries: each try starts
    // a process, so the tries are spaced out.
    template <typename Condition>
    static bool retry(Condition&& condition) {
        // Returns false when the deadline passes. Many callers ignore that and assert on the last
        // reply they captured, which gives a failure message showing what the server really said.
        return testing::eventually(condition, testing::eventuallyDeadline, std::chrono::milliseconds(100));
    }

    // Starts with the site and waits until its home page is served.
    void startPreviewing() {
        startWithSite();
        HTTPReply home;
        retry([&] {
            home = get("/");
            return home.status == 200 && home.body.find("<title>x</title>") != std::string::npos;
        });
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // to its own checks.
        ASSERT_EQ(home.status, 200) << home.head << home.body;
        ASSERT_NE(home.body.find("<title>x</title>"), std::string::npos) << home.body;
    }

    int port_ = 0;
    std::string pixel_;
    std::string data_;
};

TEST_F(PelorinAppPreviewTest, ServesPagesStylesheetsImagesAndRangesWithTheirTypes) {
    startPreviewing();
    struct Case {
        const char* path;
        const char* type;
        bool injected;
    };
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", true},
        {"/index.html", "text/html; charset=utf-8", true},
        {"/page.html", "text/html; charset=utf-8", true},
        {"/plain.css", "text/css; charset=utf-8", false},
        {"/js/app.js", "text/javascript; charset=utf-8", false},
        {"/img/pixel.png", "image/png", false},
        {"/notes.txt", "text/plain; charset=utf-8", false},
    };
    for (const auto& c : cases) {
        HTTPReply reply = get(c.path);
        EXPECT_EQ(reply.status, 200) << c.path;
        EXPECT_EQ(reply.header("Content-Type"), c.type) << c.path;
        // The declared length has to count the added preamble too, or a browser would cut the page
        // short.
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size())) << c.path;
        EXPECT_EQ(reply.body.find(preambleMark) != std::string::npos, c.injected) << c.path << "\n" << reply.body;
    }
    // The preamble goes right before the closing head tag, or after the doctype.
    HTTPReply page = get("/page.html");
    EXPECT_TRUE(page.body.starts_with(std::string("<html><head><title>p</title>") + std::string(preambleMark)));
    EXPECT_TRUE(page.body.ends_with("</script>\n</head><body>page</body></html>"));
    EXPECT_TRUE(get("/").body.starts_with(std::string("<!doctype html>") + std::string(preambleMark)));
    EXPECT_EQ(get("/img/pixel.png").body, pixel_);
    EXPECT_EQ(get("/plain.css").body, readFile(site_ / "plain.css"));

    // Both ends of a byte range are included, so 10-19 is ten bytes, the same as substr(10, 10).
    HTTPReply one = get("/data.bin", {"-H", "Range: bytes=10-19"});
    EXPECT_EQ(one.status, 206);
    EXPECT_EQ(one.header("Content-Range"), "bytes 10-19/4000");
    EXPECT_EQ(one.body, data_.substr(10, 10));
    // "-2" asks for the last two bytes, 3998 and 3999 of 4000. Two separate ranges call for a
    // multipart answer, with a Content-Range in each part.
    HTTPReply two = get("/data.bin", {"-H", "Range: bytes=0-1,-2"});
    EXPECT_EQ(two.status, 206);
    EXPECT_TRUE(two.header("Content-Type").value_or("").starts_with("multipart/byteranges; boundary=")) << two.head;
    EXPECT_NE(two.body.find("Content-Range: bytes 3998-3999/4000"), std::string::npos);
    // The range starts past the end, so nothing can be sent; the answer gives the real size in
    // place of a range.
    HTTPReply beyond = get("/data.bin", {"-H", "Range: bytes=5000-"});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */4000");

    // A HEAD answer has no body but must declare the length GET would send, preamble included.
    HTTPReply head = get("/page.html", {"-I"});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), std::to_string(page.body.size()));
}

TEST_F(PelorinAppPreviewTest, ListsFoldersAndAnswersMissingPagesWithItsOwnPage) {
    startPreviewing();
    // Without the final slash, a browser would resolve a folder page's relative links against the
    // parent folder.
    HTTPReply redirect = get("/vendor");
    EXPECT_EQ(redirect.status, 307);
    EXPECT_EQ(redirect.header("Location"), "/vendor/");

    HTTPReply vendor = get("/vendor/");
    EXPECT_EQ(vendor.status, 200);
    EXPECT_EQ(vendor.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(vendor.body.find("<dd class='file'><a href='/vendor/lib.js'>lib.js</a></dd>"), std::string::npos)
        << vendor.body;
    EXPECT_NE(vendor.body.find(preambleMark), std::string::npos);

    // Names are escaped: an apostrophe cannot end the link, markup stays text.
    HTTPReply odd = get("/empty-ish/");
    // The link percent-encodes the space and angle brackets and writes the apostrophe as an
    // entity, since the attribute is in single quotes. The visible text keeps its space and uses
    // entities for the rest.
    EXPECT_NE(odd.body.find("<a href='/empty-ish/it&#39;s%20%3Cb%3E.txt'>it&#39;s &lt;b&gt;.txt</a>"),
              std::string::npos)
        << odd.body;
    // The site's root has an index page; secrets are never listed anywhere.
    fs::remove(site_ / "index.html");
    HTTPReply root = get("/");
    EXPECT_NE(root.body.find("href='/page.html'"), std::string::npos) << root.body;
    // The search is for the start of a link, so ".env" also catches ".env.local".
    for (const char* hidden : {".env", ".git", ".npmrc", ".htpasswd", "config.pelorin3", ".ssh", ".aws"})
        EXPECT_EQ(root.body.find(std::string("href='/") + hidden), std::string::npos) << hidden;

    HTTPReply missing = get("/no-such-page.html?x=%3Cscript%3E");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(missing.body.find("404: Not Found"), std::string::npos) << missing.body;
    // The path is shown without its query, so text a visitor puts after the question mark does not
    // appear in this element.
    EXPECT_NE(missing.body.find("<code>/no-such-page.html</code>"), std::string::npos) << missing.body;
    EXPECT_NE(missing.body.find(preambleMark), std::string::npos);
}

TEST_F(PelorinAppPreviewTest, RefusesEverythingOutsideTheProjectAndEverySecret) {
    startPreviewing();
    // The application writes its configuration file some time after starting. Asking earlier would
    // give a 404 merely because the file is not there yet, which would prove nothing.
    retry([&] { return fs::exists(configFile()); });
    ASSERT_TRUE(fs::exists(configFile()));
    // The same places are asked for in several spellings: dot segments plain and percent-encoded,
    // another letter case, and "%63" for the "c" of the configuration file's name. The refusal
    // must therefore apply to the decoded path and to what a link leads to.
    const char* targets[] = {
        "/../outside/secret.txt",
        "/%2e%2e/outside/secret.txt",
        "/%2E%2E%2Foutside%2Fsecret.txt",
        "/js/../../outside/secret.txt",
        "/out-link.txt",
        "/out-dir/secret.txt",
        "/out-dir/",
        "/.env",
        "/.env.local",
        "/.ENV",
        "/.npmrc",
        "/.htpasswd",
        "/.git/config",
        "/config.pelorin3",
        "/%63onfig.pelorin3",
        "/.ssh/id_rsa",
        "/img/id_ed25519",
        "/.aws/credentials",
        "/img/site.pem",
        "/key-link.txt",
    };
    for (const char* target : targets) {
        // "-I" asks with HEAD.
        for (const char* method : {"-G", "-I"}) {
            // "-G" without data leaves an ordinary GET and merely fills the place of the option,
            // so both methods share one loop.
            HTTPReply reply = get(target, {method});
            EXPECT_EQ(reply.status, 404) << method << " " << target << "\n" << reply.head;
            EXPECT_EQ(reply.body.find("SECRET"), std::string::npos) << target;
            // SetUp puts no SECRET mark into the configuration file, so another string is searched
            // for.
            EXPECT_EQ(reply.body.find("pelorinVersion"), std::string::npos) << target;
        }
    }
}

TEST_F(PelorinAppPreviewTest, NamesOnlyOriginsOfHostsThatReachedTheServer) {
    startPreviewing();  // curl came as 127.0.0.1
    const std::string own = "http://127.0.0.1:" + std::to_string(port_);
    HTTPReply known = get("/plain.css", {"-H", "Origin: " + own});
    EXPECT_EQ(known.header("Access-Control-Allow-Origin"), own);
    // Browsers send "null" as the origin of pages without one of their own, such as sandboxed
    // frames; it must not be echoed back.
    for (const char* origin : {"http://evil.example", "null"}) {
        HTTPReply other = get("/plain.css", {"-H", std::string("Origin: ") + origin});
        // The file itself is still served. Leaving out the header is what makes a browser keep the
        // content from the other origin's scripts.
        EXPECT_EQ(other.status, 200);
        EXPECT_EQ(other.header("Access-Control-Allow-Origin"), std::nullopt) << origin;
    }
    EXPECT_EQ(get("/plain.css").header("Access-Control-Allow-Origin"), std::nullopt);
    // A Host header that is not one plain host is refused before anything uses it.
    EXPECT_EQ(get("/plain.css", {"-H", "Host: evil.example/<script>"}).status, 400);
}

TEST_F(PelorinAppPreviewTest, ServesNothingWithoutAProjectAndFollowsTheWebsiteRoot) {
    start();
    HTTPReply none;
    retry([&] {
        none = get("/");
        return none.status == 200;
    });
    EXPECT_EQ(none.status, 200);
    EXPECT_NE(none.body.find("No project is selected"), std::string::npos) << none.body;
    EXPECT_EQ(get("/index.html").body, none.body);  // no file is served
    // The first run has to end before the second starts, as both use the same port.
    ASSERT_EQ(stop(SIGTERM).terminationStatus, 0);

    startPreviewing();
    ASSERT_EQ(cli({"settings", "set", "websiteRelativeRoot=/vendor/"}).exitCode, 0);
    HTTPReply lib;
    retry([&] {
        lib = get("/lib.js");
        return lib.status == 200;
    });
    EXPECT_EQ(lib.status, 200);
    // The website root is searched first, so "/lib.js" is answered from the vendor folder.
    EXPECT_EQ(lib.body, readFile(site_ / "vendor/lib.js"));
    // A file only in the project's folder is still found there.
    EXPECT_EQ(get("/plain.css").status, 200);
}

// "pelorin preview" previews the project of the folder it runs in (or the
// one --project names), as selecting that project in the window does.
TEST_F(PelorinAppPreviewTest, ThePreviewCommandServesTheProjectItRunsIn) {
    const fs::path other = root_ / "other";
    // The subfolder tests that the command finds the project enclosing its working directory, not
    // just one whose folder is exactly that.
    fs::create_directories(other / "sub");
    writeFile(other / "index.html", "<html><head><title>other</title></head><body>o</body></html>");
    start({site_.string(), other.string()});
    // Both projects must be known before a setting can be addressed to one of them by path.
    waitForReply({"projects"}, [](const json& j) { return j["result"].size() == 2; });
    // The address answered is that of the project now served, its start
    // page with it.
    CommandResult set = cli({"settings", "set", "previewPathAddition=start.html", "--path", other.string()});
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    const auto serves = [&](const std::string& title) {
        HTTPReply home;
        retry([&] {
            home = get("/");
            return home.body.find("<title>" + title + "</title>") != std::string::npos;
        });
        return home.body.find("<title>" + title + "</title>") != std::string::npos;
    };
    struct Case {
        std::vector<std::string> arguments;
        fs::path workingDirectory;
        const char* title;
    };
    // The expected project alternates, so each case needs a real switch and a command that did
    // nothing would fail. The last two run outside the named project, one of them inside the other
    // project, which shows that "--project" wins over the working directory.
    const std::vector<Case> cases{
        {{"preview"}, other / "sub", "other"},
        {{"preview"}, site_, "x"},
        {{"preview", "--project", other.string()}, root_ / "home", "other"},
        {{"preview", "--project", site_.string()}, other, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workingDirectory.string() + " " + c.arguments.back());
        CommandResult r = cli(c.arguments, c.workingDirectory);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string url = r.reply()["result"].value("url", std::string());
        EXPECT_NE(url.find(std::to_string(port_)), std::string::npos) << r.out;
        // The start page was set for one project, so the address may end with it for that project
        // alone. The std::string makes this a comparison of text rather than of pointers.
        EXPECT_EQ(url.ends_with("/start.html"), c.title == std::string("other")) << url;
        EXPECT_TRUE(serves(c.title));
    }
    // A folder of no project is said so, and the preview stays.
    CommandResult r = cli({"preview"}, root_ / "home");
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("noProjectAtPath"), std::string::npos) << r.out << r.err;
    // The last case left this project selected, and the failed command must not have changed that.
    EXPECT_TRUE(serves("x"));
}

TEST_F(PelorinAppPreviewTest, AWebsiteRootThatLeadsOutOfTheProjectServesNothing) {
    // A configuration file from elsewhere names a link to the system's root
    // as the website root.
    fs::create_symlink("/", site_ / "root-link");
    fs::create_directories(site_ / "public");
    writeFile(site_ / "public/index.html", "<html><head><title>public</title></head><body></body></html>");
    fs::create_symlink("/", site_ / "public/system");
    // Written before the start, so the application meets the setting in the file instead of
    // receiving it from its user.
    writeFile(configFile(), json({{"settingsFileVersion", "3"},
                                  {"creatorBuild", "999999"},
                                  {"projectSettings", {{"websiteRelativeRoot", "/root-link"}}}})
                                .dump());
    // startPreviewing would not do here: it waits for the site's home page, which this website
    // root keeps from being served.
    startWithSite();
    std::string log;
    retry([&] {
        log = cli({"log"}).reply()["result"]["entries"].dump();
        return log.find("Website Root Outside the Project") != std::string::npos;
    });
    EXPECT_NE(log.find("Website Root Outside the Project"), std::string::npos) << log;
    // The log is searched as dumped JSON, where quotes inside a text are escaped; the pattern
    // therefore contains backslashes as well as quotes.
    EXPECT_NE(log.find("leads to \\\"/\\\""), std::string::npos) << log;

    struct Case {
        const char* websiteRoot;  // as the user would set it next; null: as the file set it
        std::string target;
    };
    // The order matters: the null cases rely on the root from the file and must run before a case
    // replaces it through the client.
    const Case cases[] = {
        {nullptr, "/etc/passwd"},
        {nullptr, "/"},
        {nullptr, (root_ / "outside/secret.txt").string()},
        // A link inside a served folder inside the project leads out too.
        {"/public", "/system/etc/passwd"},
        {"/public", "/system/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.websiteRoot ? c.websiteRoot : "/root-link") + " " + c.target);
        if (c.websiteRoot) {
            ASSERT_EQ(cli({"settings", "set", std::string("websiteRelativeRoot=") + c.websiteRoot}).exitCode, 0);
            HTTPReply home;
            // Waits until the new root is in force; otherwise the 404 below could still come from
            // the old one and say nothing about the link in the public folder.
            retry([&] {
                home = get("/");
                return home.body.find("<title>public</title>") != std::string::npos;
            });
            ASSERT_NE(home.body.find("<title>public</title>"), std::string::npos) << home.body;
        }
        HTTPReply reply = get(c.target);
        EXPECT_EQ(reply.status, 404) << reply.head;
        // Entries of the system's password file start with the account name, so "root:" would show
        // that its content got out.
        EXPECT_EQ(reply.body.find("root:"), std::string::npos);
        EXPECT_EQ(reply.body.find("SECRET"), std::string::npos);
        // The wording of the error page rules out a folder listing that happens to carry a 404
        // status.
        EXPECT_NE(reply.body.find("There is nothing at"), std::string::npos) << "not a listing: " << reply.body;
    }
}

// The project's own web server, on loopback: answers every request with a
// page that names its own address, and remembers the last request.
class OriginServer {
public:
    int port() const { return server_.port(); }
    std::string lastRequest() { return server_.lastRequest(); }

private:
    // The page and headers hold what the preview has to change when passing them on: an absolute
    // link to this server, a cookie tied to a domain and to HTTPS, and a wildcard origin.
    std::string answer() const {
        const std::string self = "http://127.0.0.1:" + std::to_string(server_.port());
        std::string page = "<html><head></head><body><a href='" + self + "/next.php'>next</a></body></html>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nSet-Cookie: sid=1; Domain=127.0.0.1; "
               "Secure\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: " +
               std::to_string(page.size()) + "\r\n\r\n" + page;
    }
    // The handler keeps a pointer to this object and asks for the port only when a request
    // arrives, once the server has one. The object must therefore stay where it was built.
    testing::LoopbackHTTPServer server_{[this](const std::string&) { return answer(); }};
};

TEST_F(PelorinAppPreviewTest, AnExternalServerFromAConfigurationFileIsUsedOnlyOnceApprovedHere) {
    // A service bound to this computer's loopback, named by a configuration
    // file that came from elsewhere.
    OriginServer origin;
    const std::string address = "http://127.0.0.1:" + std::to_string(origin.port());
    // The file both switches the external server on and names it, so nothing but the missing
    // approval holds the application back.
    writeFile(configFile(), json({{"settingsFileVersion", "3"},
                                  {"creatorBuild", "999999"},
                                  {"projectSettings",
                                   {{"alwaysUseExternalServer", true}, {"externalServerAddress", address}}}})
                                .dump());
    startPreviewing();  // the project's own home page, not the service's
    std::string log;
    retry([&] {
        log = cli({"log"}).reply()["result"]["entries"].dump();
        return log.find("External Server Security Warning") != std::string::npos;
    });
    EXPECT_NE(log.find("The External Server Address \\\"" + address), std::string::npos) << log;
    EXPECT_EQ(get("/index.php?x=1").body.find("next.php"), std::string::npos);
    // Checked after the warning and a page request, so an early contact in the background would
    // show up here as well as a proxied request.
    EXPECT_EQ(origin.lastRequest(), "") << "nothing reached the service";

    // Switched on by the user, through the client: the address is approved
    // on this computer, also for the next start.
    CommandResult set = cli({"settings", "set", "alwaysUseExternalServer=true"});
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    // Returns whether the service's page arrives in time, and on failure records the last reply,
    // which a bare false would not show.
    auto proxied = [&] {
        HTTPReply page;
        if (retry([&] {
                page = get("/index.php?x=1");
                return page.body.find("next.php") != std::string::npos;
            }))
            return true;
        ADD_FAILURE() << page.head << page.body;
        return false;
    };
    ASSERT_TRUE(proxied());
    // Killing gives the application no chance to save on exit, so the approval must already be
    // stored when the next start reads it.
    stop(SIGKILL);
    startWithSite();
    EXPECT_TRUE(proxied());
    // An approved address must not raise the warning again in the new run.
    EXPECT_EQ(cli({"log"}).reply()["result"]["entries"].dump().find("External Server Security Warning"),
              std::string::npos);
}

TEST_F(PelorinAppPreviewTest, PreviewsThroughTheProjectsOwnServer) {
    OriginServer origin;
    const std::string address = "http://127.0.0.1:" + std::to_string(origin.port());
    startPreviewing();
    // Changed settings take effect in the running server.
    CommandResult set = cli({"settings", "set", "alwaysUseExternalServer=true", "externalServerAddress=" + address});
    ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    HTTPReply page;
    retry([&] {
        page = get("/index.php?x=1");
        return page.body.find("next.php") != std::string::npos;
    });
    const std::string preview = "http://127.0.0.1:" + std::to_string(port_);
    EXPECT_EQ(page.status, 200) << page.head;
    // The link to the service now points at the preview's port, so following it stays within the
    // preview; the next check makes sure the old address is gone from the whole page.
    EXPECT_NE(page.body.find("<a href='" + preview + "/next.php'>"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find(address), std::string::npos) << page.body;
    EXPECT_NE(page.body.find(preambleMark), std::string::npos) << page.body;
    // The preview is reached by plain HTTP under its own host, so Domain and Secure are dropped to
    // let a browser keep the cookie and send it back.
    EXPECT_EQ(page.header("Set-Cookie"), "sid=1");
    EXPECT_EQ(page.header("Access-Control-Allow-Origin"), std::nullopt);  // never "*"
    const std::string request = origin.lastRequest();
    EXPECT_TRUE(request.starts_with("GET /index.php?x=1 HTTP/1.1\r\n")) << request;
    // The service sees its own host and port, as if asked directly, while the address the visitor
    // used travels in X-Forwarded-Host.
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(origin.port()) + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("X-Forwarded-Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
