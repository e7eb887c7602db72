/*
 * Turns a server address typed by a user into a scheme, host, port and path that can be used as
 * they are. The constructor trims the text, supplies a missing scheme and lets parse() split it;
 * whatever is missing or unusable is then replaced by a default, so construction does not report
 * bad input.
 */
#include "preview/ExternalServerAddress.h"

#include "platform/AsciiCase.h"

#include <cctype>
#include <charconv>

namespace pelorin {

namespace {

// The parts as parse() found them. The port may still be outside the valid range; the constructor
// checks that.
struct Components {
    std::string scheme;
    std::string host;
    std::optional<long long> port;
    std::string path;
};

std::string_view trimmed(std::string_view text) {
    const char* space = " \t\r\n\v\f";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

bool isHostCharacter(char c) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) return true;
    return std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Includes "%" so that escapes already in the address survive and are not encoded a second time,
// and "/" because a whole path is tested, not one segment.
bool isPathCharacter(char c) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) return true;
    return std::string_view("-._~%!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

std::string percentEncodedPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        if (isPathCharacter(c)) {
            out.push_back(c);
        } else {
            // The byte must be unsigned before it is split: a negative char would give an index
            // outside the hex table.
            auto u = static_cast<unsigned char>(c);
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

// scheme "://" [userinfo "@"] host [":" port] [path] ["?" query] ["#" fragment]
std::optional<Components> parse(std::string_view text) {
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    Components c;
    c.scheme = asciiLowercased(text.substr(0, schemeEnd));
    std::string_view rest = text.substr(schemeEnd + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    c.path = slash == std::string_view::npos ? std::string() : percentEncodedPath(rest.substr(slash));
    // Takes the last "@", so one inside the user information does not end up in the host.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view portText;
    bool hasPort = false;
    // An IPv6 literal has colons of its own, so the port can be looked for only after the closing
    // bracket. The host keeps its brackets, as in "[::1]".
    if (authority.starts_with('[')) {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        c.host = std::string(authority.substr(0, close + 1));
        for (char ch : authority.substr(1, close - 1))
            if (!(std::isxdigit(static_cast<unsigned char>(ch)) || ch == ':' || ch == '.'))
                return std::nullopt;
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        // A colon left in the host after this cut is not a host character, so "a:b:80" is rejected
        // as a whole.
        auto colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            hasPort = true;
            authority = authority.substr(0, colon);
        }
        for (char ch : authority)
            if (!isHostCharacter(ch)) return std::nullopt;
        c.host = std::string(authority);
    }
    // A colon with nothing after it counts as no port.
    if (hasPort && !portText.empty()) {
        long long port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The number must use up all of the text. "h:8x" therefore fails the parse and loses its
        // host too, whereas "h:70000" parses and only its port is replaced later.
        if (ec != std::errc() || end != portText.data() + portText.size()) return std::nullopt;
        c.port = port;
    }
    return c;
}

}  // namespace

ExternalServerAddress::ExternalServerAddress(const std::optional<std::string>& rawAddress) {
    std::string text(trimmed(rawAddress.value_or("")));
    if (text.empty()) text = "http://localhost";
    std::string lower = asciiLowercased(text);
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) text = "http://" + text;

    auto components = parse(text);
    scheme = components && components->scheme == "https" ? "https" : "http";
    host = components && !components->host.empty() ? components->host : std::string(fallbackHost);
    // Depends on the scheme settled above, so an https address without a usable port gets 443 and
    // not 80.
    const int defaultPort = scheme == "https" ? 443 : 80;
    port = components && components->port && *components->port >= 1 && *components->port <= 65535
               ? static_cast<int>(*components->port)
               : defaultPort;
    path = components ? components->path : std::string();
    // Drops the final slash so that a path beginning with "/" can be appended without doubling it:
    // "/" becomes empty and "/app/" becomes "/app".
    if (path == "/")
        path.clear();
    else if (path.ends_with('/'))
        path.pop_back();
}

}  // namespace pelorin
