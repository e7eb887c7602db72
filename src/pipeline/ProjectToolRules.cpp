#include "pipeline/ProjectToolRules.h"

#include <iostream>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "shared/NodeModulesFolders.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

// The real path of a folder or file; nothing when it does not exist.
std::string realPath(const fs::path& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return ec ? std::string() : real.string();
}

// Adds the path unless a folder given already holds it.
void addOnce(std::vector<std::string>& paths, std::string path) {
    if (path.empty()) return;
    for (const std::string& known : paths)
        if (liesIn(path, known)) return;
    paths.push_back(std::move(path));
}

// The engines' folder by its real path, and where the links among its own
// entries and its packages lead: an installation may keep them elsewhere.
// Read once for each engines' folder.
std::vector<std::string> enginesFolders(const fs::path& engines) {
    static std::mutex mutex;
    static std::map<fs::path, std::vector<std::string>> known;
    std::lock_guard lock(mutex);
    auto found = known.find(engines);
    if (found != known.end()) return found->second;
    std::vector<std::string> folders;
    addOnce(folders, realPath(engines));
    if (!folders.empty()) {
        std::error_code ec;
        for (const fs::path& folder : {engines, engines / "node_modules"}) {
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_symlink(ec)) addOnce(folders, realPath(it->path()));
            ec.clear();
        }
    }
    return known.emplace(engines, std::move(folders)).first->second;
}

// The names, directly in a folder a tool writes into, of what it must leave
// as it is: a file written there could become a command that runs later, in
// version control (a hook, a program its settings name), in an editor's
// tasks or in the shell as it enters the folder.
constexpr std::array<std::string_view, 20> kKeptNames = {".git",
                                                         ".hg",
                                                         ".svn",
                                                         ".bzr",
                                                         "_darcs",
                                                         ".fossil",
                                                         ".pijul",
                                                         ".gitmodules",
                                                         ".gitignore",
                                                         ".gitattributes",
                                                         ".github",
                                                         ".gitlab-ci.yml",
                                                         ".hgignore",
                                                         ".vscode",
                                                         ".idea",
                                                         ".envrc",
                                                         ".env",
                                                         ".fslckout",
                                                         "config.pelorin3",
                                                         ".config.pelorin3"};

// Variables that name a way to the desktop, the session or the application
// rather than anything a build needs.
constexpr std::array<std::string_view, 17> kDesktopVariables = {"DBUS_SESSION_BUS_ADDRESS",
                                                                "DBUS_SYSTEM_BUS_ADDRESS",
                                                                "XDG_RUNTIME_DIR",
                                                                "DISPLAY",
                                                                "WAYLAND_DISPLAY",
                                                                "WAYLAND_SOCKET",
                                                                "XAUTHORITY",
                                                                "SSH_AUTH_SOCK",
                                                                "SSH_AGENT_PID",
                                                                "GPG_AGENT_INFO",
                                                                "XDG_DATA_HOME",
                                                                "XDG_CONFIG_HOME",
                                                                "XDG_STATE_HOME",
                                                                "XDG_CACHE_HOME",
                                                                "XDG_SESSION_ID",
                                                                "SESSION_MANAGER",
                                                                "PULSE_SERVER"};

// The folders of the application's and the session's sockets.
std::vector<std::string> socketFolders() {
    std::vector<std::string> folders;
    addOnce(folders, realPath(applicationSupportDirectoryPath()));
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        addOnce(folders, realPath(runtime));
    addOnce(folders, realPath("/run/user/" + std::to_string(::geteuid())));
    addOnce(folders, realPath("/run/dbus"));
    addOnce(folders, realPath("/tmp/.X11-unix"));
    return folders;
}

}  // namespace

std::vector<std::string> ProjectToolRules::keptAsTheyAreIn(const std::string& folder) {
    std::vector<std::string> kept;
    if (folder.empty()) return kept;
    for (const std::string_view name : kKeptNames) {
        std::string path = (fs::path(folder) / name).string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) kept.push_back(std::move(path));
    }
    return kept;
}

void ProjectToolRules::narrow(std::map<std::string, std::string>& environment,
                              const std::vector<std::string>& writesInto, const fs::path& scratch) {
    const auto found = environment.find(ToolRules::kVariable);
    if (found == environment.end()) return;
    ToolRules rules = ToolRules::decoded(found->second);
    // Only ever narrower: a folder that leads out of what the project's
    // tools may write (a link swapped in for it, say) is left out.
    const std::vector<std::string> before = std::move(rules.writable);
    rules.writable.clear();
    rules.readOnly.clear();
    for (const std::string& folder : writesInto) {
        std::string real = realPath(folder);
        if (std::any_of(before.begin(), before.end(),
                        [&](const std::string& known) { return liesIn(real, known); }))
            addOnce(rules.writable, std::move(real));
    }
    for (const std::string& folder : rules.writable)
        for (std::string& path : keptAsTheyAreIn(folder)) rules.readOnly.push_back(std::move(path));
    if (const std::string own = realPath(scratch); !own.empty()) {
        addOnce(rules.writable, own);
        environment["HOME"] = own;
        environment["TMPDIR"] = own;
    }
    found->second = rules.encoded();
    for (const std::string_view name : kDesktopVariables) environment.erase(std::string(name));
}

ToolRules ProjectToolRules::of(const fs::path& enginesFolder, const std::string& projectRoot,
                               const std::vector<std::string>& frameworkFolders,
                               const fs::path& intermediateFolder) {
    ToolRules rules;
    const std::string engines = realPath(enginesFolder);
    for (std::string& folder : enginesFolders(enginesFolder)) addOnce(rules.readable, std::move(folder));
    // node's own install: the folder above the one its program lies in,
    // where its libraries and headers are.
    if (!engines.empty()) {
        const std::string node = realPath(fs::path(engines) / "node" / "node");
        if (!node.empty()) addOnce(rules.readable, fs::path(node).parent_path().parent_path().string());
    }
    for (const std::string& framework : frameworkFolders) addOnce(rules.readable, realPath(framework));
    if (!projectRoot.empty())
        for (const std::string& folder : NodeModulesFolders::lookedUpFrom(projectRoot, projectRoot))
            addOnce(rules.readable, realPath(folder));
    const std::string root = realPath(projectRoot);
    // Readable in its own right: a run's tool writes only where the run's
    // outputs go (narrowed).
    addOnce(rules.readable, root);
    addOnce(rules.writable, root);
    addOnce(rules.writable, realPath(intermediateFolder));
    rules.readOnly = keptAsTheyAreIn(root);
    rules.hidden = socketFolders();
    return rules;
}

void ProjectToolRules::give(std::map<std::string, std::string>& environment, const ToolRules& rules) {
    if (!keepTools()) {
        static std::once_flag said;
        std::call_once(said, [] {
            std::cerr << (ReadSandbox::available() ? "The tools' launcher pelorin-child is missing"
                                                   : "The kernel keeps no Landlock rules")
                      << ": the build's tools may read files outside their project." << std::endl;
        });
        takeAway(environment);
        return;
    }
    environment[ToolRules::kVariable] = rules.encoded();
}

bool ProjectToolRules::keepTools() {
    return ReadSandbox::available() && !Process::childLauncherPath().empty();
}

void ProjectToolRules::takeAway(std::map<std::string, std::string>& environment) {
    environment.erase(ToolRules::kVariable);
}

}  // namespace pelorin
