/*
 * Finds the desktop entries that handle http addresses and has the desktop open a preview with one
 * of them. Both the listing and the lookup by ID walk applicationFolders() in order and pass an
 * entry through readEntry(), which decides whether it counts as a browser. Opening resolves in a
 * chain, from stored choice to ID to file to application, and an empty result at any link leaves
 * the address to the desktop's own handler. Nothing is cached: environment, folders and entries
 * are read again on each call.
 */
#include "preview/PreviewBrowser.h"

#include "platform/DesktopEntry.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace pelorin {

namespace {

// The order of the result is the precedence: the user's folder first, then those of XDG_DATA_DIRS
// from left to right. A variable that is set but empty counts as unset. Folders are not checked
// for existence here, so callers must cope with missing ones.
std::vector<std::filesystem::path> applicationFolders() {
    std::vector<std::filesystem::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        folders.emplace_back(std::filesystem::path(dataHome) / "applications");
    else if (home && *home)
        folders.emplace_back(std::filesystem::path(home) / ".local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // For "/a::/b" the pieces are "/a", "" and "/b", and the empty one is skipped. A trailing
    // colon leaves start equal to the size, where substr() still gives an empty string instead of
    // throwing.
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty()) folders.emplace_back(std::filesystem::path(dir) / "applications");
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return folders;
}

// The [Desktop Entry] group's keys we use; absent for entries that are
// hidden or do not handle http.
std::optional<PreviewBrowser::Installed> readEntry(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string line;
    bool inMainGroup = false;
    bool handlesHTTP = false;
    bool hidden = false;
    PreviewBrowser::Installed entry;
    entry.identifier = file.filename().string();
    while (std::getline(in, line)) {
        if (line.starts_with('[')) {
            // Other groups, such as those for desktop actions, have Name and Exec keys of their
            // own, which would overwrite the browser's if their lines were read.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::string value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        // Keys must match whole, so a translated "Name[de]" does not replace the plain name. For
        // MimeType, the semicolon put in front lets the first item match like a later one, and the
        // one behind keeps "x-scheme-handler/https" from passing as http. The other two tests take
        // a list whose last item has no closing semicolon.
        if (key == "Name")
            entry.name = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "MimeType")
            handlesHTTP = (";" + value).find(";x-scheme-handler/http;") != std::string::npos ||
                          value == "x-scheme-handler/http" || value.ends_with(";x-scheme-handler/http");
        else if ((key == "Hidden" || key == "NoDisplay") && value == "true")
            hidden = true;
    }
    if (!handlesHTTP || hidden || entry.exec.empty()) return std::nullopt;
    if (entry.name.empty()) entry.name = entry.identifier;
    return entry;
}

// An identifier with a slash is refused, so it can only name a file directly inside an application
// folder. The first folder holding the file wins, even if readEntry() then rejects it; later
// folders are not tried.
std::optional<std::filesystem::path> entryFile(std::string_view identifier) {
    if (identifier.empty() || identifier.find('/') != std::string_view::npos) return std::nullopt;
    for (const auto& folder : applicationFolders()) {
        std::error_code ec;
        auto file = folder / std::string(identifier);
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

}  // namespace

std::vector<PreviewBrowser::Installed> PreviewBrowser::installedBrowsers() {
    std::vector<Installed> found;
    std::set<std::string> seen;
    for (const auto& folder : applicationFolders()) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        // With the error code passed in, a missing or unreadable folder ends the loop instead of
        // throwing.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        // Directory iteration has no fixed order; sorting keeps the list the same from call to
        // call.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // The first folder that holds an entry ID decides it.
            if (!seen.insert(file.filename().string()).second) continue;
            // The ID was marked as seen before the entry is read, so a hidden entry in the user's
            // folder also hides a system entry of the same name.
            if (auto entry = readEntry(file)) found.push_back(std::move(*entry));
        }
    }
    return found;
}

std::optional<PreviewBrowser::Installed> PreviewBrowser::installedBrowser(std::string_view identifier) {
    auto file = entryFile(identifier);
    return file ? readEntry(*file) : std::nullopt;
}

std::optional<std::string> PreviewBrowser::desktopEntryID(const UserDefaults& defaults) const {
    if (isSystemDefault()) return std::nullopt;
    if (isAppDefault()) {
        // A stored value equal to one of the two special identifiers names no file, so it counts
        // as no choice, as an empty one does.
        auto chosen = defaults.stringForKey(DefaultsKeys::previewBrowser);
        if (!chosen || chosen->empty() || *chosen == systemDefaultIdentifier ||
            *chosen == appDefaultIdentifier)
            return std::nullopt;
        return chosen;
    }
    return identifier_;
}

std::optional<DesktopApplication> PreviewBrowser::application(const UserDefaults& defaults) const {
    const auto id = desktopEntryID(defaults);
    const auto file = id ? entryFile(*id) : std::nullopt;
    // Only an entry that still says it opens web addresses.
    if (!file || !readEntry(*file)) return std::nullopt;
    const auto entry = DesktopEntry::read(*file);
    if (!entry) return std::nullopt;
    return entry->application(*id, file->string());
}

bool PreviewBrowser::openURL(const std::string& url, const UserDefaults& defaults) const {
    DesktopServices& desktop = DesktopServices::shared();
    // Once an application is found, the result of openWith() is final: a failed start returns
    // false and does not fall back to the desktop's handler.
    if (auto chosen = application(defaults)) return desktop.openWith(*chosen, {url});
    return desktop.openURL(url);
}

}  // namespace pelorin
