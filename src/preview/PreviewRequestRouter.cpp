/*
 * Turns a method, a raw target and an optional range into either a finished response or an order
 * to forward the request. decide() runs its checks in a fixed order: the method, the project, the
 * external server, then the resolved path. What passes them reaches localOutcome(), which lists a
 * folder, sends a file through fileResponse() or tries the project folder. Server pages are built
 * by renderPage(). The router holds only a reference to the snapshot, while injected pages come
 * from a cache shared between routers.
 */
#include "preview/PreviewRequestRouter.h"

#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "preview/DirectoryListingRenderer.h"
#include "preview/HTMLInjector.h"
#include "preview/InjectedPageCache.h"


#include <algorithm>

namespace pelorin {

namespace {

// The comparison is exact, so "get" does not match "GET"; callers pass methods in capitals.
bool contains(const auto& table, std::string_view value) {
    return std::find(table.begin(), table.end(), value) != table.end();
}

// A path that begins with "//" (or "/\\", which browsers read alike) would
// name another host; the redirect keeps one "/" so that it stays on ours.
std::string sameOriginLocation(std::string_view target) {
    // Counts the leading slashes and backslashes. "/docs/" counts one and comes back unchanged;
    // "//evil.example/" counts two and becomes "/evil.example/".
    std::size_t start = 0;
    while (start < target.size() && (target[start] == '/' || target[start] == '\\')) ++start;
    if (start <= 1) return std::string(target);
    return "/" + std::string(target.substr(start));
}

}  // namespace

// An unset or empty project root gives an empty list and not a list holding an empty path. The
// resolver then has no further root to hold the served folder against.
std::vector<std::string> PreviewRequestRouter::reachableRoots() const {
    std::vector<std::string> roots;
    if (snapshot_.projectRoot() && !snapshot_.projectRoot()->empty())
        roots.push_back(*snapshot_.projectRoot());
    return roots;
}

// The order of the checks decides the answer. A redirect comes before the file because both can be
// set, and refusals come before the method check, so a POST to a refused path gets 404 and not the
// explanation page. HEAD is not told apart from GET here.
PreviewRequestRouter::Outcome PreviewRequestRouter::decide(
    std::string_view method, std::string_view rawTarget,
    const std::optional<std::string>& rangeHeader) const {
    auto local = [](PreviewResponse response) { return Outcome{std::move(response), std::nullopt}; };
    if (!contains(allowedMethods, method))
        return local(PreviewResponse(405, std::nullopt, PreviewResponse::EmptyBody{}));
    // Answered before the project is looked at, so a browser's preflight succeeds even with no
    // project open. A maximum age of 0 keeps the browser from reusing the answer later.
    if (method == "OPTIONS")
        return local(
            PreviewResponse(204, std::nullopt, PreviewResponse::EmptyBody{},
                            {{"Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS"},
                             {"Access-Control-Allow-Headers", "*"},
                             {"Access-Control-Max-Age", "0"}}));

    RequestTarget target(rawTarget);
    if (!snapshot_.hasDocumentRoot()) return local(page(Page::noProject, std::nullopt, 200));
    // From here the local checks for redirects, refusals and mutating methods no longer apply; the
    // external server answers for them.
    if (snapshot_.alwaysUseExternalServer()) return externalServerOutcome(target);

    auto resolution = snapshot_.pathResolver().resolve(target, true);
    // 307 makes the browser repeat the same method and body. Serving the index file directly under
    // "/docs" would make its relative links resolve against "/" and not "/docs/".
    if (resolution.redirectTarget)
        return local(PreviewResponse(307, std::nullopt, PreviewResponse::EmptyBody{},
                                     {{"Location", sameOriginLocation(*resolution.redirectTarget)}}));
    // A refused path gets the same page as a missing one.
    if (!resolution.filePath) return local(notFound(target));

    // Taken from the resolved file and not the target, so "/docs/" with an index.php counts as
    // "php". Existence is not looked at yet: a missing script also gets the explanation with
    // status 200.
    std::string extension = pathExtension(*resolution.filePath);
    if (PreviewServerSnapshot::requiresExternalServer(extension))
        return local(page(Page::requiresExternalServer,
                          "Pelorin's built-in server cannot handle *." + extension + " files on its own.",
                          200));
    if (contains(mutatingMethods, method))
        return local(page(
            Page::requiresExternalServer,
            "Pelorin's built-in server cannot handle " + std::string(method) + " requests on its own.", 200));
    return local(localOutcome(target, resolution, *resolution.filePath, rangeHeader));
}

// decide() calls this only after it has seen a document root, which the dereference below relies
// on.
PreviewRequestRouter::Outcome PreviewRequestRouter::externalServerOutcome(const RequestTarget& target) const {
    const ExternalServerAddress address = snapshot_.externalServer().value_or(ExternalServerAddress());
    // The query is not part of encodedPath, so "/a.css?v=2" still gives "css".
    const std::string extension = asciiLowercased(pathExtension(target.encodedPath));
    if (snapshot_.overrideExternalServerCSS() && (extension == "css" || extension == "map")) {
        // Without index resolution, and only a regular file counts. A stylesheet that is missing
        // or refused locally is forwarded like any other request.
        auto found = PreviewPathResolver(*snapshot_.documentRoot(), reachableRoots()).resolve(target, false);
        if (found.filePath && found.existence.kind == PreviewPathResolver::Existence::Kind::file)
            return {PreviewResponse(200,
                                    extension == "css" ? std::string("text/css")
                                                       : PreviewServerSnapshot::mimeType(extension),
                                    PreviewResponse::WholeFileBody{*found.filePath, found.existence.size},
                                    {{"Pelorin-Info", "local-css-override"}}),
                    std::nullopt};
    }
    // The path must be a plain absolute path: nothing that could change the
    // host the request goes to, nor break the request line.
    const std::string& path = target.encodedPath;
    // "?" is added for an empty query too, so "/a?" is forwarded as written. The fragment is
    // dropped, as HTTP requests carry none.
    std::string pathAndQuery = path + (target.query ? "?" + *target.query : "");
    const bool usable = path.starts_with('/') && !path.starts_with("//") &&
                        pathAndQuery.find_first_of(" \t\r\n\\") == std::string::npos;
    if (!usable) return {PreviewResponse::badRequest(), std::nullopt};
    // With an address path of "/app" and a request for "/x?y=1", the forwarded target is
    // "/app/x?y=1" while the last field stays "/x", which the local folders can resolve.
    return {std::nullopt,
            OriginRequest{address.origin() + address.path + pathAndQuery, address.path + pathAndQuery, path}};
}

// The path is shown still encoded, and escaped as well, because it comes from the request and
// lands in HTML.
PreviewResponse PreviewRequestRouter::notFound(const RequestTarget& target) const {
    return page(Page::notFound, std::nullopt, 404,
                {{"TARGETPAGE", PreviewTemplatePage::htmlEscaped(target.encodedPath)}});
}

PreviewResponse PreviewRequestRouter::localOutcome(const RequestTarget& target,
                                                   const PreviewPathResolver::Resolution& resolution,
                                                   const std::string& resolvedPath,
                                                   const std::optional<std::string>& rangeHeader) const {
    using Kind = PreviewPathResolver::Existence::Kind;
    switch (resolution.existence.kind) {
        case Kind::directory: {
            // The disk path says what to list, the encoded request path what the links are built
            // on. If the listing fails, the page is still sent with an empty list.
            auto listing = DirectoryListingRenderer::render(resolvedPath, target.encodedPath,
                                                            snapshot_.foldersFirstInDirectoryListing());
            return page(Page::directoryListing, std::nullopt, 200, {{"DIRECTORYLIST", listing.value_or("")}});
        }
        case Kind::file:
            return fileResponse(resolvedPath, resolution.existence.size, rangeHeader, resolution.opened);
        case Kind::missing:
            break;
    }
    // A file that exists below the project's folder but not in the served
    // (website-root) folder is served from the project's folder.
    if (snapshot_.projectRoot() && !snapshot_.projectRoot()->empty()) {
        // The project folder is now the served folder with no further roots, so links may lead
        // only within it. Index resolution is off and only files are taken: a folder found here
        // ends as 404.
        PreviewPathResolver fallback(*snapshot_.projectRoot());
        auto found = fallback.resolve(target, false);
        if (found.filePath && found.existence.kind == Kind::file)
            return fileResponse(*found.filePath, found.existence.size, rangeHeader, found.opened);
    }
    return notFound(target);
}

// Tries the injected page first, then the whole file or its ranges. Ranges are not applied to
// injected pages, whose bytes no longer match the offsets of the file on disk.
PreviewResponse PreviewRequestRouter::fileResponse(const std::string& path, std::uint64_t length,
                                                   const std::optional<std::string>& rangeHeader,
                                                   const std::shared_ptr<const OpenedFile>& opened) const {
    std::string contentType = PreviewServerSnapshot::mimeType(pathExtension(path));
    if (length <= maximumInjectableFileSize && PreviewServerSnapshot::isInjectable(pathExtension(path))) {
        // Comes back without bytes when there is nothing to inject into, for example a page with
        // no marker; the file is then sent like any other. Passing the opened file ties the cache
        // to the file that was checked.
        auto page = InjectedPageCache::shared().find(path, snapshot_.injectionBytes(), maximumInjectableFileSize,
                                                     opened.get());
        if (page.bytes)
            return PreviewResponse(200, contentType,
                                   PreviewResponse::BytesBody{{}, std::move(page.bytes), std::move(page.sealed)});
    }
    // A compressed SVG picture is sent as the compressed representation of
    // an SVG, which browsers unpack; without the encoding they show nothing.
    const bool compressedSVG = asciiLowercased(pathExtension(path)) == "svgz";
    const auto encoded = [compressedSVG](PreviewResponse response) {
        if (compressedSVG) response.setHeader("Content-Encoding", "gzip");
        return response;
    };
    // A range that cannot be used is handled as if it were not sent, with the whole file; one that
    // starts beyond the end gets 416, which carries no part of the file and so no encoding.
    if (!rangeHeader) return encoded(PreviewResponse::file(path, length, contentType, opened));
    auto outcome = ByteRangeSet::evaluate(*rangeHeader, length);
    switch (outcome.kind) {
        case ByteRangeSet::Outcome::Kind::ignore:
            return encoded(PreviewResponse::file(path, length, contentType, opened));
        case ByteRangeSet::Outcome::Kind::unsatisfiable:
            return PreviewResponse::unsatisfiableRange(length);
        case ByteRangeSet::Outcome::Kind::satisfiable:
            break;
    }
    ByteRangeSet ranges(std::move(outcome.spans));
    // One range is sent as plain partial content. Several need a multipart body, where the file's
    // own type moves into the parts.
    if (ranges.isSingleRange())
        return encoded(PreviewResponse::singleRange(path, length, std::move(ranges), contentType));
    return encoded(PreviewResponse::multipartRanges(path, length, std::move(ranges), contentType));
}

PreviewResponse PreviewRequestRouter::page(Page which, std::optional<std::string> details, int status,
                                           std::map<std::string, std::string> extraReplacements) const {
    return renderPage(snapshot_, which, std::move(details), status, std::move(extraReplacements));
}

PreviewResponse PreviewRequestRouter::renderPage(const PreviewServerSnapshot& snapshot, Page which,
                                                 std::optional<std::string> details, int status,
                                                 std::map<std::string, std::string> extraReplacements) {
    std::map<std::string, std::string, std::less<>> values;
    values.emplace(PreviewTemplatePage::injection, snapshot.injectionBytes());
    values.emplace(PreviewTemplatePage::helpURL, snapshot.helpURL());
    if (details) values.emplace(PreviewTemplatePage::details, std::move(*details));
    // Assignment and not emplace, so that an extra value replaces a default of the same name.
    for (auto& replacement : extraReplacements) values[replacement.first] = std::move(replacement.second);
    if (auto bytes = PreviewTemplatePage::render(which, values))
        return PreviewResponse(status, "text/html; charset=utf-8",
                               PreviewResponse::BytesBody{std::move(*bytes)});
    // Keeps the requested status, so a 404 stays a 404 even without its template.
    return PreviewResponse(
        status, "text/plain; charset=utf-8",
        PreviewResponse::BytesBody{"Pelorin could not load its " +
                                   std::string(PreviewTemplatePage::resourceName(which)) +
                                   " page. The application bundle appears to be damaged."});
}

}  // namespace pelorin
