/*
 * Finds the application's folders from environment variables with fallbacks, creates the private
 * ones on request, and handles paths as text. The functions named Path just compute a location;
 * their counterparts without it also create the folder, and claiming goes further by checking its
 * owner and mode. The text functions do not look at the files named, except that
 * resolveSymlinksInPath and liesInRealFolder follow links on disk. Standardizing is the common
 * last step of link resolution, so its results have one spelling.
 */
#include "platform/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>
#include "BuildPaths.h"
#include "platform/PathContainment.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

std::string envString(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Creates the folder and its parents; a newly made final folder gets mode
// 0700. An existing folder keeps its mode.
fs::path ensurePrivateDirectory(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return dir;
    if (dir.has_parent_path()) {
        // Missing parents get the default mode as narrowed by the umask, since they may be shared
        // folders such as ~/.local/share.
        fs::create_directories(dir.parent_path(), ec);
        if (ec) throw fs::filesystem_error("cannot create folder", dir.parent_path(), ec);
    }
    // EEXIST is let through because another process may have made the folder since the check
    // above. The name may also belong to a plain file, which the next check rejects.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("cannot create folder", dir,
                                   std::error_code(errno, std::generic_category()));
    if (!fs::is_directory(dir, ec))
        throw fs::filesystem_error("not a folder", dir,
                                   std::make_error_code(std::errc::not_a_directory));
    return dir;
}

// The fallback must be a relative path: joining an absolute one with "/" would replace the home
// folder instead of extending it.
fs::path xdgBase(const char* variable, const char* fallbackUnderHome) {
    std::string base = envString(variable);
    // The XDG rules ignore relative values.
    if (base.empty() || base[0] != '/') return homeDirectory() / fallbackUnderHome;
    return fs::path(base);
}

}  // namespace

fs::path homeDirectory() {
    std::string home = envString("HOME");
    if (!home.empty()) return fs::path(home);
    struct passwd pw;
    struct passwd* result = nullptr;
    // The strings of the passwd record point into this buffer, so the folder is copied into a path
    // before the buffer goes away. A user without an entry gives a null result and ends at "/".
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return fs::path(result->pw_dir);
    return fs::path("/");
}

fs::path dataHomeDirectory() { return xdgBase("XDG_DATA_HOME", ".local/share"); }

fs::path applicationSupportDirectoryPath() { return dataHomeDirectory() / kApplicationIdentifier; }

fs::path applicationSupportDirectory() {
    return ensurePrivateDirectory(applicationSupportDirectoryPath());
}

fs::path claimApplicationSupportDirectory() {
    fs::path dir = applicationSupportDirectoryPath();
    claimPrivateDirectory(dir);
    return dir;
}

void claimPrivateDirectory(const fs::path& dir) {
    try {
        ensurePrivateDirectory(dir);
    } catch (const fs::filesystem_error& e) {
        // Turns the file system error into the runtime_error with a readable message that the
        // later steps throw too.
        throw std::runtime_error("Pelorin cannot create its folder " + dir.string() + ": " +
                                 e.code().message() + ".");
    }
    // Checked and changed through one descriptor, so that what is checked is
    // what is changed.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // O_DIRECTORY makes the open fail if the name no longer leads to a folder.
    if (fd < 0) {
        throw std::runtime_error("Pelorin cannot open its folder " + dir.string() + ": " +
                                 std::strerror(errno) + ".");
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Saved before close, which may change errno.
        int code = errno;
        ::close(fd);
        throw std::runtime_error("Pelorin cannot examine its folder " + dir.string() + ": " +
                                 std::strerror(code) + ".");
    }
    // The owner is checked before the mode is changed, because a process running as root could
    // otherwise change the mode of another user's folder.
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        throw std::runtime_error("The folder " + dir.string() + " belongs to another user (uid " +
                                 std::to_string(st.st_uid) +
                                 "), so Pelorin does not use it: whoever owns it could replace what Pelorin keeps "
                                 "there. Remove it, or give it to your own user, and start Pelorin again.");
    }
    // The mask includes the set-user-ID, set-group-ID and sticky bits, so a folder with mode 02700
    // is reset as well. One that is already 0700 is left untouched.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        int code = errno;
        ::close(fd);
        throw std::runtime_error("Pelorin cannot make its folder " + dir.string() + " private (mode 0700): " +
                                 std::strerror(code) + ".");
    }
    ::close(fd);
}

fs::path configDirectoryPath() {
    return xdgBase("XDG_CONFIG_HOME", ".config") / kApplicationIdentifier;
}

fs::path configDirectory() { return ensurePrivateDirectory(configDirectoryPath()); }

fs::path resourcesDirectory() {
    std::string overridden = envString("PELORIN_RESOURCES");
    if (!overridden.empty()) return fs::path(overridden);
    // An installed program finds its resources beside itself (<prefix>/bin
    // and <prefix>/share/pelorin); a program of a build tree, which has no
    // such folder, uses the checkout's.
    std::error_code ec;
    // Used when the link to the running program cannot be read.
    fs::path installed("/usr/share/pelorin/resources");
    if (fs::path exe = fs::read_symlink("/proc/self/exe", ec); !ec) {
        // Two steps up from the program file: /opt/p/bin/app gives /opt/p, then
        // /opt/p/share/pelorin/resources.
        installed = exe.parent_path().parent_path() / "share" / "pelorin" / "resources";
        if (fs::is_directory(installed, ec)) return installed;
    }
#ifdef PELORIN_SOURCE_DIR
    fs::path inTree = fs::path(PELORIN_SOURCE_DIR) / "resources";
    if (fs::is_directory(inTree, ec)) return inTree;
#endif
    // Returned even if no such folder exists, so callers still have a path to name when a resource
    // cannot be opened.
    return installed;
}

std::string expandTilde(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    if (path.size() == 1) return homeDirectory().string();
    if (path[1] != '/') return std::string(path);  // "~user" is left alone
    std::string home = homeDirectory().string();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // With "/" as home, "~/a" must become "/a", not "//a".
    if (home == "/") return std::string(path.substr(1));
    return home + std::string(path.substr(1));
}

namespace {

// An absolute path with no empty, "." or ".." component and no trailing
// "/": standardizing it changes nothing.
bool isStandardAbsolute(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    std::size_t start = 1;
    // Each turn checks one component. For "/a//b" the second turn finds an empty part between the
    // slashes and returns false; for "/a/b" the start moves from 1 to 3 to 5, past the size of 4,
    // and the loop ends.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::string standardizePath(std::string_view input) {
    if (input.empty()) return {};
    // Returns early for input that is already standard, without splitting it.
    if (isStandardAbsolute(input)) return std::string(input);
    std::string path = expandTilde(input);
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    // The parts are views into the expanded string, which must stay unchanged until the output is
    // joined.
    std::string_view rest(path);
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." cancels a real component before it. With none to cancel it is dropped in an
            // absolute path and kept in a relative one: "/../a" gives "/a", while "a/../../b"
            // gives "../b".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    if (absolute) out = "/";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    // A relative path whose components cancel out, such as "a/..", names the current folder.
    if (out.empty()) out = ".";
    return out;
}

std::string resolveSymlinksInPath(std::string_view input) {
    std::string path = standardizePath(input);
    if (path.empty()) return path;
    // A path that exists whole resolves in one call.
    if (path.front() == '/') {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            // realpath allocates its result with malloc when given a null buffer, so it must be
            // released with free.
            std::free(real);
            return standardizePath(resolved);
        }
    }
    fs::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        p = fs::current_path(ec) / p;
    }
    // Walk up until an existing ancestor, resolve it, then re-append the rest.
    fs::path existing = p;
    // Collects the missing components from last to first, hence the reverse loop below. If only /a
    // exists, "/a/x/y" leaves y and x here and is rebuilt as the real path of /a followed by x/y.
    std::vector<fs::path> tail;
    std::error_code ec;
    while (!existing.empty() && !fs::exists(fs::symlink_status(existing, ec))) {
        // The parent of the root is the root itself, so without this the walk would not end.
        if (existing == existing.root_path()) break;
        tail.push_back(existing.filename());
        existing = existing.parent_path();
    }
    fs::path resolved = fs::canonical(existing, ec);
    // If the ancestor cannot be resolved, it is used as written.
    if (ec) resolved = existing;
    for (auto it = tail.rbegin(); it != tail.rend(); ++it) resolved /= *it;
    return standardizePath(resolved.string());
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    std::size_t slash = path.rfind('/');
    // Without a "/" the whole text is the component, so "" stays "".
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "/";
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // The slashes before the last component may be doubled, so the parent is trimmed again: "a//b"
    // gives "a".
    std::string_view parent = path.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // Nothing is left before the slash of a top-level item such as "/a", whose parent is the root.
    if (parent.empty()) return "/";
    return std::string(parent);
}

std::string pathExtension(std::string_view path) {
    std::string name = lastPathComponent(path);
    std::size_t dot = name.rfind('.');
    // Besides a leading dot, a final one gives no extension: "name." has none, and neither has
    // "..". For "a.tar.gz" the last dot counts, giving "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view path) {
    std::string ext = pathExtension(path);
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (ext.empty()) return std::string(trimmed);
    // Removes the extension and its dot. For "/a/b.css/" the trailing slash goes first, then 3 + 1
    // characters, leaving "/a/b".
    return std::string(trimmed.substr(0, trimmed.size() - ext.size() - 1));
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    std::string out(path);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (component.empty()) return out;
    // An empty path adds no separator, so the result stays relative: "" and "/a" give "a".
    if (out.empty()) return std::string(component);
    // The root already ends with the separator, so "/" and "a" give "/a".
    if (out != "/") out += '/';
    out += component;
    return out;
}

bool liesInRealFolder(const std::filesystem::path& path, const std::filesystem::path& root) {
    std::error_code ec;
    // weakly_canonical accepts a path whose end does not exist, so a file can be tested before it
    // is created. An error on either path answers false.
    const std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    const std::filesystem::path realRoot = std::filesystem::weakly_canonical(root, ec);
    if (ec) return false;
    return liesIn(real.native(), realRoot.native());
}

}  // namespace pelorin
