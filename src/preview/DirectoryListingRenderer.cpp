/*
 * Builds the HTML lines for the entries of one folder. render() reads the folder, drops names that
 * are not served, sorts the rest and writes one link per entry below the request's path. Names are
 * encoded for the URL and then escaped for HTML, while the request path, already encoded, is only
 * escaped.
 */
#include "preview/DirectoryListingRenderer.h"

#include "platform/FinderCompare.h"
#include "platform/PercentEncoding.h"
#include "preview/PreviewPathResolver.h"
#include "preview/PreviewTemplatePage.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace pelorin {

namespace {

struct Entry {
    std::string name;
    bool isDirectory = false;
};

// Characters that may stand unencoded in one path segment. "/" and "%" are missing on purpose: a
// slash would split the segment and a bare percent sign would read as an escape. Explicit ranges
// keep the answer independent of the locale.
bool isPathSegmentCharacter(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string DirectoryListingRenderer::percentEncodedPathSegment(std::string_view name) {
    return percentEncoded(name, isPathSegmentCharacter);
}

std::optional<std::string> DirectoryListingRenderer::render(const std::string& directoryPath,
                                                            std::string_view encodedRequestPath,
                                                            bool foldersFirst) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(directoryPath, ec);
    if (ec) return std::nullopt;
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::nullopt;
        std::string name = it->path().filename().string();
        if (!PreviewPathResolver::servesContent(name)) continue;
        std::error_code statError;
        // Follows symbolic links, so a link to a folder is listed as a folder. An entry whose type
        // cannot be read is listed as a file and does not fail the listing.
        bool isDirectory = it->is_directory(statError) && !statError;
        entries.push_back({std::move(name), isDirectory});
    }
    // An iterator that reports an error becomes the end iterator, so a failed advance leaves the
    // loop just as a finished one does. Only this check keeps a partial listing from being
    // returned as complete.
    if (ec) return std::nullopt;
    // Also reached when the folder has entries but all of them were filtered out.
    if (entries.empty()) return std::string(emptyMessage);

    // Folders and files are separated only on request; within each group, or over the whole list,
    // the Finder order of the names decides.
    std::stable_sort(entries.begin(), entries.end(), [foldersFirst](const Entry& a, const Entry& b) {
        if (foldersFirst && a.isDirectory != b.isDirectory) return a.isDirectory;
        return finderLess(a.name, b.name);
    });

    // A path that begins with "//" would make the links name another host.
    while (encodedRequestPath.size() > 1 && encodedRequestPath[0] == '/' && encodedRequestPath[1] == '/')
        encodedRequestPath.remove_prefix(1);
    // Links are absolute, so they need the slash between folder and name: "/docs" becomes
    // "/docs/", and an empty path becomes "/".
    std::string base(encodedRequestPath);
    if (base.empty() || base.back() != '/') base.push_back('/');
    base = PreviewTemplatePage::htmlEscaped(base);

    std::string out;
    // A rough size per line that saves reallocations; longer lines still fit because the string
    // grows.
    out.reserve(entries.size() * 96);
    for (const Entry& entry : entries) {
        // Both steps are needed, in this order. The percent-encoding lets "&" and the single quote
        // through, and the attribute is delimited by single quotes. The label skips the first step
        // so that it stays readable.
        std::string link = PreviewTemplatePage::htmlEscaped(percentEncodedPathSegment(entry.name));
        std::string label = PreviewTemplatePage::htmlEscaped(entry.name);
        // A folder "a b" below "/docs/" links to "/docs/a%20b/" and shows as "/a b". The closing
        // slash in the link makes the next request name the folder itself.
        if (entry.isDirectory)
            out.append("<dd class='folder'><a href='")
                .append(base)
                .append(link)
                .append("/'>/")
                .append(label)
                .append("</a></dd>\n");
        else
            out.append("<dd class='file'><a href='")
                .append(base)
                .append(link)
                .append("'>")
                .append(label)
                .append("</a></dd>\n");
    }
    return out;
}

}  // namespace pelorin
