/*
 * Connects the application to the freedesktop desktop through helper programs, D-Bus and the
 * installed desktop files. Opening an address, a mail message or a file with an application builds
 * an argument list and passes it to DesktopLaunch, while revealing files asks the file manager
 * over D-Bus and opens folders if that fails. Choosing applications reads the association files
 * and desktop entries anew on each call, in the order of `folders_`, and merges them into one
 * list. The free functions at the top do the reading and searching for those methods.
 */
#include "platform/SystemDesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMimeDatabase>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/DesktopEntry.h"
#include "platform/DetachedStart.h"
#include "platform/DesktopLaunch.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Drops empty parts, so "/a::/b" gives two folders. An empty PATH element, which a shell takes as
// the current folder, is therefore not searched.
std::vector<std::string> splitColons(const std::string& value) {
    std::vector<std::string> parts;
    std::stringstream in(value);
    std::string part;
    while (std::getline(in, part, ':')) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// An unset variable and an empty one look the same to callers, so the defaults in
// fromEnvironment() apply to both.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Follows links, and accepts a regular file with any of the three execute bits set, whoever the
// current user is.
bool isExecutable(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    return !ec && fs::is_regular_file(status) &&
           (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
               fs::perms::none;
}

std::string findInPath(const std::string& program, const std::string& searchPath) {
    // A name with a slash is a path already and is checked as it stands, without the search
    // folders.
    if (program.find('/') != std::string::npos) return isExecutable(program) ? program : "";
    for (const auto& folder : splitColons(searchPath)) {
        const fs::path candidate = fs::path(folder) / program;
        if (isExecutable(candidate)) return candidate.string();
    }
    return {};
}

// The three association groups of the mimeapps.list files, each type's
// desktop file IDs in the files' order of importance.
struct Associations {
    // The order matters: the first ID that is installed becomes the default.
    std::map<std::string, std::vector<std::string>> defaults;
    std::map<std::string, std::vector<std::string>> added;
    // A set, because only membership counts. A removal read from one file also applies to
    // associations added by another.
    std::map<std::string, std::set<std::string>> removed;
};

// Appends to what earlier files gave, so callers must read the most important file first. A line
// "text/css=a.desktop;b.desktop;" adds two IDs, and the closing semicolon adds none. A file that
// can't be opened changes nothing.
void readMimeApps(const fs::path& file, Associations& into) {
    std::ifstream in(file);
    if (!in) return;
    std::string line;
    std::string group;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Kept with its brackets, as the comparisons below expect. Entries before the first
            // group or in other groups match none of them and are dropped.
            group = line;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string type = line.substr(0, eq);
        std::vector<std::string> ids;
        std::stringstream list(line.substr(eq + 1));
        std::string id;
        while (std::getline(list, id, ';')) {
            if (!id.empty()) ids.push_back(id);
        }
        if (group == "[Default Applications]") {
            auto& v = into.defaults[type];
            v.insert(v.end(), ids.begin(), ids.end());
        } else if (group == "[Added Associations]") {
            auto& v = into.added[type];
            v.insert(v.end(), ids.begin(), ids.end());
        } else if (group == "[Removed Associations]") {
            into.removed[type].insert(ids.begin(), ids.end());
        }
    }
}

// An entry together with the path it was read from, since DesktopEntry::application() is given
// both.
struct InstalledEntry {
    DesktopEntry entry;
    std::string file;
};

// Every application entry under the data folders by desktop file ID; an ID
// found in a more important folder hides the others.
std::map<std::string, InstalledEntry> installedEntries(const std::vector<std::string>& dataDirs) {
    std::map<std::string, InstalledEntry> entries;
    // Kept apart from `entries` because an unusable file claims its ID too: a hidden entry in the
    // user's folder must mask the system's entry of the same ID.
    std::set<std::string> seen;
    for (const auto& dataDir : dataDirs) {
        const fs::path root = fs::path(dataDir) / "applications";
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            // The ID is the path below "applications" with slashes turned into dashes:
            // "kde/viewer.desktop" becomes "kde-viewer.desktop".
            std::string id = it->path().lexically_relative(root).string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seen.insert(id).second) continue;
            auto entry = DesktopEntry::read(it->path());
            // Entries marked noDisplay are kept, since they can still be a default or an added
            // association; applicationsForTypes() leaves them out of its last group only.
            if (!entry || entry->type != "Application" || entry->hidden || entry->exec.empty()) continue;
            entries.emplace(id, InstalledEntry{std::move(*entry), it->path().string()});
        }
    }
    return entries;
}

}  // namespace

// With HOME=/home/u and no XDG variables set, the data folders are /home/u/.local/share,
// /usr/local/share and /usr/share, and the configuration folders /home/u/.config and /etc/xdg.
// Without HOME the user's own folders are left out unless their XDG variable names them.
SystemDesktopServices::Folders SystemDesktopServices::Folders::fromEnvironment() {
    const std::string home = environment("HOME");
    Folders folders;
    std::string dataHome = environment("XDG_DATA_HOME");
    if (dataHome.empty() && !home.empty()) dataHome = home + "/.local/share";
    if (!dataHome.empty()) folders.dataDirs.push_back(dataHome);
    std::string dataDirs = environment("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    for (auto& dir : splitColons(dataDirs)) folders.dataDirs.push_back(std::move(dir));

    std::string configHome = environment("XDG_CONFIG_HOME");
    if (configHome.empty() && !home.empty()) configHome = home + "/.config";
    if (!configHome.empty()) folders.configDirs.push_back(configHome);
    std::string configDirs = environment("XDG_CONFIG_DIRS");
    if (configDirs.empty()) configDirs = "/etc/xdg";
    for (auto& dir : splitColons(configDirs)) folders.configDirs.push_back(std::move(dir));
    return folders;
}

SystemDesktopServices::SystemDesktopServices() : SystemDesktopServices(Folders::fromEnvironment()) {}

SystemDesktopServices::SystemDesktopServices(Folders folders) : folders_(std::move(folders)) {}

// Each value is an element of its own, so spaces or quotes in a subject need no escaping here.
// Every attachment adds its own "--attach" pair: two files give 6 + 4 = 10 elements.
std::vector<std::string> SystemDesktopServices::emailArguments(const std::string& subject, const std::string& body,
                                                              const std::vector<std::string>& attachments) {
    std::vector<std::string> argv{"xdg-email", "--utf8", "--subject", subject, "--body", body};
    for (const std::string& file : attachments) {
        argv.emplace_back("--attach");
        argv.push_back(file);
    }
    return argv;
}

bool SystemDesktopServices::composeEmail(const std::string& subject, const std::string& body,
                                         const std::vector<std::string>& attachments) {
    DesktopLaunch::Request request;
    request.argv = emailArguments(subject, body, attachments);
    request.what = "a new mail message";
    return DesktopLaunch::start(request);
}

bool SystemDesktopServices::openURL(const std::string& url) {
    DesktopLaunch::Request request;
    request.argv = {"xdg-open", url};
    // rfind() with position 0 can match only at the start, so "mailto:" later in an address
    // doesn't count.
    request.what = url.rfind("mailto:", 0) == 0 ? std::string("a new mail message") : url;
    return DesktopLaunch::start(request);
}

std::vector<std::string> SystemDesktopServices::revealFallbackFolders(const std::vector<std::string>& paths) {
    std::vector<std::string> folders;
    for (const auto& path : paths) {
        // Normalising first makes "/a/b/../x" give "/a". A path with a trailing slash, such as
        // "/a/b/", gives "/a/b" itself.
        std::string parent = fs::path(path).lexically_normal().parent_path().string();
        if (parent.empty()) parent = "/";
        // The linear search keeps the order of first appearance: "/a/x", "/b/y", "/a/z" give "/a",
        // "/b".
        if (std::find(folders.begin(), folders.end(), parent) == folders.end()) folders.push_back(parent);
    }
    return folders;
}

// Returns before the outcome is known. The folders are opened instead either at once, when there
// is no session bus, or later, when the call comes back with an error.
void SystemDesktopServices::revealFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // Copies the paths, because the reply can arrive long after the caller's vector is gone.
    auto fallback = [paths] {
        for (const auto& folder : revealFallbackFolders(paths)) startDetached({"xdg-open", folder});
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallback();
        return;
    }
    QStringList uris;
    for (const auto& path : paths) uris << QUrl::fromLocalFile(QString::fromStdString(path)).toString();
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes a list of URIs and a startup ID, so both arguments must be there for the
    // signature to match.
    call << uris << QString();
    // Asked without waiting: the file manager may need to be started first.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 10000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) fallback();
                         // The watcher has no parent and must free itself; deleteLater() waits
                         // until its own signal has been delivered.
                         finished->deleteLater();
                     });
}

// Builds the list in three passes: one default, the added associations, then installed entries
// that name a type themselves. `taken` carries the IDs already used from pass to pass, so each
// application appears once, at its most important place.
std::vector<DesktopApplication> SystemDesktopServices::applicationsForTypes(
    const std::vector<std::string>& mimeTypes) const {
    Associations associations;
    // Configuration folders come before data folders, so their IDs stand first in each type's
    // merged list.
    for (const auto& dir : folders_.configDirs) readMimeApps(fs::path(dir) / "mimeapps.list", associations);
    for (const auto& dir : folders_.dataDirs) {
        readMimeApps(fs::path(dir) / "applications" / "mimeapps.list", associations);
    }
    const auto entries = installedEntries(folders_.dataDirs);

    std::vector<DesktopApplication> result;
    std::set<std::string> taken;
    // The first call for an ID wins: an application that is both the default and an added
    // association stays marked as default. IDs without an installed entry are skipped, as
    // association files can name programs that are gone.
    auto take = [&](const std::string& id, bool isDefault) {
        if (taken.count(id)) return;
        const auto found = entries.find(id);
        if (found == entries.end()) return;
        taken.insert(id);
        DesktopApplication app = found->second.entry.application(id, found->second.file);
        app.isDefault = isDefault;
        result.push_back(std::move(app));
    };
    // Removal holds per type: an application removed from text/css can still be offered through
    // text/plain.
    auto removedFrom = [&](const std::string& type, const std::string& id) {
        const auto r = associations.removed.find(type);
        return r != associations.removed.end() && r->second.count(id) > 0;
    };

    for (const auto& type : mimeTypes) {
        const auto d = associations.defaults.find(type);
        if (d == associations.defaults.end()) continue;
        // Passes over IDs that aren't installed. If none of the defaults for text/css is
        // installed, the loop goes on to the next type, such as text/plain.
        const auto installed = std::find_if(d->second.begin(), d->second.end(),
                                            [&](const std::string& id) { return entries.count(id) > 0; });
        if (installed != d->second.end()) {
            take(*installed, true);
            // At most one application is marked as default, the one for the most specific type
            // that has any.
            break;
        }
    }
    for (const auto& type : mimeTypes) {
        const auto a = associations.added.find(type);
        if (a == associations.added.end()) continue;
        for (const auto& id : a->second) {
            if (!removedFrom(type, id)) take(id, false);
        }
    }
    std::vector<DesktopApplication> listed;
    for (const auto& [id, installed] : entries) {
        if (taken.count(id) || installed.entry.noDisplay) continue;
        for (const auto& type : mimeTypes) {
            const auto& types = installed.entry.mimeTypes;
            if (std::find(types.begin(), types.end(), type) != types.end() && !removedFrom(type, id)) {
                listed.push_back(installed.entry.application(id, installed.file));
                // One matching type is enough; going on would list the application again for each
                // further match.
                break;
            }
        }
    }
    // Only this group is sorted by name; the default and the added associations keep their places
    // ahead of it. Equal names stay in the ID order of the map.
    std::stable_sort(listed.begin(), listed.end(), [](const DesktopApplication& a, const DesktopApplication& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
    });
    result.insert(result.end(), listed.begin(), listed.end());
    return result;
}

// The file's own type goes first and its ancestors after it, since applicationsForTypes() treats
// earlier types as more important. A style sheet, for example, also brings in the applications for
// text/plain.
std::vector<DesktopApplication> SystemDesktopServices::applicationsForFile(const std::string& path) {
    QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QString::fromStdString(path));
    std::vector<std::string> types{type.name().toStdString()};
    for (const QString& ancestor : type.allAncestors()) types.push_back(ancestor.toStdString());
    return applicationsForTypes(types);
}

bool SystemDesktopServices::openWith(const DesktopApplication& application, const std::vector<std::string>& paths) {
    const auto lines = DesktopEntry::commandLines(application, paths);
    // No command line at all counts as failure, not as an empty success.
    bool started = !lines.empty();
    // Each start is watched as xdg-open's are: a program that ends at once
    // with a failure is told, naming it and what it was to open.
    std::string what;
    // Gives "/a/x, /a/y" for two paths; every command line gets the whole list, even if it opens
    // only one of them.
    for (const auto& path : paths) what += (what.empty() ? "" : ", ") + path;
    for (const auto& argv : lines) {
        DesktopLaunch::Request request;
        request.argv = argv;
        request.what = what.empty() ? std::string("it") : what;
        request.application = application.name.empty() ? application.id : application.name;
        // start() stands on the left so that it runs for every command line; the other way round,
        // one failure would skip all the later ones.
        started = DesktopLaunch::start(request) && started;
    }
    return started;
}

std::string SystemDesktopServices::terminalProgram(const std::string& searchPath) {
    // The order of names outweighs the order of folders: every folder is searched for one program
    // before the next program is tried.
    for (const char* program : {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty",
                                "alacritty", "wezterm", "xterm"}) {
        std::string found = findInPath(program, searchPath);
        if (!found.empty()) return found;
    }
    return {};
}

bool SystemDesktopServices::openTerminal(const std::string& folder) {
    const std::string program = terminalProgram(environment("PATH"));
    if (program.empty()) return false;
    // The folder goes to startDetached() beside the command, so no terminal needs an option of its
    // own for it.
    return startDetached({program}, folder);
}

}  // namespace pelorin
