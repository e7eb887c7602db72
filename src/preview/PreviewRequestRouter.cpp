#include "preview/PreviewRequestRouter.h"

#include "platform/AsciiCase.h"
#include "platform/Paths.h"

#include <algorithm>

namespace pelorin {

namespace {

bool contains(const auto& table, std::string_view value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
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

// A path that begins with "//" (or "/\\", which browsers read alike) would
// name another host; the redirect keeps one "/" so that it stays on ours.
std::string sameOriginLocation(std::string_view target) {
    std::size_t start = 0;
    while (start < target.size() && (target[start] == '/' || target[start] == '\\')) ++start;
    if (start <= 1) return std::string(target);
    return "/" + std::string(target.substr(start));
}

}  // namespace

std::string_view PreviewRequestRouter::pageResourceName(Page page) {
    switch (page) {
        case Page::noProject:
            return "pn-noproject";
        case Page::notFound:
            return "pn-404";
        case Page::directoryListing:
            return "pn-noindex";
        case Page::requiresExternalServer:
            return "pn-requiresexternal";
    }
    return "";
}

std::vector<std::string> PreviewRequestRouter::reachableRoots() const {
    std::vector<std::string> roots;
    if (snapshot_.projectRoot() && !snapshot_.projectRoot()->empty())
        roots.push_back(*snapshot_.projectRoot());
    return roots;
}

PreviewResponse PreviewRequestRouter::route(std::string_view method, std::string_view rawTarget,
                                            const std::optional<std::string>& rangeHeader) const {
    if (!contains(allowedMethods, method))
        return PreviewResponse(405, std::nullopt, PreviewResponse::EmptyBody{});
    if (method == "OPTIONS")
        return PreviewResponse(
            204, std::nullopt, PreviewResponse::EmptyBody{},
            {{"Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS"},
             {"Access-Control-Allow-Headers", "*"},
             {"Access-Control-Max-Age", "0"}});

    RequestTarget target(rawTarget);
    if (!snapshot_.hasDocumentRoot()) return page(Page::noProject, std::nullopt, 200);

    PreviewPathResolver resolver(*snapshot_.documentRoot(), reachableRoots());
    auto resolution = resolver.resolve(target, true);
    if (resolution.redirectTarget)
        return PreviewResponse(307, std::nullopt, PreviewResponse::EmptyBody{},
                               {{"Location", sameOriginLocation(*resolution.redirectTarget)}});
    if (!resolution.filePath) return notFound(target);

    std::string extension = pathExtension(*resolution.filePath);
    if (PreviewServerSnapshot::requiresExternalServer(extension))
        return page(Page::requiresExternalServer,
                    "Pelorin's built-in server cannot handle *." + extension + " files on its own.", 200);
    if (contains(mutatingMethods, method))
        return page(
            Page::requiresExternalServer,
            "Pelorin's built-in server cannot handle " + std::string(method) + " requests on its own.", 200);
    return localOutcome(target, resolution, *resolution.filePath, rangeHeader);
}

PreviewResponse PreviewRequestRouter::notFound(const RequestTarget& target) const {
    return page(Page::notFound, std::nullopt, 404, {{"TARGETPAGE", htmlEscaped(target.encodedPath)}});
}

PreviewResponse PreviewRequestRouter::localOutcome(const RequestTarget& target,
                                                   const PreviewPathResolver::Resolution& resolution,
                                                   const std::string& resolvedPath,
                                                   const std::optional<std::string>& rangeHeader) const {
    using Kind = PreviewPathResolver::Existence::Kind;
    switch (resolution.existence.kind) {
        case Kind::directory:
            return page(Page::directoryListing, std::nullopt, 200, {{"DIRECTORYLIST", ""}});
        case Kind::file:
            return fileResponse(resolvedPath, resolution.existence.size, rangeHeader);
        case Kind::missing:
            break;
    }
    // A file that exists below the project's folder but not in the served
    // (website-root) folder is served from the project's folder.
    if (snapshot_.projectRoot() && !snapshot_.projectRoot()->empty()) {
        PreviewPathResolver fallback(*snapshot_.projectRoot());
        auto found = fallback.resolve(target, false);
        if (found.filePath && found.existence.kind == Kind::file)
            return fileResponse(*found.filePath, found.existence.size, rangeHeader);
    }
    return notFound(target);
}

PreviewResponse PreviewRequestRouter::fileResponse(const std::string& path, std::uint64_t length,
                                                   const std::optional<std::string>& rangeHeader) const {
    std::string contentType = PreviewServerSnapshot::mimeType(pathExtension(path));
    if (!rangeHeader) return PreviewResponse::file(path, length, contentType);
    auto outcome = ByteRangeSet::evaluate(*rangeHeader, length);
    switch (outcome.kind) {
        case ByteRangeSet::Outcome::Kind::ignore:
            return PreviewResponse::file(path, length, contentType);
        case ByteRangeSet::Outcome::Kind::unsatisfiable:
            return PreviewResponse::unsatisfiableRange(length);
        case ByteRangeSet::Outcome::Kind::satisfiable:
            break;
    }
    ByteRangeSet ranges(std::move(outcome.spans));
    if (ranges.isSingleRange())
        return PreviewResponse::singleRange(path, length, std::move(ranges), contentType);
    return PreviewResponse::multipartRanges(path, length, std::move(ranges), contentType);
}

PreviewResponse PreviewRequestRouter::page(Page which, std::optional<std::string> details, int status,
                                           std::map<std::string, std::string> extraReplacements) const {
    // Until the page templates ship, every server page is a short plain-text
    // stand-in with the page's status.
    (void)extraReplacements;
    std::string text;
    switch (which) {
        case Page::noProject:
            text = "No project is selected in Pelorin.";
            break;
        case Page::notFound:
            text = "404 Not Found";
            break;
        case Page::directoryListing:
            text = "This folder has no index file.";
            break;
        case Page::requiresExternalServer:
            text = details.value_or("");
            break;
    }
    return PreviewResponse(status, "text/plain; charset=utf-8", PreviewResponse::BytesBody{std::move(text)});
}

}  // namespace pelorin
