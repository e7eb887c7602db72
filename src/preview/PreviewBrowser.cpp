#include "preview/PreviewBrowser.h"

#include "platform/Process.h"
#include "platform/UserDefaults.h"
#include "shared/DefaultsKeys.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace pelorin {

namespace {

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

}  // namespace

std::vector<PreviewBrowser::Installed> PreviewBrowser::installedBrowsers() {
    std::vector<Installed> found;
    std::set<std::string> seen;
    for (const auto& folder : applicationFolders()) {
        std::error_code ec;
        std::vector<std::filesystem::path> files;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // The first folder that holds an entry ID decides it.
            if (!seen.insert(file.filename().string()).second) continue;
            if (auto entry = readEntry(file)) found.push_back(std::move(*entry));
        }
    }
    return found;
}

std::optional<PreviewBrowser::Installed> PreviewBrowser::installedBrowser(std::string_view identifier) {
    if (identifier.empty() || identifier.find('/') != std::string_view::npos) return std::nullopt;
    for (const auto& folder : applicationFolders()) {
        std::error_code ec;
        auto file = folder / std::string(identifier);
        if (std::filesystem::is_regular_file(file, ec)) return readEntry(file);
    }
    return std::nullopt;
}

std::vector<std::string> PreviewBrowser::execArguments(std::string_view exec, const std::string& url) {
    // Split into words: double quotes group, a backslash inside them escapes.
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size()) {
                word.push_back(exec[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                word.push_back(c);
            }
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));

    std::vector<std::string> argv;
    bool placed = false;
    for (const auto& w : words) {
        if (w == "%u" || w == "%U" || w == "%f" || w == "%F") {
            if (!placed) argv.push_back(url);
            placed = true;
            continue;
        }
        // Field codes inside a word ("%i", "%c", "%k") are dropped; "%%" is "%".
        std::string out;
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] == '%' && i + 1 < w.size()) {
                if (w[i + 1] == '%') out.push_back('%');
                ++i;
                continue;
            }
            out.push_back(w[i]);
        }
        if (!out.empty()) argv.push_back(std::move(out));
    }
    if (!placed && !argv.empty()) argv.push_back(url);
    return argv;
}

std::string PreviewBrowser::displayName() const {
    if (isSystemDefault()) return "System Default";
    if (isAppDefault()) return "Pelorin Default";
    if (auto entry = installedBrowser(identifier_)) return entry->name;
    return identifier_;
}

std::optional<std::string> PreviewBrowser::desktopEntryID(const UserDefaults& defaults) const {
    if (isSystemDefault()) return std::nullopt;
    if (isAppDefault()) {
        auto chosen = defaults.stringForKey(DefaultsKeys::previewBrowser);
        if (!chosen || chosen->empty() || *chosen == systemDefaultIdentifier ||
            *chosen == appDefaultIdentifier)
            return std::nullopt;
        return chosen;
    }
    return identifier_;
}

std::vector<std::string> PreviewBrowser::openCommand(const std::string& url,
                                                     const UserDefaults& defaults) const {
    if (auto id = desktopEntryID(defaults))
        if (auto entry = installedBrowser(*id)) {
            auto argv = execArguments(entry->exec, url);
            if (!argv.empty()) return argv;
        }
    return {"xdg-open", url};
}

bool PreviewBrowser::openURL(const std::string& url, const UserDefaults& defaults) const {
    return spawnDetached(openCommand(url, defaults));
}

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::string program = argv[0];
    if (program.find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        program = Process::findExecutable(program, path ? path : "/usr/bin:/bin");
        if (program.empty()) return false;
    }
    if (::access(program.c_str(), X_OK) != 0) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_t child = ::fork();
    if (child < 0) {
        if (devNull >= 0) ::close(devNull);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::setsid();
        if (::fork() != 0) ::_exit(0);
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        ::close_range(3, ~0U, 0);  // nothing of ours, our sockets above all
        // The browser starts with the default SIGPIPE, not the application's.
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(program.c_str(), args.data());
        ::_exit(127);
    }
    if (devNull >= 0) ::close(devNull);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pelorin
