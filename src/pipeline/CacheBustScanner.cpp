/*
 * Copies a page byte by byte and puts new text in place of addresses in its link and script tags.
 * bust() runs a small state machine and hands a quoted value to bustURI(), which escapes it,
 * splits it into an Address, decides whether it may change and joins it again with a fresh query
 * item. bustValue() supplies the item's value: it maps the path to a file with resolve(), then
 * hashes that file or falls back to the clock. Addresses stay escaped while they are split and
 * joined; decoding serves just the file lookup and the comparison of item names.
 */
#include "pipeline/CacheBustScanner.h"

#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/Hash.h"
#include "platform/Paths.h"
#include "platform/PercentEncoding.h"
#include "platform/RegularFile.h"

namespace pelorin {

namespace {

// Hosts whose addresses are never changed (they refuse or mishandle query
// items they do not know).
constexpr std::array<std::string_view, 2> excludedHosts = {"fonts.googleapis.com", "www.paypal.com"};

// Folds ASCII letters alone, so 'A' (65) becomes 'a' (97); bytes from 0x80 up pass unchanged,
// which keeps UTF-8 text whole.
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
    return out;
}

// Folds the page's byte but not the word's, so `word` must be given in lower case. A word that
// would run past the end of the page is no match.
bool startsLower(std::string_view page, std::size_t at, std::string_view word) {
    if (at + word.size() > page.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(static_cast<unsigned char>(page[at + k])) != static_cast<unsigned char>(word[k])) return false;
    return true;
}

bool isQuote(char c) { return c == '"' || c == '\''; }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that isHex() has accepted; another one would give a meaningless number.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// '%' and '#' are refused here, which sends them on to their own branches in percentEncoded().
bool allowedInQuery(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case '-':
        case '.': case '/': case ':': case ';': case '=': case '?': case '_': case '~': case '@':
            return true;
        default:
            return false;
    }
}

// Invalid UTF-8 sequences become U+FFFD.
std::string repairedUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The lead byte's top bits give the length: for 0xC3, c >> 5 is 6, so two bytes. Zero
        // marks a byte that cannot start a sequence, such as a stray continuation byte.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte, not by the length the lead byte claimed, so a good character
            // right after a broken one is kept. 0xFF 0xFE gives two replacement characters.
            ++i;
        }
    }
    return out;
}

// The parts of an address, kept in their escaped form.
struct Address {
    // An absent part differs from an empty one: "a.css?" has an empty query and "a.css" has none,
    // and text() writes the "?" back for the first alone.
    std::optional<std::string> scheme;
    std::optional<std::string> authority;  // after "//", up to the path
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    std::string host() const {
        if (!authority) return {};
        std::string text = *authority;
        if (auto at = text.rfind('@'); at != std::string::npos) text = text.substr(at + 1);
        if (!text.empty() && text.front() == '[') return text.substr(0, text.find(']') + 1);
        if (auto colon = text.find(':'); colon != std::string::npos) text = text.substr(0, colon);
        return text;
    }

    // Puts back the ":", "//", "?" and "#" that parse() dropped, so an Address left unchanged
    // gives the text it was parsed from.
    std::string text() const {
        std::string out;
        if (scheme) out += *scheme + ":";
        if (authority) out += "//" + *authority;
        out += path;
        if (query) out += "?" + *query;
        if (fragment) out += "#" + *fragment;
        return out;
    }
};

std::optional<Address> parse(const std::string& text) {
    Address a;
    std::string rest = text;
    // The fragment is cut before the query, so a "?" behind the "#" belongs to the fragment.
    // "css/site.css?v=2#top" leaves the path "css/site.css", the query "v=2" and the fragment
    // "top".
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        a.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    if (auto mark = rest.find('?'); mark != std::string::npos) {
        a.query = rest.substr(mark + 1);
        rest.resize(mark);
    }
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    if (!rest.empty() && ((rest[0] >= 'a' && rest[0] <= 'z') || (rest[0] >= 'A' && rest[0] <= 'Z'))) {
        std::size_t k = 1;
        while (k < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[k])) || rest[k] == '+' ||
                                   rest[k] == '-' || rest[k] == '.'))
            ++k;
        // In "a/b:c" the loop above stops at the slash, not at a colon, so the text stays a path.
        if (k < rest.size() && rest[k] == ':') {
            a.scheme = rest.substr(0, k);
            rest = rest.substr(k + 1);
        }
    }
    // The slash that ends the authority stays with the path: "//cdn.example.com/x.css" has the
    // path "/x.css". Without such a slash the path is empty.
    if (rest.rfind("//", 0) == 0) {
        const std::size_t slash = rest.find('/', 2);
        a.authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    a.path = rest;
    return a;
}

// A system clock at 978307260 seconds gives "60". Calls within the same second give the same
// value.
std::string timeValue() {
    // Whole seconds since 1 January 2001 00:00:00 UTC.
    constexpr std::int64_t referenceDateOffset = 978307200;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return std::to_string(seconds - referenceDateOffset);
}

}  // namespace

std::string CacheBustScanner::percentEncoded(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // Set once the first '#' has passed. "a#b#c" becomes "a#b%23c", so parse() finds a single
    // fragment mark.
    bool fragment = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (allowedInQuery(c)) {
            out.push_back(static_cast<char>(c));
        } else if (c == '%' && i + 2 < value.size() && isHex(value[i + 1]) && isHex(value[i + 2])) {
            // Writes the '%' alone; the two hex digits pass allowedInQuery() in the next two
            // rounds. A '%' without two such digits behind it is escaped itself.
            out.push_back('%');  // already an escape
        } else if (c == '#' && !fragment) {
            fragment = true;
            out.push_back('#');
        } else {
            appendPercentEscape(out, c);
        }
    }
    return out;
}

std::string CacheBustScanner::percentDecoded(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The bound keeps both digits inside the text, so a "%2" at the very end is copied as it
        // stands. "%23" gives 2 * 16 + 3 = 35, the character '#'.
        if (value[i] == '%' && i + 2 < value.size() && isHex(value[i + 1]) && isHex(value[i + 2])) {
            out.push_back(static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2])));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

std::string CacheBustScanner::contentHash(std::string_view bytes) {
    std::string hex = md5Hex(bytes);
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
    return hex;
}

// Works on lists of components, so a leading "/" in `path` only adds an empty part, which is
// skipped. The result may leave the base: "/../x.css" against the folder "/p/public" gives
// "/p/x.css". A caller that must stay inside a folder has to check the result.
std::string CacheBustScanner::resolve(const std::string& path, const std::string& base, bool basePathIsFolder) {
    std::vector<std::string> components;
    auto split = [](const std::string& text, std::vector<std::string>& into, bool dots) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t slash = text.find('/', start);
            if (slash == std::string::npos) slash = text.size();
            const std::string part = text.substr(start, slash - start);
            start = slash + 1;
            if (part.empty()) continue;
            if (dots && part == ".") continue;
            if (dots && part == "..") {
                // With nothing left to drop, ".." has no effect, so the result cannot climb above
                // "/".
                if (!into.empty()) into.pop_back();
                continue;
            }
            into.push_back(part);
        }
    };
    split(base, components, false);
    if (!basePathIsFolder && !components.empty()) components.pop_back();
    split(path, components, true);
    std::string out;
    for (const std::string& c : components) out += "/" + c;
    return out.empty() ? "/" : out;
}

std::string CacheBustScanner::bustValue(const std::string& path, const std::string& filePath,
                                        const std::optional<std::string>& webRootPath,
                                        const std::optional<std::string>& readableRoot) {
    // Without a web root, a path that begins with "/" is looked up from the page's folder like a
    // relative one. The folder check below needs this resolved target, because ".." may have led
    // it elsewhere.
    const std::string target = webRootPath && !path.empty() && path.front() == '/'
                                   ? resolve(path, *webRootPath, true)
                                   : resolve(path, filePath, false);
    // A reference outside the project is not read: its hash in the page
    // would tell what a file elsewhere on the computer holds.
    if (readableRoot && !liesInRealFolder(target, *readableRoot)) return timeValue();
    // A read that yields nothing, as for a missing file, is no failure here: the reference takes
    // the time below.
    if (std::optional<std::string> bytes = RegularFile::read(target, maxHashedSize))
        return contentHash(*bytes);
    return timeValue();
}

std::optional<std::string> CacheBustScanner::bustURI(const std::string& value, const std::string& filePath,
                                                     const std::optional<std::string>& webRootPath,
                                                     const std::optional<std::string>& readableRoot) {
    std::optional<Address> address = parse(percentEncoded(value));
    if (!address) return std::nullopt;
    // Only web addresses: data:, mailto:, javascript: and the like stay.
    if (address->scheme) {
        const std::string scheme = lowered(*address->scheme);
        if (scheme != "http" && scheme != "https") return std::nullopt;
    }
    // A relative address has no authority, so its host is empty and matches no excluded entry.
    const std::string host = lowered(address->host());
    for (std::string_view excluded : excludedHosts)
        if (host == excluded) return std::nullopt;
    const std::string& path = address->path;
    auto endsWith = [&](std::string_view suffix) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    // The path holds no query or fragment, so "a.woff2?v=1" is left alone too.
    if (endsWith(".woff") || endsWith(".woff2")) return std::nullopt;

    // Collects the items to keep. From "v=2&PNCACHEBUST=OLD" just "v=2" remains, so running the
    // step on its own output does not pile up values. Empty items, as in "a=1&&b=2", are dropped.
    std::vector<std::string> items;
    if (address->query) {
        std::size_t start = 0;
        const std::string& query = *address->query;
        while (start <= query.size()) {
            std::size_t amp = query.find('&', start);
            if (amp == std::string::npos) amp = query.size();
            const std::string item = query.substr(start, amp - start);
            start = amp + 1;
            // Without a '=' the whole item is the name, so a bare "pncachebust" is removed as
            // well.
            const std::string name = item.substr(0, item.find('='));
            if (lowered(percentDecoded(name)) == queryItemName) continue;
            if (!item.empty()) items.push_back(item);
        }
    }
    // Files on disk have unescaped names, so the path is decoded for the lookup: "my%20file.css"
    // must find "my file.css". The address itself keeps its escapes.
    items.push_back(std::string(queryItemName) + "=" +
                    bustValue(percentDecoded(path), filePath, webRootPath, readableRoot));
    std::string query;
    for (const std::string& item : items) query += (query.empty() ? "" : "&") + item;
    address->query = query;
    return address->text();
}

// Starts behind the six bytes of "<link ". With "rel=" at p, the quote is at p + 4, the nine
// letters fill p + 5 to p + 13, and the closing quote must be at p + 14, so a longer value such as
// "canonical alternate" does not count.
bool CacheBustScanner::isCanonicalLink(std::string_view page, std::size_t tagStart) {
    const std::size_t n = page.size();
    for (std::size_t p = tagStart + 6; p < n; ++p) {
        if (page[p] == '>') return false;
        if (startsLower(page, p, "rel=") && p + 4 < n && isQuote(page[p + 4]) && startsLower(page, p + 5, "canonical") &&
            p + 14 < n && isQuote(page[p + 14]))
            return true;
    }
    // A link tag that is never closed is left alone.
    return true;
}

std::string CacheBustScanner::bust(std::string_view page, const std::string& filePath,
                                   const std::optional<std::string>& webRootPath,
                                   const std::optional<std::string>& readableRoot) {
    enum class Mode { outside, link, script };
    const std::size_t n = page.size();
    std::string out;
    out.reserve(n + n / 5);
    if (n == 0) return out;

    Mode mode = Mode::outside;
    // The quote character that will open the awaited value, or 0 while no matching attribute has
    // been met.
    char pending = 0;
    auto classify = [&](std::size_t t) {
        if (startsLower(page, t, "<link "))
            mode = isCanonicalLink(page, t) ? Mode::outside : Mode::link;
        else if (startsLower(page, t, "<script "))
            mode = Mode::script;
        else
            mode = Mode::outside;
    };
    // The loop below inspects bytes from offset 1 on, so a tag at the very start must be
    // classified here.
    if (page[0] == '<') classify(0);

    std::size_t i = 0;
    while (true) {
        // Each round copies page[i] and then inspects page[j], which is not yet written. That lets
        // an opening quote be replaced together with its value.
        out.push_back(page[i]);
        const std::size_t j = i + 1;
        if (j >= n) break;
        const char c = page[j];
        if (mode == Mode::outside) {
            if (c == '<') classify(j);
            i = j;
            continue;
        }
        if (c == '>') {
            mode = Mode::outside;
            pending = 0;
            i = j;
            continue;
        }
        // `pending` was set at the first letter of the attribute name. The rest of the name holds
        // no quote, so this one opens the value.
        if (pending && c == pending) {
            std::size_t k = j + 1;
            bool found = false;
            for (; k < n; ++k) {
                const char b = page[k];
                if (b == pending) {
                    found = true;
                    break;
                }
                // Giving up at a blank, line break or '>' keeps a missing closing quote from
                // taking in the text that follows.
                if (b == '\n' || b == '\r' || b == ' ' || b == '>') break;
            }
            const char quote = pending;
            // Leaves the tag before the outcome is known, so one value per tag is tried, whether
            // or not it changes.
            mode = Mode::outside;
            pending = 0;
            if (found && k > j + 1) {
                const std::string value = repairedUtf8(page.substr(j + 1, k - j - 1));
                if (std::optional<std::string> busted = bustURI(value, filePath, webRootPath, readableRoot)) {
                    out.push_back(quote);
                    out += *busted;
                    out.push_back(quote);
                    // page[k] is the closing quote, already written above. If it is the last byte,
                    // the next round would read past the end.
                    if (k + 1 >= n) break;
                    i = k + 1;
                    continue;
                }
            }
            // Nothing was replaced: the opening quote is copied next and the value follows as
            // plain text.
            i = j;
            continue;
        }
        const std::string_view name = mode == Mode::script ? "src=" : "href=";
        if (startsLower(page, j, name) && j + name.size() < n && isQuote(page[j + name.size()]))
            pending = page[j + name.size()];
        i = j;
    }
    return out;
}

}  // namespace pelorin
