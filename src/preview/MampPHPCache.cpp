/*
 * Edits MAMP's php.ini files so that they switch the opcode cache off, and supplies the wording
 * and the date test for offering this. The edit walks the folder, gathers candidates, then filters
 * and appends to them one by one, recording each result in an outcome from which the closing alert
 * is chosen. The offer depends on the application bundle's modification date compared with the one
 * from the last check.
 */
#include "preview/MampPHPCache.h"

#include "platform/AsciiCase.h"
#include "platform/AtomicFile.h"
#include "platform/Dates.h"
#include "preview/Utf8Text.h"

#include <sys/stat.h>

#include <iostream>

namespace pelorin {

namespace fs = std::filesystem;

namespace {

MampPHPCache::Alert makeAlert(std::string message, std::string informativeText, std::vector<std::string> buttons) {
    MampPHPCache::Alert alert;
    alert.messageText = std::move(message);
    alert.informativeText = std::move(informativeText);
    alert.buttons = std::move(buttons);
    return alert;
}

}  // namespace

MampPHPCache::Alert MampPHPCache::EditOutcome::alert() const {
    if (!folderFound)
        return makeAlert("Unable To Find MAMP",
                         "MAMP is not installed in your Applications folder. No changes were made.", {});
    if (!modified.empty())
        return makeAlert("Success",
                         "Pelorin edited MAMP's php.ini files to disable OpCache. If MAMP is running, you must "
                         "restart it for "
                         "the changes to take effect.",
                         {"OK"});
    return makeAlert(
        "No Changes Needed",
        "Pelorin scanned MAMP's php.ini files, but OpCache has already been disabled. No changes were made.",
        {"OK"});
}

MampPHPCache::EditOutcome MampPHPCache::disableOPCache(const fs::path& folder) {
    EditOutcome outcome;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A missing folder ends here with folderFound still false, which selects the "Unable To Find
    // MAMP" alert.
    if (ec) return outcome;
    outcome.folderFound = true;

    // Files are written only after the walk has ended, so no folder changes while the iterator is
    // still reading it.
    std::vector<fs::path> candidates;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            ec.clear();
            continue;
        }
        if (equalsIgnoringASCIICase(it->path().filename().string(), "php.ini"))
            candidates.push_back(it->path());
    }
    for (const auto& path : candidates) {
        auto text = AtomicFile::read(path);
        if (!text || !isValidUtf8(*text)) continue;
        if (text->find("opcache.so") == std::string::npos) continue;
        // The marker is the first text line of the appended block, so a second run recognises its
        // own edit and does not append again.
        if (text->find(markerLine) != std::string::npos) continue;
        std::string error;
        // The block opens with two line breaks, which puts the setting on a line of its own even
        // when the file has no final newline.
        if (!AtomicFile::write(path, *text + std::string(appendedBlock), &error)) {
            std::cout << "Error modifying php.ini file to disable opcache: file://" << path.string() << " "
                      << error << std::endl;
            // One failed file does not stop the others from being edited.
            outcome.failed.push_back(path);
            continue;
        }
        std::cout << "Modified php.ini file to disable opcache: file://" << path.string() << std::endl;
        outcome.modified.push_back(path);
    }
    return outcome;
}

std::optional<Date> MampPHPCache::bundleModificationDate(const fs::path& folder) {
    struct stat st {};
    if (::stat((folder / "MAMP.app").c_str(), &st) != 0) return std::nullopt;
    // The nanoseconds become a fraction: 5 s and 500000000 ns give 5.5.
    return dateFromUnixSeconds(static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
}

bool MampPHPCache::shouldOffer(Date bundleDate, std::optional<Date> lastChecked) {
    // The comparison is strict: the same date is not offered twice, nor is a bundle older than the
    // last one checked.
    return !lastChecked || bundleDate > *lastChecked;
}

MampPHPCache::Alert MampPHPCache::offer() {
    return makeAlert("Disable MAMP Caching?",
            "MAMP is installed. If MAMP has \"operation caching\" (OPCache) enabled, you will not see "
            "changes as you "
            "modify PHP files because MAMP will continue serving the old, cached version of each page. Do "
            "you want "
            "Pelorin to automatically reconfigure MAMP to disable caching?",
            {"Disable Caching", "Skip", "Help"});
}

}  // namespace pelorin
