#pragma once
// The preview server's own pages (no project, not found, a folder's listing,
// needs an external server, external server unreachable), rendered from HTML
// templates in the resources folder "engines/server" by filling "%%NAME%%"
// tokens. The same folder holds the browser-refresh client script.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class PreviewTemplatePage {
  public:
    enum class Page {
        noProject,
        notFound,
        directoryListing,
        requiresExternalServer,
        originServerUnreachable
    };

    // Token names; a value is inserted as is, so callers escape what is text.
    static constexpr std::string_view injection = "INJECTION";
    static constexpr std::string_view helpURL = "HELPURL";
    static constexpr std::string_view details = "DETAILS";
    static constexpr std::string_view targetPage = "TARGETPAGE";
    static constexpr std::string_view directoryList = "DIRECTORYLIST";

    // The template's file name without ".html", e.g. "pn-404".
    static std::string_view resourceName(Page page);
    static std::filesystem::path resourceDirectory();

    // The page's bytes; absent when its template cannot be read. A token
    // without a value, or with an unknown name, stays as written.
    static std::optional<std::string> render(Page page,
                                             const std::map<std::string, std::string, std::less<>>& values);
    // Renders template text (for tests and for render()).
    static std::string fill(std::string_view templateText,
                            const std::map<std::string, std::string, std::less<>>& values);

    static std::string htmlEscaped(std::string_view text);

    // The text of "pnrp.js"; absent when it is missing or unreadable.
    static std::optional<std::string> loadClientScriptSource();
};

}  // namespace pelorin
