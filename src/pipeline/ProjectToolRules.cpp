#include "pipeline/ProjectToolRules.h"

#include <iostream>
#include <mutex>
#include <system_error>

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

bool liesIn(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              (folder.back() == '/' || path[folder.size()] == '/'));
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

}  // namespace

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
    addOnce(rules.writable, realPath(projectRoot));
    addOnce(rules.writable, realPath(intermediateFolder));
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
