#pragma once
// One row of the packages outline: a group heading, a placeholder line, or a
// package (installed, favourite or search result). Installed rows form trees
// (a package with the packages it depends on). Rows are shared objects and
// compare by identity; a parent holds its children, while `parent` and
// `shadowedInstalledWrapper` are weak. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packages/PackageRecords.h"
#include "platform/Value.h"
#include "shared/FileSize.h"

namespace pelorin {

struct PackageRegistryInfo;

enum class PackageTableRowType { installed = 1, favorite = 2, searchResult = 3, group = 4, placeholder = 5 };

enum class PackageSortMethod { name, description, version, fileCount, fileSize, lastUpdated };
// "name", "description", "version", "fileCount", "fileSize", "lastUpdated":
// the sort keys, which are also the outline's column identifiers.
std::optional<PackageSortMethod> packageSortMethodFromKey(const std::string& key);

class PackageTableRowData;
using PackageRow = std::shared_ptr<PackageTableRowData>;

class PackageTableRowData : public std::enable_shared_from_this<PackageTableRowData> {
    struct Private {};

  public:
    static PackageRow group(std::string title);
    static PackageRow placeholder(std::string title);
    static PackageRow package(PackageTableRowType type, std::string name,
                              std::optional<std::string> installedVersion);
    // An installed row with its dependencies as children, in their order.
    static PackageRow fromInstalled(const InstalledPackage& installed);

    PackageTableRowData(Private, PackageTableRowType type);

    PackageTableRowType rowType;
    std::optional<std::string> packageName;
    std::optional<std::string> installedVersion;
    std::optional<std::uint64_t> installedFilesCount;
    std::optional<FileSize> installedAllocatedSize;
    std::optional<FileSize> installedRawSize;
    std::optional<std::string> installedRelativePath;
    std::optional<std::int64_t> installedDirectDependenciesCount;
    std::optional<std::int64_t> installedTotalDependenciesCount;
    std::optional<PackageUpdateInfo> availableUpdate;
    // What the installed package's own package.json says.
    std::optional<std::string> installedDescription;
    std::optional<std::string> installedLicense;
    std::optional<std::string> installedAuthor;
    bool isGroup = false;
    std::string groupTitle = "Unknown Group";
    bool isPlaceholder = false;
    std::string placeholderTitle = "No Results";
    std::weak_ptr<PackageTableRowData> shadowedInstalledWrapper;
    bool isExpanded = false;

    const std::vector<PackageRow>& children() const { return children_; }
    // Detaches the previous children and adopts the new ones.
    void setChildren(std::vector<PackageRow> children);
    PackageRow parent() const { return parent_.lock(); }

    bool isPackage() const { return !isGroup && !isPlaceholder; }
    // The shared registry cache's record of the package, if any.
    const PackageRegistryInfo* registryInfo() const;
    // The release date of the installed version, from the registry record.
    std::optional<Date> installedVersionReleaseDate() const;
    // This row's subtree's rows with an update, in pre-order.
    std::vector<PackageRow> coalescedOutdatedPackageTableRowDatas();
    // Gives each installed row of the subtree the update reported for its
    // name, version and folder.
    void recursivelyPopulateWrappersWithAvailableUpdates(const std::vector<PackageUpdateInfo>& updates);
    void recursivelySort(PackageSortMethod method, bool ascending);

  private:
    std::vector<PackageRow> children_;
    std::weak_ptr<PackageTableRowData> parent_;
};

}  // namespace pelorin
