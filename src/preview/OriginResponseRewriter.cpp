/*
 * Translates between a browser that sees the preview's address and an external web server that
 * knows only its own. The constructor turns the server's address into an ordered list of text
 * substitutions, which rewrittenAddresses() applies to both redirect targets and text bodies.
 * requestHeaders() prepares the outgoing request and asks for an unencoded body. response() takes
 * the answer: it adjusts the headers, inflates the body if it can, and then ends in a loop page, a
 * redirect, a rewritten text or a body passed on. The state is set up in the constructor and then
 * just read, so the order of calls does not matter.
 */
#include "preview/OriginResponseRewriter.h"

#include "platform/AsciiCase.h"
#include "preview/HTMLInjector.h"
#include "preview/PreviewRequestRouter.h"
#include "preview/PreviewTemplatePage.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>

namespace pelorin {

namespace {

using Headers = PreviewResponse::Headers;

// Folds ASCII letters only, independent of the locale, so the bytes of UTF-8 sequences compare
// unchanged.
char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void removeAll(Headers& headers, std::string_view name) {
    std::erase_if(headers, [&](const auto& h) { return equalsIgnoringASCIICase(h.first, name); });
}

// Leaves exactly one header of this name, at the end of the list. `name` must not view into
// `headers`, because removeAll() may destroy that string before it is copied.
void replace(Headers& headers, std::string_view name, std::string value) {
    removeAll(headers, name);
    headers.emplace_back(std::string(name), std::move(value));
}

// Returns a copy, so the value outlives a later removeAll() or replace() of the same header.
std::optional<std::string> first(const Headers& headers, std::string_view name) {
    for (const auto& h : headers)
        if (equalsIgnoringASCIICase(h.first, name)) return h.second;
    return std::nullopt;
}

// The result views the caller's buffer and is valid only as long as that buffer is.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Characters that may stand before a root-relative path. Letters and '/' are not among them: in
// "x/app/" the "/app/" is the middle of a longer path and has to stay.
bool isPrecedingDelimiter(char c) {
    return std::string_view("\t\n\r \"'(),;<=>").find(c) != std::string_view::npos;
}
// Characters that may follow a complete path segment. With the path /app, "/app?x=1" matches
// because of the '?', while "/application" does not.
bool endsPathSegment(char c) {
    return std::string_view("\t\n\r \"#&'(),/;<=>?").find(c) != std::string_view::npos;
}

}  // namespace

OriginResponseRewriter::OriginResponseRewriter(PreviewServerSnapshot snapshot, ExternalServerAddress address,
                                               std::string originalHost, std::string requestMethod,
                                               std::string requestTarget)
    : snapshot_(std::move(snapshot)),
      address_(std::move(address)),
      originalHost_(std::move(originalHost)),
      requestMethod_(std::move(requestMethod)),
      requestTarget_(std::move(requestTarget)) {
    using Boundary = Substitution::Boundary;
    std::vector<std::string> authorities = {address_.host + ":" + std::to_string(address_.port) +
                                            address_.path};
    // URLs usually omit a default port, so localhost on port 80 has to be found both as
    // "localhost:80" and as "localhost".
    if (address_.usesDefaultPortForScheme()) authorities.push_back(address_.host + address_.path);
    // What may follow a needle depends on how it ends: in a host or port without a path, in a path
    // segment with one.
    const Boundary boundary = address_.path.empty() ? Boundary::authority : Boundary::pathSegment;
    const std::string browser = browserAddress();
    for (const auto& a : authorities) {
        // Both schemes lead to the browser's address, whichever one the server itself uses.
        // Needles are stored in lower case because the search lowers only the text.
        substitutions_.push_back({asciiLowercased("https://" + a), browser, boundary, false});
        substitutions_.push_back({asciiLowercased("http://" + a), browser, boundary, false});
        substitutions_.push_back({asciiLowercased("//" + a), "//" + originalHost_, boundary, false});
        substitutions_.push_back({asciiLowercased(a), originalHost_, boundary, false});
    }
    if (!address_.path.empty()) {
        // This entry must come before the one without the slash, since the first match wins.
        // "/app/x" becomes "/x" here; the shorter needle would also match and leave "//x".
        substitutions_.push_back({asciiLowercased(address_.path + "/"), "/", Boundary::none, true});
        substitutions_.push_back({asciiLowercased(address_.path), "/", Boundary::pathSegment, true});
    }
    // Marks the first byte of each needle, so the search can pass over other positions without
    // walking the list.
    for (const auto& s : substitutions_)
        if (!s.needle.empty()) needleOpenings_[static_cast<unsigned char>(s.needle.front())] = true;
}

// The scheme follows the preview's own TLS setting, not the external server's. originalHost_ goes
// in as given, with its port if it has one.
std::string OriginResponseRewriter::browserAddress() const {
    return std::string(snapshot_.useTLS() ? "https" : "http") + "://" + originalHost_;
}

// Makes one pass from left to right, ignoring ASCII case. Replacements go to a separate output and
// are not searched again, so a replacement that happens to contain a needle cannot be rewritten
// twice.
std::string OriginResponseRewriter::rewrittenAddresses(std::string_view in) const {
    using Boundary = Substitution::Boundary;
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const char l = lowered(in[i]);
        bool replaced = false;
        if (needleOpenings_[static_cast<unsigned char>(l)]) {
            for (const auto& s : substitutions_) {
                const std::size_t n = s.needle.size();
                // An empty needle would match without moving `i` forward, and the loop would not
                // end.
                if (n == 0 || i + n > in.size()) continue;
                // Looks at the input, not at the output written so far. The start of the text
                // counts as a delimiter.
                if (s.needsPrecedingDelimiter && i > 0 && !isPrecedingDelimiter(in[i - 1])) continue;
                bool same = true;
                for (std::size_t k = 0; k < n && same; ++k) same = lowered(in[i + k]) == s.needle[k];
                if (!same) continue;
                // A needle that ends exactly at the end of the text needs no boundary check.
                if (i + n < in.size()) {
                    const char next = lowered(in[i + n]);
                    if (s.boundary == Boundary::authority) {
                        // Tells whether the host or port goes on after the needle.
                        // "localhost:8888" must not match in "localhost:88889", nor "localhost" in
                        // "localhost:1", which is another port. A colon without a digit after it
                        // is taken as punctuation.
                        const bool continues = (next >= 'a' && next <= 'z') || (next >= '0' && next <= '9') ||
                                               next == '-' || next == '.' ||
                                               (next == ':' && i + n + 1 < in.size() &&
                                                in[i + n + 1] >= '0' && in[i + n + 1] <= '9');
                        // Rules out this needle only; a later one may still match at the same
                        // position.
                        if (continues) continue;
                    } else if (s.boundary == Boundary::pathSegment && !endsPathSegment(next)) {
                        continue;
                    }
                }
                out += s.replacement;
                i += n;
                replaced = true;
                break;
            }
        }
        // Copies the original byte, not the lowered one, so text outside a match keeps its case.
        if (!replaced) out.push_back(in[i++]);
    }
    return out;
}

// Works on its own copy of the headers. Those not named here, such as Cookie, go to the server as
// the browser sent them.
PreviewResponse::Headers OriginResponseRewriter::requestHeaders(Headers headers) const {
    const std::string proto = snapshot_.useTLS() ? "https" : "http";
    replace(headers, "Host", address_.hostHeader());
    replace(headers, "Cache-Control", std::string(PreviewResponse::noCacheValue));
    // With the two conditional headers gone, the server has no reason to answer 304 without a
    // body, which would leave nothing to rewrite.
    removeAll(headers, "If-Modified-Since");
    removeAll(headers, "If-None-Match");
    // Asks for plain bytes so that the body can be rewritten directly. A server may compress
    // anyway, which response() handles through decoded().
    replace(headers, "Accept-Encoding", "identity");
    // This header tells the server that the browser prefers https, and a server may answer it with
    // a redirect there.
    removeAll(headers, "Upgrade-Insecure-Requests");
    // The forwarding headers describe the browser's side of the connection. They replace incoming
    // values instead of extending them.
    replace(headers, "X-Forwarded-Proto", proto);
    replace(headers, "X-Forwarded-Host", originalHost_);
    replace(headers, "X-Forwarded-Port", std::to_string(snapshot_.httpPort()));
    replace(headers, "Forwarded", "host=" + originalHost_ + ";proto=" + proto);
    replace(headers, "Via", "1.1 " + originalHost_ + " (Pelorin)");
    // Expect would ask the server for an interim answer this proxy does not wait for.
    removeAll(headers, "Expect");
    // Content-Length is on the shared list because response() has to drop it, but in a request it
    // still describes the body being sent.
    for (auto name : hopByHopHeaders)
        if (name != "Content-Length") removeAll(headers, name);
    return headers;
}

// Splits at semicolons. The first part, name and value, goes out byte for byte; each later part is
// an attribute that is dropped, changed or kept.
std::string OriginResponseRewriter::rewrittenCookie(std::string_view cookie) const {
    std::vector<std::string_view> parts;
    // Adds at least one part even for an empty cookie, so parts.front() below is valid.
    for (std::size_t start = 0;;) {
        auto semicolon = cookie.find(';', start);
        parts.push_back(cookie.substr(
            start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start));
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    std::string_view nameValue = trimmed(parts.front());
    std::string_view name = nameValue.substr(0, nameValue.find('='));
    // Over plain http browsers may refuse a Secure cookie, so the attribute is dropped there.
    // Names starting with __Secure- or __Host- are valid only with it and therefore keep it.
    const bool insecurePreviewed =
        !snapshot_.useTLS() && !name.starts_with("__Secure-") && !name.starts_with("__Host-");
    std::string out(parts.front());
    const std::string& basePath = address_.path;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        std::string_view t = trimmed(parts[k]);
        std::string lt = asciiLowercased(t);
        std::optional<std::string> part = std::string(parts[k]);
        // Without Domain the cookie belongs to the host the browser asked, which the server's own
        // domain would usually not match.
        if (lt.starts_with("domain=") || (insecurePreviewed && lt == "secure")) {
            part.reset();
        } else if (lt.starts_with("path=")) {
            std::string v(t.substr(5));
            // With the base path /app, "/app/admin" becomes "/admin" and "/app" becomes "/".
            // "/application" stays, because the comparison includes the slash.
            if (!basePath.empty() && (v == basePath || v.starts_with(basePath + "/"))) {
                v.erase(0, basePath.size());
                if (v.empty()) v = "/";
            }
            part = " Path=" + v;
        } else if (insecurePreviewed && lt == "samesite=none") {
            // Browsers may reject SameSite=None without Secure, and Secure has just been dropped
            // under the same condition.
            part = " SameSite=Lax";
        }
        if (part) out += ";" + *part;
    }
    return out;
}

// Changes the server's policy so that the refresh script may run and reach the preview's web
// socket. Other directives keep their text and order.
std::string OriginResponseRewriter::rewrittenContentSecurityPolicy(std::string_view policy) const {
    const std::string w = snapshot_.useTLS() ? "wss" : "ws";
    const std::string p = std::to_string(snapshot_.webSocketPort());
    std::string sources = w + "://127.0.0.1:" + p + " " + w + "://localhost:" + p;
    if (snapshot_.bonjourHostname()) sources += " " + w + "://" + *snapshot_.bonjourHostname() + ":" + p;
    if (snapshot_.lanIPAddress()) sources += " " + w + "://" + *snapshot_.lanIPAddress() + ":" + p;

    std::vector<std::string> directives;
    bool script = false;
    bool connect = false;
    for (std::size_t start = 0;;) {
        auto semicolon = policy.find(';', start);
        std::string_view d = trimmed(policy.substr(
            start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start));
        // Skips empty pieces, as between two semicolons or after a trailing one.
        if (!d.empty()) {
            std::string ld = asciiLowercased(d);
            if (ld.starts_with("script-src")) {
                script = true;
                // The 10 is the length of "script-src". The server's sources are taken from `d`,
                // not from the lowered copy, because nonces and hashes in them are case-sensitive.
                directives.push_back("script-src 'nonce-" + snapshot_.cspNonce() + "' " +
                                     std::string(trimmed(d.substr(10))));
            } else if (ld.starts_with("connect-src")) {
                connect = true;
                directives.push_back("connect-src " + sources + " " + std::string(trimmed(d.substr(11))));
            } else {
                directives.emplace_back(d);
            }
        }
        if (semicolon == std::string_view::npos) break;
        start = semicolon + 1;
    }
    // Without a script-src of its own the policy would fall back to default-src, which could block
    // the refresh script. The same goes for connect-src and its socket.
    if (!script) directives.emplace_back("script-src * 'unsafe-inline' 'unsafe-eval'");
    if (!connect) directives.emplace_back("connect-src * 'unsafe-inline'");
    std::string out;
    for (const auto& d : directives) out += (out.empty() ? "" : "; ") + d;
    return out;
}

// Expects a location that has already been through rewrittenAddresses(), so that it can be
// compared with the browser's address. Other methods are exempt: a POST answered by a redirect to
// the same page is common practice, and the browser usually follows it with a GET.
bool OriginResponseRewriter::isSelfReferential(std::string_view location) const {
    if (requestMethod_ != "GET" && requestMethod_ != "HEAD") return false;
    const std::string lower = asciiLowercased(location);
    const std::string browser = asciiLowercased(browserAddress());
    const std::string schemeless = "//" + asciiLowercased(originalHost_);
    std::string_view rest;
    if (lower.starts_with(browser))
        rest = location.substr(browser.size());
    else if (lower.starts_with(schemeless))
        rest = location.substr(schemeless.size());
    else if (location.starts_with('/'))
        rest = location;
    else
        return false;
    // An address without a path means the root page.
    if (rest.empty()) rest = "/";
    return rest == requestTarget_;
}

// `origin` is the location as the server sent it, shown for diagnosis. It and the request target
// are escaped because they end up in HTML. The server's own headers are not carried over.
PreviewResponse OriginResponseRewriter::redirectLoopPage(std::string_view origin) const {
    std::string details =
        "This project uses an external server. Pelorin requested <em>" +
        PreviewTemplatePage::htmlEscaped(requestTarget_) +
        "</em>, and that server answered with a redirect back to the same page: <em>" +
        PreviewTemplatePage::htmlEscaped(origin) +
        "</em></p><p>Following it would only produce the same answer again, so Pelorin stopped. "
        "The external server is almost certainly configured for an address, port or scheme other "
        "than the one this page was loaded from.";
    std::map<std::string, std::string, std::less<>> values = {
        {std::string(PreviewTemplatePage::details), details},
        {std::string(PreviewTemplatePage::injection), snapshot_.injectionBytes()},
        {std::string(PreviewTemplatePage::helpURL), snapshot_.helpURL()}};
    // If the template cannot be rendered, a plain text answer with the same status takes its
    // place.
    if (auto bytes = PreviewTemplatePage::render(PreviewTemplatePage::Page::originServerUnreachable, values))
        return PreviewResponse(508, "text/html; charset=utf-8",
                               PreviewResponse::BytesBody{std::move(*bytes)});
    return PreviewResponse(508, "text/plain; charset=utf-8",
                           PreviewResponse::BytesBody{"This project's external server redirects " +
                                                      requestTarget_ + " to itself."});
}

// Addresses come first: the offset must refer to the rewritten text, and the inserted bytes must
// not go through the substitutions.
std::string OriginResponseRewriter::rewrittenBody(std::string_view body) const {
    std::string out = rewrittenAddresses(body);
    if (auto offset = HTMLInjector::injectionOffset(out)) out.insert(*offset, snapshot_.injectionBytes());
    return out;
}

// Tries each window setting on the whole input and accepts a result only if the stream reached its
// proper end.
std::optional<std::string> OriginResponseRewriter::decoded(std::string_view encoding, std::string_view body,
                                                           std::size_t limit) {
    const std::string e = asciiLowercased(trimmed(encoding));
    if (e.empty() || e == "identity") return std::string(body);
    const bool gzip = e == "gzip" || e == "x-gzip";
    // Also turns away a list such as "gzip, br", since the value is compared as a whole.
    if (!gzip && e != "deflate") return std::nullopt;
    // gzip: a gzip header; deflate: zlib-wrapped, or raw as some servers send.
    for (int windowBits : gzip ? std::vector<int>{16 + MAX_WBITS} : std::vector<int>{MAX_WBITS, -MAX_WBITS}) {
        // Each attempt starts with a fresh stream and empty output, so a failed zlib attempt
        // leaves nothing behind for the raw one.
        z_stream z{};
        if (inflateInit2(&z, windowBits) != Z_OK) return std::nullopt;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        z.avail_in = static_cast<uInt>(body.size());
        std::string out;
        char buffer[65536];
        int status = Z_OK;
        // Cut-off input ends the loop too: once no input is left, inflate() makes no progress and
        // returns Z_BUF_ERROR, which counts as failure below.
        while (status == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = inflate(&z, Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
            if (out.size() > limit) {
                // Overwrites the status because this very chunk may have ended the stream;
                // Z_STREAM_END would let the oversized result through.
                status = Z_MEM_ERROR;
                break;
            }
            if (status == Z_BUF_ERROR && z.avail_in == 0) break;
        }
        inflateEnd(&z);
        if (status == Z_STREAM_END) return out;
    }
    return std::nullopt;
}

// The order of the steps matters: the original length is read before the headers are stripped, and
// the body is inflated before its type decides on rewriting.
PreviewResponse OriginResponseRewriter::response(int status, Headers headers,
                                                 std::optional<std::string> body) const {
    const std::optional<std::string> originLength = first(headers, "Content-Length");
    for (auto name : hopByHopHeaders) removeAll(headers, name);
    replace(headers, "Cache-Control", std::string(PreviewResponse::noCacheValue));
    replace(headers, "Strict-Transport-Security", std::string(PreviewResponse::disableSTSValue));

    // A compressed body is rewritten decompressed; one that cannot be
    // decompressed passes untouched, with its encoding.
    const std::optional<std::string> encoding = first(headers, "Content-Encoding");
    bool rewritable = true;
    if (encoding && body) {
        // The limit is 256 MiB (256 * 1024 * 1024). A body that would inflate beyond it is relayed
        // still compressed.
        if (auto plain = decoded(*encoding, *body, 268435456))
            body = std::move(*plain);
        else
            rewritable = false;
    }
    if (rewritable) removeAll(headers, "Content-Encoding");

    // Each cookie needs its own Set-Cookie header, so replace(), which keeps a single one, cannot
    // be used. They are collected first and added back in their order.
    std::vector<std::string> cookies;
    for (const auto& h : headers)
        if (equalsIgnoringASCIICase(h.first, "Set-Cookie")) cookies.push_back(rewrittenCookie(h.second));
    if (!cookies.empty()) {
        removeAll(headers, "Set-Cookie");
        for (auto& c : cookies) headers.emplace_back("Set-Cookie", std::move(c));
    }
    for (std::string_view name : {"Content-Security-Policy", "Content-Security-Policy-Report-Only"})
        if (auto policy = first(headers, name))
            replace(headers, name, rewrittenContentSecurityPolicy(*policy));

    if (status >= 300 && status <= 399) {
        if (auto location = first(headers, "Location")) {
            std::string rewritten = rewrittenAddresses(*location);
            if (isSelfReferential(rewritten)) return redirectLoopPage(*location);
            replace(headers, "Location", std::move(rewritten));
            return PreviewResponse(status, std::nullopt, PreviewResponse::EmptyBody{}, std::move(headers));
        }
    }
    auto contentType = first(headers, "Content-Type");
    const std::string type = contentType ? asciiLowercased(*contentType) : std::string();
    // A part of a body (206) passes unchanged: changed, it would no longer
    // be the bytes its Content-Range names.
    const bool text = rewritable && type.starts_with("text/") && status != 206;
    // HEAD comes in here without a body so that it reports the same Content-Type as a GET.
    if (text && (body || requestMethod_ == "HEAD")) {
        // `type` is lowered, so "Charset=" counts as well. The header is known to exist here, as
        // an absent one gives an empty type.
        if (type.find("charset=") == std::string::npos)
            replace(headers, "Content-Type", *contentType + "; charset=utf-8");
        // The refresh script goes into pages only: in a script, a style
        // sheet or plain text it would be text that breaks them.
        const bool page = type.starts_with("text/html");
        // An explicit nullopt leaves the length unknown; the GET's body would be rewritten and its
        // length is not known here.
        if (!body)
            return PreviewResponse(status, std::nullopt, PreviewResponse::EmptyBody{std::nullopt},
                                   std::move(headers));
        std::string bytes = page ? rewrittenBody(*body) : rewrittenAddresses(*body);
        return PreviewResponse(status, std::nullopt, PreviewResponse::BytesBody{std::move(bytes)},
                               std::move(headers));
    }
    removeAll(headers, "Content-Type");
    // The head of an answer to HEAD says what a GET would be answered, the
    // body's length included when the body would pass unchanged.
    if (!body && requestMethod_ == "HEAD") {
        std::optional<std::uint64_t> length;
        // A GET would get the inflated body, so the length of the compressed one must not be
        // announced.
        const bool decodedForGET = encoding && asciiLowercased(trimmed(*encoding)) != "identity";
        if (originLength && !decodedForGET) {
            std::uint64_t value = 0;
            const std::string digits = std::string(trimmed(*originLength));
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // The whole value must be a number that fits: "12x" stops at the x, and an overflowing
            // one sets an error.
            if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty())
                length = value;
        }
        return PreviewResponse(status, contentType, PreviewResponse::EmptyBody{length}, std::move(headers));
    }
    if (!body) return PreviewResponse(status, contentType, PreviewResponse::EmptyBody{}, std::move(headers));
    // A compressed body of another type, such as JSON, arrives here already inflated but with its
    // addresses unchanged.
    return PreviewResponse(status, contentType, PreviewResponse::BytesBody{std::move(*body)},
                           std::move(headers));
}

}  // namespace pelorin
