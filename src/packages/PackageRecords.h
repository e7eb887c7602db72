#pragma once
// What npm support learns about the packages installed in a project's npm
// folder: one node of the installed tree, one available update, and the
// figures of the whole folder. Plain values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/FileSize.h"

namespace pelorin {

struct InstalledPackage {
    std::string name;
    std::string version;
    // The package's folder, relative to the project's npm folder.
    std::string relativePath;
    // Absent when measuring the package's folder failed.
    std::optional<FileSize> allocatedSize;
    std::optional<FileSize> rawSize;
    std::optional<std::uint64_t> fileCount;
    // Direct dependencies found installed.
    std::int64_t directDependencyCount = 0;
    // Packages of the subtree not met earlier in the walk of the whole tree.
    std::int64_t totalDependencyCount = 0;
    // What its own package.json says (absent when it does not say).
    std::optional<std::string> description;
    std::optional<std::string> license;
    std::optional<std::string> author;
    std::vector<InstalledPackage> children;

    InstalledPackage() = default;
    InstalledPackage(std::string name, std::string version, std::string relativePath)
        : name(std::move(name)), version(std::move(version)), relativePath(std::move(relativePath)) {}

    // Its own name, then each child's subtree in order (depth first).
    std::vector<std::string> namesInSubtree() const;
};

enum class PackageUpdateType { safe, breaking };

struct PackageUpdateInfo {
    std::string name;
    std::string relativePath;
    // Safe: the newest version lies within the manifest's range.
    PackageUpdateType updateType = PackageUpdateType::safe;
    std::string currentVersion;
    std::string wantedVersion;
    std::string latestVersion;

    // "Update Available: 2.0.0", or for a breaking update
    // "Potentially Breaking Update Available: 2.0.0  —  Current SemVer Limit: 1.4.2".
    std::string description() const;
    friend bool operator==(const PackageUpdateInfo&, const PackageUpdateInfo&) = default;
};

struct PackageRootSummary {
    std::int64_t numberOfDependencies = 0;
    std::int64_t numberOfDevDependencies = 0;
    std::int64_t totalNumberOfInstalledPackages = 0;
    FileSize totalAllocatedFileSize{0};
    FileSize totalRawFileSize{0};
    std::uint64_t totalFileCount = 0;
    std::int64_t numberOfSafeUpdatesAvailable = 0;
    std::int64_t numberOfBreakingUpdatesAvailable = 0;

    std::int64_t numberOfOutdatedPackages() const {
        return numberOfSafeUpdatesAvailable + numberOfBreakingUpdatesAvailable;
    }
};

struct PackageRootOutdatedSummary {
    std::int64_t numberOfSafeUpdatesAvailable = 0;
    std::int64_t numberOfBreakingUpdatesAvailable = 0;

    std::int64_t numberOfOutdatedPackages() const {
        return numberOfSafeUpdatesAvailable + numberOfBreakingUpdatesAvailable;
    }
};

}  // namespace pelorin
