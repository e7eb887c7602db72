#pragma once
// One npm run for one project: what npm is asked to do, in which folder, on
// which packages, which dependency lists of package.json take part, and how
// package.json and the package-lock file may change. A plain value; the npm
// runs read it (NpmTool).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packages/PackageRecords.h"
#include "pipeline/PackageFrameworkActions.h"

namespace pelorin {

class LPProject;

// A set of package.json's dependency lists.
struct PackageDependencyList {
    static constexpr std::int64_t production = 1;   // "dependencies"
    static constexpr std::int64_t development = 2;  // "devDependencies"
    static constexpr std::int64_t optional = 4;     // "optionalDependencies"
    static constexpr std::int64_t bundle = 8;       // bundled (only a list to save into)

    std::int64_t rawValue = 0;

    bool contains(std::int64_t member) const { return (rawValue & member) == member; }
    bool empty() const { return rawValue == 0; }
    void insert(std::int64_t member) { rawValue |= member; }
    friend bool operator==(const PackageDependencyList&, const PackageDependencyList&) = default;
};

struct PackageAction {
    PackageActionType actionType = PackageActionType::install;
    // The folder npm runs in (it holds, or receives, package.json).
    std::string workingDirectory;
    // Package specifications passed to npm as they are; absent or empty for
    // an install means installing what package.json lists.
    std::optional<std::vector<std::string>> packageEndpoints;
    // The updates an update applies.
    std::optional<std::vector<PackageUpdateInfo>> updateInfoEndpoints;
    bool raiseSemVerLimitsForBreakingUpdates = false;
    PackageDependencyList dependenciesToInstall{PackageDependencyList::production};
    // Where installed packages are saved; empty: package.json stays as it is.
    PackageDependencyList dependencyListsToUpdate{};
    bool saveExactVersionsInLists = false;
    // False: npm neither creates nor updates the package-lock file.
    bool npmUpdatePackageLockFile = true;
    // npm runs the packages' lifecycle scripts (the user approved running
    // this project's scripts, NpmScriptApproval); else `--ignore-scripts`.
    bool runScripts = false;
    // The user asked, with this action, to run this project's scripts: the
    // runner approves those named now before it runs npm.
    bool approveScripts = false;
    // The project's folder (outside which nothing is read for the scripts'
    // names); the npm folder when empty.
    std::string projectRootPath;

    // With the defaults of a bare working folder.
    PackageAction(PackageActionType type, std::optional<std::vector<std::string>> endpoints,
                  std::string workingFolder);

    // With the project's npm settings; nothing when the project's npm
    // folder cannot be determined or a setting is missing.
    static std::optional<PackageAction> forProject(PackageActionType type,
                                                   std::optional<std::vector<std::string>> endpoints,
                                                   LPProject* project);

    // The project's npm folder: its root folder plus the npm folder of its
    // settings (surrounding blanks and slashes and a trailing
    // "node_modules" dropped); the root itself when nothing is left.
    // Nothing without a root folder path or settings, and nothing when the
    // folder named would lie outside the project.
    static std::optional<std::string> workingNPMDirectoryForProject(LPProject* project);
    // The same computation on plain values.
    static std::optional<std::string> workingNPMDirectory(const std::string& rootPath,
                                                          const std::string& abbreviatedPath);
};

}  // namespace pelorin
