#include "preview/OriginResponseRewriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace pelorin {
namespace {

// Sets no LAN address, so the policy test expects three socket sources. Tests compare against the
// injectionBytes() of a second snapshot, which relies on equal inputs giving equal bytes.
PreviewServerSnapshot snapshot(bool tls = false) {
    PreviewServerSnapshot::Inputs in;
    in.useTLS = tls;
    in.httpPort = 5757;
    in.webSocketPort = 5758;
    in.bonjourHostname = "studio.local";
    in.cspNonce = "NONCE";
    in.documentRoot = "/nowhere";
    return PreviewServerSnapshot(in);
}

// The default target is the page that the loop test redirects back to. A path in `address`, as in
// "localhost:8888/app", switches on the base path rules.
OriginResponseRewriter rewriter(const std::string& address, bool tls = false,
                                const std::string& method = "GET", const std::string& target = "/login") {
    return OriginResponseRewriter(snapshot(tls), ExternalServerAddress(address), "127.0.0.1:5757", method,
                                  target);
}

// Gives an empty string for other kinds of body too, so an expected empty text would not tell the
// two apart.
std::string bodyOf(const PreviewResponse& response) {
    auto* bytes = std::get_if<PreviewResponse::BytesBody>(&response.body());
    return bytes ? bytes->bytes : std::string();
}

TEST(OriginResponseRewriterTest, RewritesTheServersAddressesInText) {
    struct Case {
        const char* address;
        const char* in;
        const char* out;
    };
    // The rows that come out unchanged guard the boundaries. "localhost:88889" has a digit after
    // the needle, "/application" has a letter after "/app", and in "x/app/" the x is no delimiter.
    // Plain "localhost" stands for port 80, so it must be found with and without the port.
    const Case cases[] = {
        {"localhost:8888", "a http://localhost:8888/x b", "a http://127.0.0.1:5757/x b"},
        {"localhost:8888", "src=//localhost:8888/x", "src=//127.0.0.1:5757/x"},
        {"localhost:8888", "localhost:8888", "127.0.0.1:5757"},
        {"localhost:8888", "HTTP://LOCALHOST:8888/", "http://127.0.0.1:5757/"},
        {"localhost:8888", "localhost:88889 localhost:8888.local localhost:8888-x",
         "localhost:88889 localhost:8888.local localhost:8888-x"},
        {"localhost", "http://localhost:80/a http://localhost/a",
         "http://127.0.0.1:5757/a http://127.0.0.1:5757/a"},
        {"localhost", "localhosts localhost1 localhost- localhost. localhost:1",
         "localhosts localhost1 localhost- localhost. localhost:1"},
        {"localhost:8888/app", "href='/app/css/site.css'", "href='/css/site.css'"},
        {"localhost:8888/app", "href='/app' href='/app?x=1'", "href='/' href='/?x=1'"},
        {"localhost:8888/app", "/application x/app/", "/application x/app/"},
    };
    for (const auto& c : cases) EXPECT_EQ(rewriter(c.address).rewrittenAddresses(c.in), c.out) << c.in;
}

// Mixes headers that must be replaced, dropped and kept, so that one call shows all three.
TEST(OriginResponseRewriterTest, PreparesTheRequestForTheServer) {
    PreviewResponse::Headers in = {
        {"Host", "127.0.0.1:5757"},   {"If-None-Match", "x"},    {"Accept-Encoding", "gzip, br"},
        {"Connection", "keep-alive"}, {"Cookie", "sid=1"},       {"Transfer-Encoding", "chunked"},
        {"Content-Length", "10"},     {"Expect", "100-continue"}};
    auto out = rewriter("localhost:8888").requestHeaders(in);
    // Compares names with exact case, which works because requestHeaders() writes them in this
    // spelling and the input uses it too.
    auto value = [&](const std::string& name) -> std::optional<std::string> {
        for (const auto& h : out)
            if (h.first == name) return h.second;
        return std::nullopt;
    };
    EXPECT_EQ(value("Host"), "localhost:8888");
    EXPECT_EQ(value("Accept-Encoding"), "identity");
    EXPECT_EQ(value("Cookie"), "sid=1");
    EXPECT_EQ(value("X-Forwarded-Host"), "127.0.0.1:5757");
    EXPECT_EQ(value("Forwarded"), "host=127.0.0.1:5757;proto=http");
    // On the hop-by-hop list, yet kept for requests.
    EXPECT_EQ(value("Content-Length"), "10");
    for (const char* gone : {"If-None-Match", "Connection", "Transfer-Encoding", "Expect"})
        EXPECT_FALSE(value(gone)) << gone;
    // Starting from no headers, Host is the first one added and so stands at the front. The
    // default https port is left out of its value.
    EXPECT_EQ(rewriter("https://secure.test").requestHeaders({}).front().second, "secure.test");
}

TEST(OriginResponseRewriterTest, RewritesCookiesForThePreview) {
    const char* cookie = "sid=1; Domain=localhost; Path=/app/admin; Secure; HttpOnly; SameSite=None";
    // Over http, Domain and Secure go, "/app/admin" loses its base path and SameSite=None turns
    // into Lax.
    EXPECT_EQ(rewriter("localhost:8888/app").rewrittenCookie(cookie),
              "sid=1; Path=/admin; HttpOnly; SameSite=Lax");
    // With TLS, Secure and SameSite=None stay, while Domain and the path are handled as before.
    EXPECT_EQ(rewriter("localhost:8888/app", true).rewrittenCookie(cookie),
              "sid=1; Path=/admin; Secure; HttpOnly; SameSite=None");
    // The prefix keeps Secure even over http. A path equal to the base path becomes "/", not an
    // empty value.
    EXPECT_EQ(rewriter("localhost:8888/app").rewrittenCookie("__Host-id=2; Secure; Path=/app"),
              "__Host-id=2; Secure; Path=/");
}

TEST(OriginResponseRewriterTest, OpensThePolicyToTheRefreshScript) {
    auto r = rewriter("localhost:8888");
    // Neither directive is present, so both are appended after the server's own.
    EXPECT_EQ(
        r.rewrittenContentSecurityPolicy("default-src 'self'"),
        "default-src 'self'; script-src * 'unsafe-inline' 'unsafe-eval'; connect-src * 'unsafe-inline'");
    // The empty piece between the semicolons disappears. The nonce and the socket addresses go
    // before the sources that the server had listed.
    EXPECT_EQ(r.rewrittenContentSecurityPolicy(" script-src 'self' ;; connect-src 'self'"),
              "script-src 'nonce-NONCE' 'self'; connect-src ws://127.0.0.1:5758 ws://localhost:5758 "
              "ws://studio.local:5758 'self'");
}

TEST(OriginResponseRewriterTest, RedirectsBackToTheSamePageBecomeALoopPage) {
    // The absolute form is first rewritten to the browser's address; the relative one already
    // equals the request target. Both must end in the same page.
    for (const char* location : {"http://localhost:8888/login", "/login"}) {
        auto loop = rewriter("localhost:8888").response(302, {{"Location", location}}, std::nullopt);
        EXPECT_EQ(loop.status(), 508) << location;
    }
    // The same redirect after a POST has to go through, with its address rewritten.
    auto post = rewriter("localhost:8888", false, "POST")
                    .response(302, {{"Location", "http://localhost:8888/login"}}, std::nullopt);
    EXPECT_EQ(post.status(), 302);
    EXPECT_EQ(post.header("Location"), "http://127.0.0.1:5757/login");
}

TEST(OriginResponseRewriterTest, RelaysBodiesByType) {
    auto r = rewriter("localhost:8888");
    const std::string preamble = snapshot().injectionBytes();
    // The announced length of 3 does not fit the body on purpose: it must be dropped, not relayed.
    // Connection must go as well, and Cache-Control must be overwritten.
    auto html = r.response(200,
                           {{"Content-Type", "text/html"},
                            {"Content-Length", "3"},
                            {"Connection", "close"},
                            {"Access-Control-Allow-Origin", "*"},
                            {"Cache-Control", "max-age=9"}},
                           std::string("<a href='http://localhost:8888/x'></a></head>"));
    EXPECT_EQ(html.header("Content-Type"), "text/html; charset=utf-8");
    // The preamble lands directly before the closing head tag, after the address has been
    // rewritten.
    EXPECT_EQ(bodyOf(html), "<a href='http://127.0.0.1:5757/x'></a>" + preamble + "</head>");
    EXPECT_EQ(html.header("Cache-Control"), std::string(PreviewResponse::noCacheValue));
    EXPECT_FALSE(html.header("Content-Length"));
    EXPECT_FALSE(html.header("Connection"));

    // The capital letter checks that an existing charset is found whatever its case, and that no
    // second one is added.
    auto latin = r.response(200, {{"Content-Type", "text/html; Charset=ISO-8859-1"}}, std::string("<p>"));
    EXPECT_EQ(latin.header("Content-Type"), "text/html; Charset=ISO-8859-1");
    EXPECT_EQ(bodyOf(latin), "<p>");  // no place for the preamble

    // JSON is not a text/ type, so the server's address inside it stays as it is.
    const std::string json = "{\"u\":\"http://localhost:8888/x\"}";
    auto data = r.response(200, {{"Content-Type", "application/json"}}, json);
    EXPECT_EQ(bodyOf(data), json);
    EXPECT_EQ(data.header("Content-Type"), "application/json");
}

// Only pages take the refresh script; every text has the server's address
// rewritten; a part of a body (206) passes exactly as it came.
TEST(OriginResponseRewriterTest, OnlyPagesTakeTheRefreshScriptAndPartsPassUnchanged) {
    auto r = rewriter("localhost:8888");
    const std::string preamble = snapshot().injectionBytes();
    // Holds a complete page inside a script string. If the content decided instead of the type,
    // the preamble would be put into the script as well and break it.
    const std::string text = "var page = \"<html><head></head></html>\"; // http://localhost:8888/x\n";
    const std::string rewritten = "var page = \"<html><head></head></html>\"; // http://127.0.0.1:5757/x\n";
    struct Case {
        const char* type;
        int status;
        std::string body;
    };
    const std::vector<Case> cases{
        {"text/javascript", 200, rewritten},
        {"text/css", 200, rewritten},
        {"text/plain", 200, rewritten},
        {"text/html", 200,
         "var page = \"<html><head>" + preamble + "</head></html>\"; // http://127.0.0.1:5757/x\n"},
        {"text/html", 206, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.status));
        // Content-Range is sent in each case, but it is the status 206 that stops the rewriting,
        // as the two text/html rows show.
        auto answer =
            r.response(c.status, {{"Content-Type", c.type}, {"Content-Range", "bytes 0-66/300"}}, text);
        EXPECT_EQ(answer.status(), c.status);
        EXPECT_EQ(bodyOf(answer), c.body);
        EXPECT_EQ(answer.header("Content-Range"), "bytes 0-66/300");
    }
}

// The head of an answer to HEAD is the one a GET would have: its type as
// the GET's, its length where the body would pass unchanged, no length
// (never 0) where it would not.
TEST(OriginResponseRewriterTest, AnAnswerToHEADAnnouncesWhatAGETWouldHave) {
    // The method belongs to the rewriter, not to the call of response(), so HEAD is chosen here.
    auto r = rewriter("localhost:8888", false, "HEAD", "/page");
    struct Case {
        const char* name;
        PreviewResponse::Headers headers;
        std::optional<std::uint64_t> length;
        std::optional<std::string> type;
    };
    // The page loses its length of 122 because a GET would rewrite it. The picture keeps 1048576
    // because it would pass unchanged. The script's 90 counts compressed bytes, while a GET would
    // deliver inflated ones.
    const std::vector<Case> cases{
        {"a page",
         {{"Content-Type", "text/html"}, {"Content-Length", "122"}},
         std::nullopt,
         "text/html; charset=utf-8"},
        {"a picture", {{"Content-Type", "image/png"}, {"Content-Length", "1048576"}}, 1048576, "image/png"},
        {"a compressed script",
         {{"Content-Type", "application/javascript"}, {"Content-Length", "90"}, {"Content-Encoding", "gzip"}},
         std::nullopt,
         "application/javascript"},
        {"no length", {{"Content-Type", "image/png"}}, std::nullopt, "image/png"},
        {"a length that is no number",
         {{"Content-Type", "image/png"}, {"Content-Length", "12x"}},
         std::nullopt,
         "image/png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = r.response(200, c.headers, std::nullopt);
        // Compares optionals, so an unknown length and a length of 0 are different results.
        EXPECT_EQ(answer.contentLength(), c.length);
        EXPECT_EQ(answer.header("Content-Type"), c.type);
    }
    // A GET answered without a body still says its length is 0.
    EXPECT_EQ(rewriter("localhost:8888")
                  .response(204, {{"Content-Type", "image/png"}}, std::nullopt)
                  .contentLength(),
              0u);
}

// Compresses in a single deflate() call, which needs an output buffer large enough for everything.
// compressBound() gives the limit for the zlib format; the 64 extra bytes leave room for the
// larger gzip wrapping. Adding 16 to the window bits selects gzip.
std::string gzipped(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really written; the zeros left behind them would otherwise
    // become part of the body.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(OriginResponseRewriterTest, CompressedBodiesAreRewrittenDecompressedOrLeftAlone) {
    auto r = rewriter("localhost:8888");
    const std::string page = "<a href='http://localhost:8888/x'></a></head>";
    // Compressed HTML must come out as the plain page would: inflated, rewritten, with the
    // preamble, and without an encoding header that no longer applies.
    auto gz = r.response(200, {{"Content-Type", "text/html"}, {"Content-Encoding", "gzip"}}, gzipped(page));
    EXPECT_FALSE(gz.header("Content-Encoding"));
    EXPECT_EQ(bodyOf(gz), "<a href='http://127.0.0.1:5757/x'></a>" + snapshot().injectionBytes() + "</head>");

    // An encoding this proxy cannot read is relayed as it came, encoding and all.
    const std::string brotli("\x1b\x2a\x00\xf8\x25", 5);
    // Though the type is text/html, neither substitution nor preamble may touch bytes that are
    // still compressed.
    auto br = r.response(200, {{"Content-Type", "text/html"}, {"Content-Encoding", "br"}}, brotli);
    EXPECT_EQ(br.header("Content-Encoding"), "br");
    EXPECT_EQ(bodyOf(br), brotli);
    // "nope" does not begin with a gzip header, so inflating fails. The body must come back whole,
    // with the encoding the server claimed, and not empty or partly decoded.
    auto corrupt =
        r.response(200, {{"Content-Type", "text/css"}, {"Content-Encoding", "gzip"}}, std::string("nope"));
    EXPECT_EQ(corrupt.header("Content-Encoding"), "gzip");
    EXPECT_EQ(bodyOf(corrupt), "nope");
}

}  // namespace
}  // namespace pelorin
