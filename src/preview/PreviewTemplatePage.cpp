/*
 * Turns a page kind and a map of values into finished HTML. render() picks the template name for
 * the page, reads that file from the resource folder and hands its text to fill(), which swaps
 * tokens for values. All methods are static and keep no state between calls, so a template is read
 * from disk each time it is rendered. A file that is missing or unreadable comes back as an empty
 * optional.
 */
#include "preview/PreviewTemplatePage.h"

#include "platform/Paths.h"

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>

namespace pelorin {

namespace {

constexpr std::string_view delimiter = "%%";
constexpr std::array<std::string_view, 5> placeholderNames = {
    PreviewTemplatePage::injection, PreviewTemplatePage::helpURL, PreviewTemplatePage::details,
    PreviewTemplatePage::targetPage, PreviewTemplatePage::directoryList};

std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    // An empty file is not an error here: copying nothing sets a fail flag on s, not on in, so the
    // result is an empty string.
    if (in.bad()) return std::nullopt;
    return s.str();
}

}  // namespace

std::string_view PreviewTemplatePage::resourceName(Page page) {
    switch (page) {
        case Page::noProject:
            return "pn-noproject";
        case Page::notFound:
            return "pn-404";
        case Page::directoryListing:
            return "pn-noindex";
        case Page::requiresExternalServer:
            return "pn-requiresexternal";
        case Page::originServerUnreachable:
            return "pn-mamperror";
    }
    return "";
}

std::filesystem::path PreviewTemplatePage::resourceDirectory() {
    return resourcesDirectory() / "engines" / "server";
}

// Cuts the text at each delimiter, so the pieces alternate between plain text and token names. "a
// %%DETAILS%% b" gives "a ", then "DETAILS" as a token, then " b".
std::string PreviewTemplatePage::fill(std::string_view text,
                                      const std::map<std::string, std::string, std::less<>>& values) {
    std::string out;
    out.reserve(text.size());
    bool token = false;
    while (true) {
        std::size_t cut = text.find(delimiter);
        std::string_view piece = text.substr(0, cut);
        if (!token) {
            out += piece;
        } else {
            bool known = false;
            // A key in values counts only if its name is also in placeholderNames; any other key
            // is ignored.
            for (auto name : placeholderNames) known = known || name == piece;
            auto value = known ? values.find(piece) : values.end();
            if (value != values.end()) {
                out += value->second;
            } else {
                out += delimiter;
                out += piece;
                out += delimiter;
            }
        }
        // Must come before the cut: npos plus two wraps round to 1, and the loop would go on with
        // a wrong remainder.
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + delimiter.size());
        token = !token;
    }
    return out;
}

std::optional<std::string> PreviewTemplatePage::render(
    Page page, const std::map<std::string, std::string, std::less<>>& values) {
    std::string name(resourceName(page));
    std::filesystem::path file = resourceDirectory() / (name + ".html");
    // With the error code, a failed lookup counts as "not found" instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::cerr << "PreviewTemplatePage could not find " << name << ".html in the application bundle."
                  << std::endl;
        return std::nullopt;
    }
    auto text = readText(file);
    if (!text) return std::nullopt;
    return fill(*text, values);
}

std::string PreviewTemplatePage::htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input means the "&" of an entity just written is not escaped again: "<"
    // becomes "&lt;", not "&amp;lt;".
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> PreviewTemplatePage::loadClientScriptSource() {
    return readText(resourceDirectory() / "pnrp.js");
}

}  // namespace pelorin
