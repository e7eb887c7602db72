#pragma once
// The changelog of a package as a page for display: the changelog tool of
// the engines folder writes it as Markdown, a Markdown renderer makes HTML
// of it, and the page shown carries no scripts (a package's changelog is
// text from elsewhere): script-bearing elements, event attributes and
// script addresses are removed, and the page forbids scripts itself.
#include <functional>
#include <optional>
#include <string>

#include "platform/Task.h"

namespace pelorin {

class ChangelogPage {
public:
    ChangelogPage() = delete;

    using Renderer = std::function<Task<std::optional<std::string>>(std::string markdown)>;

    // The page shown when there is no changelog to show.
    static const std::string& noChangelogHTML();
    // The style sheet put into rendered changelogs.
    static const std::string& changelogCSS();
    // engines/node_modules/changelog/bin/changelog.js; the empty text (after
    // the missing-components alert) when it is missing.
    static const std::string& pathToChangelogModule();

    // Never fails: any problem gives noChangelogHTML().
    static Task<std::string> fetchChangelog(std::string packageName, Renderer renderForDisplay);

    // The HTML without scripts, with the style sheet before the first
    // "</head>" (any case) when there is one.
    static std::string pageForDisplay(const std::string& renderedHTML);
    // The HTML without script elements, embedded frames and objects, event
    // attributes, or script addresses.
    static std::string withoutScripts(const std::string& html);
};

}  // namespace pelorin
