/*
 * Turns a project's stored npm settings into the plain value that describes one npm run. The
 * settings' folder text is first trimmed and joined to the project root, then checked twice for
 * staying inside it, once on the path as text and once with links resolved. Only when that yields
 * a folder are the remaining settings read and copied into the action. Failures are printed to
 * standard output and come back as an empty optional, so callers have to test the result.
 */
#include "packages/PackageAction.h"

#include <filesystem>
#include <iostream>

#include "model/Entities.h"
#include "platform/AsciiCase.h"

namespace fs = std::filesystem;

namespace pelorin {

namespace {

void diagnostic(const std::string& line) { std::cout << line << std::endl; }

std::string trimmedOf(const std::string& text, const char* characters) {
    const std::size_t first = text.find_first_not_of(characters);
    if (first == std::string::npos) return {};
    // The last match exists because the first one does, so the length is at least 1: for "  a "
    // both positions are 2 and "a" is returned.
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// Whether `path` is `root` or lies below it, both taken as they are.
bool isSameOrBelow(const fs::path& path, const fs::path& root) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the empty last component of "a/b/"
        // Comparing whole components rather than characters keeps "/p/app2" from counting as below
        // "/p/app".
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

}  // namespace

PackageAction::PackageAction(PackageActionType type, std::optional<std::vector<std::string>> endpoints,
                             std::string workingFolder)
    : actionType(type), workingDirectory(std::move(workingFolder)), packageEndpoints(std::move(endpoints)) {}

std::optional<std::string> PackageAction::workingNPMDirectory(const std::string& rootPath,
                                                              const std::string& abbreviatedPath) {
    // Blanks go before slashes, since outer blanks would shield the slashes from the second trim:
    // " /web/node_modules/ " becomes "web/node_modules", the suffix check leaves "web/", and the
    // second round gives "web".
    std::string text = trimmedOf(trimmedOf(abbreviatedPath, " \t\r\n\v\f"), "/");
    static constexpr std::string_view suffix = "node_modules";
    if (text.size() >= suffix.size() &&
        equalsIgnoringASCIICase(std::string_view(text).substr(text.size() - suffix.size()), suffix))
        text.erase(text.size() - suffix.size());
    text = trimmedOf(trimmedOf(text, " \t\r\n\v\f"), "/");
    const fs::path root = fs::path(rootPath).lexically_normal();
    // Here the root goes back exactly as given, neither normalised nor checked.
    if (text.empty()) return rootPath;
    // Normalising folds ".." away before the comparison: root "/p/app" with "../other" gives
    // "/p/other", which differs at "app" and is refused.
    const fs::path folder = (root / text).lexically_normal();
    // The folder named in a project's settings travels with the project: it
    // must not lead npm outside the project, by ".." or by a link.
    bool inside = isSameOrBelow(folder, root);
    if (inside) {
        std::error_code ec1, ec2;
        // Both sides are resolved, so a project that is itself reached through a link still
        // matches. The weak form accepts a folder that does not exist yet, and an error on either
        // side counts as outside.
        const fs::path realRoot = fs::weakly_canonical(root, ec1);
        const fs::path realFolder = fs::weakly_canonical(folder, ec2);
        inside = !ec1 && !ec2 && isSameOrBelow(realFolder, realRoot);
    }
    if (!inside) return std::nullopt;
    // The caller gets the normalised path, not the link-resolved one. The size test below keeps
    // "/" from being stripped to nothing.
    std::string result = folder.string();
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::optional<std::string> PackageAction::workingNPMDirectoryForProject(LPProject* project) {
    const std::string name = project ? project->displayValue().value_or("") : std::string();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    // A null project also ends here, because it leaves the root path empty; the code below may
    // therefore use the project without testing it again.
    if (!rootPath) {
        diagnostic("Unable to determine working npm directory for project named " + name +
                   "; project rootFolder was nil.");
        return std::nullopt;
    }
    LPProjectSettings* settings = project->settings();
    std::optional<std::string> abbreviated = settings ? settings->npmAbbreviatedPath() : std::nullopt;
    if (!abbreviated) {
        diagnostic("Unable to determine working npm directory for project named " + name +
                   "; settings entity was nil.");
        return std::nullopt;
    }
    std::optional<std::string> folder = workingNPMDirectory(*rootPath, *abbreviated);
    if (!folder)
        diagnostic("Unable to determine working npm directory for project named " + name +
                   "; the npm folder '" + *abbreviated + "' lies outside the project.");
    return folder;
}

std::optional<PackageAction> PackageAction::forProject(PackageActionType type,
                                                       std::optional<std::vector<std::string>> endpoints,
                                                       LPProject* project) {
    std::optional<std::string> folder = workingNPMDirectoryForProject(project);
    // A folder is only returned for a non-null project, which makes this dereference valid.
    LPProjectSettings* settings = folder ? project->settings() : nullptr;
    std::optional<std::int64_t> target = settings ? settings->npmTargetDependencyListType() : std::nullopt;
    std::optional<bool> optionals = settings ? settings->npmInstallOptionalDependencies() : std::nullopt;
    std::optional<bool> exact = settings ? settings->npmSaveExactVersion() : std::nullopt;
    std::optional<bool> lock = settings ? settings->npmCreatePackageLock() : std::nullopt;
    // A single unset setting is enough to give up; past this point every optional read here holds
    // a value.
    if (!folder || !target || !optionals || !exact || !lock) {
        diagnostic("Unable to populate defaults on packageAction because npm's working directory could not be "
                   "determined.");
        return std::nullopt;
    }
    PackageAction action(type, std::move(endpoints), *folder);
    if (LPProjectRootFolder* root = project->rootFolder())
        action.projectRootPath = root->inputFullPath().value_or("");
    action.dependencyListsToUpdate = PackageDependencyList{*target};
    // Saving into the development list also installs it. Production is there by default, so a
    // target of 2 gives 1 | 2 = 3, and with optional packages 3 | 4 = 7.
    if (action.dependencyListsToUpdate.contains(PackageDependencyList::development))
        action.dependenciesToInstall.insert(PackageDependencyList::development);
    if (*optionals) action.dependenciesToInstall.insert(PackageDependencyList::optional);
    action.saveExactVersionsInLists = *exact;
    action.npmUpdatePackageLockFile = *lock;
    return action;
}

}  // namespace pelorin
