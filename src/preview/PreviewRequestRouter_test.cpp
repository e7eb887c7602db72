/*
 * Runs whole requests through the router against files on disk and checks status, headers and
 * body. The fixture's route() builds a snapshot, asks for a decision and insists on a local
 * answer, so forwarding to an external server is not exercised here. Tests add their own files to
 * the fixture's folder before the request that needs them. The expected values rest on known file
 * sizes, such as the 36 bytes of data.txt.
 */
#include "preview/PreviewRequestRouter.h"
#include "preview/PreviewTestFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pelorin {
namespace {

class PreviewRequestRouterTest : public ::testing::Test {
  protected:
    testing::PreviewTestFolder folder;
    // Without a project both roots stay unset, which leads to the no-project page.
    PreviewServerSnapshot snapshot(bool withProject = true) {
        PreviewServerSnapshot::Inputs in;
        if (withProject) {
            in.documentRoot = folder.publicRoot();
            in.projectRoot = folder.projectRoot();
        }
        return PreviewServerSnapshot(in);
    }
    PreviewResponse route(std::string_view method, std::string_view target,
                          const std::optional<std::string>& range = std::nullopt, bool withProject = true) {
        auto outcome = PreviewRequestRouter(snapshot(withProject)).decide(method, target, range);
        EXPECT_TRUE(outcome.response) << "forwarded: " << target;
        return outcome.response ? std::move(*outcome.response) : PreviewResponse::badRequest();
    }
    // Gives an empty string for bodies that are sent from a file, so a text check works only on
    // built pages and injected files.
    static std::string bodyText(const PreviewResponse& response) {
        auto* bytes = std::get_if<PreviewResponse::BytesBody>(&response.body());
        return bytes ? std::string(bytes->view()) : std::string();
    }
};

TEST_F(PreviewRequestRouterTest, AnswersMethodsBeforeLookingAtFiles) {
    // Both states must give the same answer, which shows that OPTIONS is settled before the
    // project is looked at.
    for (bool project : {true, false}) {
        auto options = route("OPTIONS", "/anything", std::nullopt, project);
        EXPECT_EQ(options.status(), 204);
        EXPECT_EQ(options.header("Access-Control-Allow-Methods"),
                  "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        EXPECT_EQ(options.header("Access-Control-Allow-Headers"), "*");
        EXPECT_EQ(options.header("Access-Control-Max-Age"), "0");
    }
    for (const char* method : {"TRACE", "CONNECT", "PROPFIND"}) {
        auto refused = route(method, "/page.html");
        EXPECT_EQ(refused.status(), 405) << method;
        EXPECT_FALSE(refused.header("Allow")) << method;
        EXPECT_EQ(refused.contentLength(), 0u);
    }
    EXPECT_EQ(route("GET", "/", std::nullopt, false).status(), 200);  // the no-project page

    // An existing and a missing file get the same answer: the method is turned down before
    // existence matters.
    for (const char* target : {"/page.html", "/nothing-here.html"}) {
        auto post = route("POST", target);
        EXPECT_EQ(post.status(), 200) << target;
        EXPECT_NE(bodyText(post).find("Pelorin's built-in server cannot handle POST requests on its own."),
                  std::string::npos);
    }
    EXPECT_EQ(route("GET", "/nothing-here.html").status(), 404);
    // The type is recognised in capitals, and the message keeps the letters as requested. The file
    // does not exist, yet the answer is 200 and not 404.
    auto php = route("GET", "/missing.PHP");
    EXPECT_EQ(php.status(), 200);
    EXPECT_NE(bodyText(php).find("Pelorin's built-in server cannot handle *.PHP files on its own."),
              std::string::npos);
}

TEST_F(PreviewRequestRouterTest, ServesFilesFoldersAndRanges) {
    auto css = route("GET", "/style.css");
    EXPECT_EQ(css.status(), 200);
    EXPECT_EQ(css.header("Content-Type"), "text/css; charset=utf-8");
    // Compares path and size, so it also shows that the stylesheet is sent from disk and not as
    // injected bytes.
    EXPECT_EQ(css.body(),
              PreviewResponse::Body(PreviewResponse::WholeFileBody{folder.publicRoot() + "/style.css", 20}));

    auto docs = route("GET", "/docs?x=1#y");
    EXPECT_EQ(docs.status(), 307);
    EXPECT_EQ(docs.header("Location"), "/docs/?x=1#y");
    EXPECT_EQ(route("GET", "/bare/").status(), 200);  // a folder without index file

    // A redirect never leaves for another host, however the path begins.
    std::filesystem::create_directories(folder.publicRoot() + "/evil.example");
    // The folder made above is needed: only a folder asked for without its "/" is redirected, and
    // a missing name would give 404. The resolver finds it under either spelling, and the Location
    // must come back with a single leading slash.
    for (const char* target : {"//evil.example", "///evil.example"}) {
        auto redirect = route("GET", target);
        EXPECT_EQ(redirect.status(), 307) << target;
        EXPECT_EQ(redirect.header("Location"), "/evil.example/") << target;
    }

    // A suffix range asks for the last 6 bytes: 36 - 6 = 30, so bytes 30 to 35.
    auto one = route("GET", "/sub/data.txt", "bytes=-6");
    EXPECT_EQ(one.status(), 206);
    EXPECT_EQ(one.header("Content-Range"), "bytes 30-35/36");
    // The spans are offset and length, in file order and not in the order asked: "10-11" becomes
    // {10, 2} and "0-1" becomes {0, 2}.
    auto two = route("GET", "/sub/data.txt", "bytes=10-11,0-1");
    EXPECT_EQ(two.status(), 206);
    EXPECT_TRUE(two.header("Content-Type")->starts_with("multipart/byteranges; boundary=PelorinByteRanges."));
    auto& body = std::get<PreviewResponse::FileRangesBody>(two.body());
    EXPECT_EQ(body.partContentType, PreviewServerSnapshot::mimeType("txt"));
    EXPECT_EQ(body.ranges.spans(), (std::vector<ByteRangeSet::Span>{{0, 2}, {10, 2}}));
    // Starts past the end of 36 bytes, so nothing can be sent, and the header gives the real size.
    auto beyond = route("GET", "/sub/data.txt", "bytes=100-");
    EXPECT_EQ(beyond.status(), 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */36");
    // The end lies before the start, which makes the header invalid; it is ignored and the whole
    // file sent.
    EXPECT_EQ(route("GET", "/sub/data.txt", "bytes=5-1").status(), 200);

    // A compressed SVG is sent as an SVG in its gzip encoding, whole or in
    // part; nothing else takes an encoding.
    {
        // The temporary stream is closed at the end of the statement, so all 40 bytes are on disk
        // before the request. They are not real gzip data: the encoding follows from the extension
        // alone.
        std::ofstream(folder.publicRoot() + "/pic.svgz") << std::string(40, 'z');
        auto whole = route("GET", "/pic.svgz");
        EXPECT_EQ(whole.status(), 200);
        EXPECT_EQ(whole.header("Content-Type"), PreviewServerSnapshot::mimeType("svgz"));
        EXPECT_EQ(whole.header("Content-Encoding"), "gzip");
        EXPECT_EQ(route("GET", "/pic.svgz", "bytes=0-3").header("Content-Encoding"), "gzip");
        EXPECT_FALSE(css.header("Content-Encoding"));
    }

    // Present below the project's folder but not in the served folder.
    auto fromProject = route("GET", "/only-in-project.css");
    EXPECT_EQ(fromProject.status(), 200);
    // The folder exists below the project, but the fallback takes only regular files.
    EXPECT_EQ(route("GET", "/public/").status(), 404);  // a folder there is not served
}

// Refused paths stop at the resolver, before the method is considered, so writes get 404 as well.
// The FIFO is different: it reads as missing but keeps its path, so a write to it gets the
// explanation page with 200 and is skipped here.
TEST_F(PreviewRequestRouterTest, RefusalsAre404ForEveryMethodThatReadsOrWrites) {
    for (const char* method : {"GET", "HEAD", "POST", "DELETE"})
        for (const char* target : {"/../outside/secret.txt", "/%2e%2e/outside/secret.txt", "/out-link.txt",
                                   "/.env", "/.npmrc", "/config.pelorin3", "/fifo.txt"}) {
            auto response = route(method, target);
            bool readOnly = std::string_view(method) == "GET" || std::string_view(method) == "HEAD";
            // A FIFO is "nothing there" for reads; writes never reach files.
            if (std::string_view(target) == "/fifo.txt" && !readOnly) continue;
            EXPECT_EQ(response.status(), 404) << method << " " << target;
        }
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST_F(PreviewRequestRouterTest, InjectsThePreambleIntoPagesOnly) {
    // Taken from another snapshot with the same inputs as the one route() builds, so both must
    // give the same preamble.
    const std::string preamble = snapshot().injectionBytes();
    auto page = route("GET", "/page.html", "bytes=0-3");  // a range is ignored for injected pages
    EXPECT_EQ(page.status(), 200);
    // Inserted just before the closing head tag, and only once although the page has a closing
    // body tag too.
    EXPECT_EQ(bodyText(page), "<html><head>" + preamble + "</head><body>page</body></html>");

    // No marker: the page is a plain file, and a range applies to it.
    auto plain = route("GET", "/home.html", "bytes=0-1");
    EXPECT_EQ(plain.status(), 206);
    // Not an injectable type, even with a marker in it.
    testing::PreviewTestFolder::write(folder.publicRoot() + "/notes.txt", "<html><head></head></html>");
    EXPECT_TRUE(std::holds_alternative<PreviewResponse::WholeFileBody>(route("GET", "/notes.txt").body()));
    // A file without an extension is a page.
    testing::PreviewTestFolder::write(folder.publicRoot() + "/README", "x</body>");
    // With no head to use, the preamble goes in front of the closing body tag.
    EXPECT_EQ(bodyText(route("GET", "/README")), "x" + preamble + "</body>");
}

TEST_F(PreviewRequestRouterTest, ServerPagesComeFromTheirTemplates) {
    // The page shows the path as requested, still percent-encoded, so the tag in it never turns
    // into markup. The preamble is checked as well, since server pages carry it like served ones.
    auto missing = route("GET", "/no%3Cscript%3E.html");
    EXPECT_EQ(missing.status(), 404);
    EXPECT_EQ(missing.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(bodyText(missing).find("/no%3Cscript%3E.html"), std::string::npos);
    EXPECT_NE(bodyText(missing).find(snapshot().injectionBytes()), std::string::npos);

    // The name holds a quote, a space and angle brackets, because link and label are escaped
    // differently. The link percent-encodes the space and the brackets, the label turns the
    // brackets into entities, and the quote becomes an entity in both, as it would end the
    // attribute.
    testing::PreviewTestFolder::write(folder.publicRoot() + "/bare/it's <b>.txt", "x");
    std::filesystem::create_directories(folder.publicRoot() + "/bare/img");
    auto listing = bodyText(route("GET", "/bare/"));
    EXPECT_NE(listing.find("<dd class='folder'><a href='/bare/img/'>/img</a></dd>"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find(
                  "<dd class='file'><a href='/bare/it&#39;s%20%3Cb%3E.txt'>it&#39;s &lt;b&gt;.txt</a></dd>"),
              std::string::npos)
        << listing;
    // The placeholder itself must be gone, which shows that the listing was put in its place.
    EXPECT_EQ(listing.find("%%DIRECTORYLIST%%"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
