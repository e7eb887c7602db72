/*
 * Fetches a package's changelog by running a tool under node, has the Markdown rendered and
 * prepares the HTML for display. fetchChangelog() drives this and answers with noChangelogHTML()
 * when the name is not valid, the tool is missing or fails, or the renderer gives nothing.
 * pageForDisplay() first passes the HTML through withoutScripts() and only then inserts its own
 * policy and style sheet. withoutScripts() is one forward scan that writes each kept tag anew from
 * its parsed parts. Calls share only the fixed texts and the tool's path, each made once at first
 * use.
 */
#include "packages/ChangelogPage.h"

#include <algorithm>
#include <iostream>
#include <set>

#include "packages/NpmTool.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ToolRunner.h"

namespace pelorin {

namespace {

// Bare rules without a style element, because both pages put them inside their own and add further
// rules after them.
const char* kFontAndRhythm =
    "body{font-family:-apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,\"Helvetica Neue\",Arial,sans-serif;"
    "font-size:117.5%;-webkit-font-smoothing:antialiased;-moz-osx-font-smoothing:grayscale;}"
    "p,ul,ol,pre,table,blockquote{margin:0 0 1.5rem 0;line-height:1.5rem;}"
    "h1{font-size:2.242rem;}h2{font-size:1.121rem;}h3{font-size:1.0rem;}h4{font-size:0.707rem;}"
    "h5{font-size:0.4713333333333333rem;}h6{font-size:0.3535rem;}"
    "h1,h2,h3,h4,h5,h6{line-height:1.5rem;margin:1.5rem 0 1.5rem 0;}";

// Works byte by byte and keeps the length, so a position found in the lowered copy is valid in the
// original too; withoutScripts() and pageForDisplay() rely on that. The cast to unsigned char is
// needed because tolower() is undefined for negative values, which bytes above 0x7F can be.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Elements dropped with everything inside them.
const std::set<std::string> kDroppedWithContent = {"script", "iframe", "object", "applet", "frameset",
                                                   "noembed", "template"};
// Elements dropped alone (they have no content).
const std::set<std::string> kDropped = {"base", "link", "meta", "param", "embed", "frame"};
// Attributes whose value is an address.
const std::set<std::string> kAddressAttributes = {"href", "src", "action", "formaction", "xlink:href", "data",
                                                  "background", "poster", "srcset", "ping", "lowsrc", "dynsrc"};

// Compares the address without white space and control characters and in small letters, since a
// browser may ignore such characters in a scheme: " JaVaScRiPt:alert(1)" is compared as
// "javascript:alert(1)" and refused.
bool isScriptAddress(const std::string& value) {
    std::string compact;
    for (char c : value)
        if (!std::isspace(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) >= 0x20) compact += c;
    compact = lower(compact);
    // Character references could spell a scheme: refuse them at the start.
    if (!compact.empty() && compact[0] == '&') return true;
    // Of the data addresses only images pass, and of those not SVG, which can hold scripts itself:
    // "data:image/png;base64,AAAA" is kept, "data:text/html,x" and "data:image/svg+xml,x" are
    // refused.
    return compact.rfind("javascript:", 0) == 0 || compact.rfind("vbscript:", 0) == 0 ||
           (compact.rfind("data:", 0) == 0 && compact.rfind("data:image/", 0) != 0) ||
           compact.rfind("data:image/svg", 0) == 0;
}

struct Attribute {
    std::string name;
    // Empty for an attribute written without "=", such as "disabled"; that differs from an empty
    // text, which is written back as ="".
    std::optional<std::string> value;
    // The quote the value was written in, used again on output. Unquoted values get the double
    // quote.
    char quote = '"';
};

}  // namespace

// Self-contained, so it can be shown offline. The negative margins are half the box's height and
// width (125 of 250, 250 of 500), which centres it in the window.
const std::string& ChangelogPage::noChangelogHTML() {
    static const std::string page =
        std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>") + kFontAndRhythm +
        "@media (prefers-color-scheme:dark){body{background:#000;color:#eee;}}"
        ".box{position:absolute;top:50%;left:50%;width:500px;height:250px;margin:-125px 0 0 -250px;"
        "text-align:center;}</style></head><body><div class=\"box\"><h1>No Changelog Available</h1><p>This package "
        "does not publish a standard changelog, or it could not be accessed. Are you sure you're online?</p></div>"
        "</body></html>";
    return page;
}

// Includes the style tags, so the text can be inserted into a head as it is.
const std::string& ChangelogPage::changelogCSS() {
    static const std::string css =
        std::string("<style>") + kFontAndRhythm +
        "body{padding:0 1.5em 1.5em 1.5em;}table{border-collapse:collapse;}td,th{height:33px;}"
        "code{vertical-align:bottom;}"
        "@media (prefers-color-scheme:dark){body{background:#000;color:#ddd;}"
        "img{opacity:.75;transition:opacity .5s ease-in-out;}img:hover{opacity:1;}}</style>";
    return css;
}

// The first answer is kept for the life of the process, the empty one too: a tool put in place
// later is not found until the next start.
const std::string& ChangelogPage::pathToChangelogModule() {
    static const std::string path = BundledTools::pathForTool("changelog", std::string("js"),
                                                              "engines/node_modules/changelog/bin",
                                                              "the 'changelog' npm package");
    return path;
}

// Everything before position i is already dealt with. Each round copies the text up to the next
// "<", handles what starts there and moves i past it. Kept tags are rebuilt with small-letter
// names and quoted values, so the output can differ from the input in form: "<circle r=1 />"
// becomes "<circle r="1" />".
std::string ChangelogPage::withoutScripts(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    std::size_t i = 0;
    while (i < html.size()) {
        const std::size_t open = html.find('<', i);
        if (open == std::string::npos) {
            out.append(html, i, std::string::npos);
            break;
        }
        out.append(html, i, open - i);
        // Comments go whole.
        if (html.compare(open, 4, "<!--") == 0) {
            // A comment that is never closed takes the rest of the text with it.
            const std::size_t end = html.find("-->", open + 4);
            i = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        std::size_t p = open + 1;
        const bool closing = p < html.size() && html[p] == '/';
        if (closing) ++p;
        // An empty name means that no tag starts here. In "1 < 2" the name would begin at the
        // space, so "&lt;" is written and the scan goes on right after the "<".
        std::size_t nameEnd = p;
        while (nameEnd < html.size() && (std::isalnum(static_cast<unsigned char>(html[nameEnd])) ||
                                         html[nameEnd] == '-' || html[nameEnd] == ':'))
            ++nameEnd;
        if (nameEnd == p) {
            // Not a tag ("<!DOCTYPE", "a < b"): kept, with "<" escaped
            // unless it opens a declaration.
            if (p < html.size() && html[p] == '!' && !closing) {
                // A declaration is copied unchanged up to its ">", or to the end of the text when
                // there is none.
                const std::size_t end = html.find('>', p);
                out.append(html, open, (end == std::string::npos ? html.size() : end + 1) - open);
                i = end == std::string::npos ? html.size() : end + 1;
            } else {
                out += "&lt;";
                i = open + 1;
            }
            continue;
        }
        const std::string name = lower(html.substr(p, nameEnd - p));
        // The attributes, read with their quotes.
        std::vector<Attribute> attributes;
        // Each round moves q forward: white space and "/" are skipped singly, and a stray "="
        // gives an empty name but is itself consumed, so the loop ends on odd input too.
        std::size_t q = nameEnd;
        bool selfClosing = false;
        while (q < html.size() && html[q] != '>') {
            if (std::isspace(static_cast<unsigned char>(html[q]))) {
                ++q;
                continue;
            }
            if (html[q] == '/') {
                // Holds only if no attribute follows, since reading one resets it. A "/" directly
                // after an unquoted value belongs to that value.
                selfClosing = true;
                ++q;
                continue;
            }
            Attribute a;
            std::size_t s = q;
            while (q < html.size() && !std::isspace(static_cast<unsigned char>(html[q])) && html[q] != '=' &&
                   html[q] != '>' && html[q] != '/')
                ++q;
            a.name = lower(html.substr(s, q - s));
            while (q < html.size() && std::isspace(static_cast<unsigned char>(html[q]))) ++q;
            if (q < html.size() && html[q] == '=') {
                ++q;
                while (q < html.size() && std::isspace(static_cast<unsigned char>(html[q]))) ++q;
                if (q < html.size() && (html[q] == '"' || html[q] == '\'')) {
                    a.quote = html[q];
                    // A ">" inside quotes does not end the tag, because the value runs to the
                    // matching quote. If that quote is missing, the value runs to the end of the
                    // text.
                    const std::size_t end = html.find(a.quote, q + 1);
                    a.value = html.substr(q + 1, (end == std::string::npos ? html.size() : end) - q - 1);
                    q = end == std::string::npos ? html.size() : end + 1;
                } else {
                    std::size_t e = q;
                    while (e < html.size() && !std::isspace(static_cast<unsigned char>(html[e])) && html[e] != '>')
                        ++e;
                    a.value = html.substr(q, e - q);
                    q = e;
                }
            }
            if (!a.name.empty()) attributes.push_back(std::move(a));
            selfClosing = false;
        }
        // A tag cut off by the end of the text counts as complete and gets its ">" below.
        i = q < html.size() ? q + 1 : html.size();
        if (kDroppedWithContent.count(name)) {
            if (!closing) {
                // Everything up to the matching close tag goes too.
                const std::string lowered = lower(html.substr(i));
                // The position counts from i, not from the start of html. For "<SCRIPT
                // type=x>alert(1)</SCRIPT >ok", i is 15 and end is 8, so the search for ">" starts
                // at 23, finds it at 32, and the scan resumes at 33 with "ok".
                const std::size_t end = lowered.find("</" + name);
                if (end == std::string::npos) {
                    i = html.size();
                } else {
                    const std::size_t close = html.find('>', i + end);
                    i = close == std::string::npos ? html.size() : close + 1;
                }
            }
            // A lone closing tag of these elements comes here directly and is dropped by itself.
            continue;
        }
        if (kDropped.count(name)) continue;
        out += closing ? "</" : "<";
        out += name;
        if (!closing) {
            // Attributes of closing tags are not written out. For opening tags an unwanted
            // attribute goes alone and its element stays: a link with a script address becomes a
            // plain "<a>".
            for (const Attribute& a : attributes) {
                // Event handlers are recognised by their prefix, so no list of event names has to
                // be kept up to date.
                if (a.name.rfind("on", 0) == 0) continue;
                if (a.name == "style" && a.value &&
                    (lower(*a.value).find("expression") != std::string::npos ||
                     lower(*a.value).find("url(") != std::string::npos))
                    continue;
                if (kAddressAttributes.count(a.name) && a.value && isScriptAddress(*a.value)) continue;
                out += " " + a.name;
                if (a.value) {
                    // Only an unquoted value can still hold its quote character, as a quoted one
                    // ended at the first: x"y is written as "x&quot;y". Neither entity contains a
                    // quote, so going on 5 characters later cannot match inside the replacement.
                    std::string value = *a.value;
                    const char* entity = a.quote == '"' ? "&quot;" : "&#39;";
                    for (std::size_t at = 0; (at = value.find(a.quote, at)) != std::string::npos; at += 5)
                        value.replace(at, 1, entity);
                    out += "=";
                    out += a.quote;
                    out += value;
                    out += a.quote;
                }
            }
            if (selfClosing) out += " /";
        }
        out += ">";
    }
    return out;
}

std::string ChangelogPage::pageForDisplay(const std::string& renderedHTML) {
    // Must come before the insertion: withoutScripts() drops meta elements and would take the
    // policy out again.
    std::string html = withoutScripts(renderedHTML);
    // Searched in a lowered copy; the position holds for html because lower() keeps the length.
    const std::size_t head = lower(html).find("</head>");
    if (head == std::string::npos) return html;
    // The page itself forbids scripts too.
    html.insert(head, "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; object-src "
                      "'none'; frame-src 'none'\">" +
                          changelogCSS());
    return html;
}

// The name and the renderer are taken by value, because the coroutine still uses them after it was
// suspended, when the caller's own may be gone.
Task<std::string> ChangelogPage::fetchChangelog(std::string packageName, Renderer renderForDisplay) {
    const std::string& module = pathToChangelogModule();
    // Checked before the request is built, so a text that is not a package name never reaches the
    // tool's command line.
    if (module.empty() || !NpmTool::isValidPackageName(packageName)) co_return noChangelogHTML();
    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    request.arguments = {module, packageName, "10", "--markdown"};
    request.environment = NpmTool::privateLaunchEnvironment();
    ToolRunner::Result result;
    try {
        auto run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const std::exception& e) {
        std::cout << "An error occurred while launching 'changelog' to fetch a changelog: " << e.what() << std::endl;
        co_return noChangelogHTML();
    }
    if (result.terminationStatus != 0) {
        std::cout << "npm changelog module exited with a !0 code while fetching a changelog." << std::endl;
        co_return noChangelogHTML();
    }
    // trimmedString() serves only as a test here; the renderer gets the output untrimmed.
    if (!ToolRunner::trimmedString(result.standardOutput) && !result.standardOutput.empty()) {
        // Not UTF-8 (blank text renders as an empty changelog below).
        bool blank = result.standardOutput.find_first_not_of(" \t\r\n") == std::string::npos;
        if (!blank) co_return noChangelogHTML();
    }
    // Calling an empty std::function would throw, so a missing renderer is answered with the
    // fallback page.
    if (!renderForDisplay) co_return noChangelogHTML();
    auto rendering = renderForDisplay(std::move(result.standardOutput));
    std::optional<std::string> html = co_await rendering;
    if (!html) co_return noChangelogHTML();
    co_return pageForDisplay(*html);
}

}  // namespace pelorin
