#pragma once
// MAMP, a local web-server package, keeps serving the old compiled version
// of a PHP page while its opcode cache is on. These helpers find the PHP
// configuration files of a MAMP installation that load the cache and append
// a setting that switches it off, and decide when to offer that (once for
// every new modification date of MAMP's application bundle). The alerts
// themselves are shown by the server controller; the words are here.
#include "platform/AlertService.h"
#include "platform/Value.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class MampPHPCache {
  public:
    static constexpr std::string_view defaultFolder = "/Applications/MAMP";
    static constexpr std::string_view markerLine = "; Modifications by Pelorin to disable OPCache";
    // Appended to the end of each file; nothing of the file is rewritten.
    static constexpr std::string_view appendedBlock =
        "\n\n; Modifications by Pelorin to disable OPCache\n opcache.enable=Off";
    // The user default that holds the bundle's date at the last check.
    static constexpr std::string_view lastCheckedDefaultsKey = "mampModDateLastChecked";
    // The check runs this long after the server controller was made.
    static constexpr double checkDelaySeconds = 10.0;

    // Asked through AlertService (empty buttons: the single "OK").
    using Alert = AlertRequest;

    struct EditOutcome {
        bool folderFound = false;
        std::vector<std::filesystem::path> modified;
        std::vector<std::filesystem::path> failed;
        // "Unable To Find MAMP", "Success" or "No Changes Needed".
        Alert alert() const;
    };

    // Appends the block to every "php.ini" (any letter case) below `folder`
    // that loads "opcache.so" and does not carry the marker yet; writes are
    // atomic. Prints one line per file changed or failed.
    static EditOutcome disableOPCache(
        const std::filesystem::path& folder = std::filesystem::path(defaultFolder));

    // The modification date of MAMP's application bundle ("MAMP.app" in the
    // folder); nothing when MAMP is not installed.
    static std::optional<Date> bundleModificationDate(
        const std::filesystem::path& folder = std::filesystem::path(defaultFolder));
    // Offer once per new bundle date: never checked, or the bundle is newer.
    static bool shouldOffer(Date bundleDate, std::optional<Date> lastChecked);
    // "Disable MAMP Caching?" with "Disable Caching", "Skip" and "Help".
    static Alert offer();
};

}  // namespace pelorin
