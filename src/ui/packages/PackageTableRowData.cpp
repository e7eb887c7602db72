/*
 * Builds the rows of the packages outline, looks up their registry data and sorts them. The
 * factories create rows under shared ownership, and setChildren() keeps child lists and parent
 * links in step. The version, file count and size keys prefer installed data and fall back on the
 * registry record, so installed packages and search results can be ordered by one comparison.
 * Updates are attached by recursivelyPopulateWrappersWithAvailableUpdates(), which has to run
 * before outdated rows are collected or a description sort can put them first.
 */
#include "ui/packages/PackageTableRowData.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "packages/PackageRegistry.h"

namespace pelorin {

namespace {

constexpr std::pair<PackageSortMethod, const char*> kSortKeys[] = {
    {PackageSortMethod::name, "name"},         {PackageSortMethod::description, "description"},
    {PackageSortMethod::version, "version"},   {PackageSortMethod::fileCount, "fileCount"},
    {PackageSortMethod::fileSize, "fileSize"}, {PackageSortMethod::lastUpdated, "lastUpdated"},
};

std::string nameKey(const PackageTableRowData& row) { return row.packageName.value_or(""); }

std::string descriptionKey(const PackageTableRowData& row) {
    const PackageRegistryInfo* info = row.registryInfo();
    return info && info->packageDescription ? *info->packageDescription : std::string();
}

// An installed version wins over the registry's latest; with neither, the empty string sorts first
// in ascending order.
std::string versionKey(const PackageTableRowData& row) {
    if (row.installedVersion) return *row.installedVersion;
    const PackageRegistryInfo* info = row.registryInfo();
    return info ? info->latestVersionTag : std::string();
}

// A count that neither source knows becomes 0, so such rows sit with the smallest.
std::uint64_t fileCountKey(const PackageTableRowData& row) {
    if (row.installedFilesCount) return *row.installedFilesCount;
    const PackageRegistryInfo* info = row.registryInfo();
    return info && info->latestVersionFileCount ? *info->latestVersionFileCount : 0;
}

// For installed rows this is the allocated size, not the raw size.
std::uint64_t fileSizeKey(const PackageTableRowData& row) {
    if (row.installedAllocatedSize) return row.installedAllocatedSize->rawValue;
    const PackageRegistryInfo* info = row.registryInfo();
    return info && info->latestVersionSize ? info->latestVersionSize->rawValue : 0;
}

// 1 January 1970 in seconds since 1 January 2001.
constexpr double kUnixEpoch = -978307200.0;

// An unknown date counts as 1970, which places the row among the oldest.
double lastUpdatedKey(const PackageTableRowData& row) {
    const PackageRegistryInfo* info = row.registryInfo();
    return info && info->latestVersionDate ? info->latestVersionDate->secondsSinceReferenceDate : kUnixEpoch;
}

template <class Key>
bool ordered(const Key& a, const Key& b, bool ascending) {
    // Descending swaps the operands and doesn't negate the test. Equal keys thus give false both
    // ways, which std::stable_sort requires of its comparison.
    return ascending ? a < b : b < a;
}

}  // namespace

std::optional<PackageSortMethod> packageSortMethodFromKey(const std::string& key) {
    for (const auto& [m, k] : kSortKeys)
        if (key == k) return m;
    return std::nullopt;
}

// Public because std::make_shared has to reach it; the Private tag steers callers to the
// factories, so that rows start out owned by a shared_ptr.
PackageTableRowData::PackageTableRowData(Private, PackageTableRowType type) : rowType(type) {}

PackageRow PackageTableRowData::group(std::string title) {
    auto row = std::make_shared<PackageTableRowData>(Private{}, PackageTableRowType::group);
    row->isGroup = true;
    row->isExpanded = true;
    row->groupTitle = std::move(title);
    row->children_.reserve(1000);
    return row;
}

PackageRow PackageTableRowData::placeholder(std::string title) {
    auto row = std::make_shared<PackageTableRowData>(Private{}, PackageTableRowType::placeholder);
    row->isPlaceholder = true;
    row->placeholderTitle = std::move(title);
    return row;
}

PackageRow PackageTableRowData::package(PackageTableRowType type, std::string name,
                                        std::optional<std::string> installedVersion) {
    auto row = std::make_shared<PackageTableRowData>(Private{}, type);
    row->packageName = std::move(name);
    row->installedVersion = std::move(installedVersion);
    return row;
}

PackageRow PackageTableRowData::fromInstalled(const InstalledPackage& installed) {
    PackageRow row = package(PackageTableRowType::installed, installed.name, installed.version);
    row->installedRelativePath = installed.relativePath;
    row->installedAllocatedSize = installed.allocatedSize;
    row->installedRawSize = installed.rawSize;
    row->installedFilesCount = installed.fileCount;
    row->installedDirectDependenciesCount = installed.directDependencyCount;
    row->installedTotalDependenciesCount = installed.totalDependencyCount;
    row->installedDescription = installed.description;
    row->installedLicense = installed.license;
    row->installedAuthor = installed.author;
    std::vector<PackageRow> children;
    children.reserve(installed.children.size());
    for (const InstalledPackage& child : installed.children) children.push_back(fromInstalled(child));
    // Goes through setChildren() so that each child also gets its parent link; the row is already
    // owned by a shared_ptr here, which that link needs.
    row->setChildren(std::move(children));
    return row;
}

void PackageTableRowData::setChildren(std::vector<PackageRow> children) {
    // Old links are cleared before new ones are set, because a row can be in both lists:
    // recursivelySort() passes the same rows back in a new order, and clearing last would leave
    // them without a parent.
    for (const PackageRow& old : children_) old->parent_.reset();
    children_ = std::move(children);
    for (const PackageRow& child : children_) child->parent_ = weak_from_this();
}

const PackageRegistryInfo* PackageTableRowData::registryInfo() const {
    if (!packageName) return nullptr;
    return PackageRegistry::shared().info(*packageName);
}

// Needs an installed version, a registry record and an available version with exactly that tag; if
// one is lacking, the result is nullopt.
std::optional<Date> PackageTableRowData::installedVersionReleaseDate() const {
    if (!installedVersion) return std::nullopt;
    const PackageRegistryInfo* info = registryInfo();
    if (!info) return std::nullopt;
    for (const PackageVersion& v : info->availableVersions)
        if (v.tag == *installedVersion) return v.releaseDate;
    return std::nullopt;
}

std::vector<PackageRow> PackageTableRowData::coalescedOutdatedPackageTableRowDatas() {
    std::vector<PackageRow> out;
    std::function<void(const PackageRow&)> walk = [&](const PackageRow& row) {
        if (row->availableUpdate) out.push_back(row);
        for (const PackageRow& child : row->children_) walk(child);
    };
    // Starts with this row itself, so it is in the result when it has an update.
    // shared_from_this() requires that a shared_ptr owns the row.
    walk(shared_from_this());
    return out;
}

void PackageTableRowData::recursivelyPopulateWrappersWithAvailableUpdates(
    const std::vector<PackageUpdateInfo>& updates) {
    // Raw pointers are enough, as the tree isn't changed while the map exists.
    std::unordered_map<std::string, PackageTableRowData*> byKey;
    byKey.reserve(500);
    std::function<void(PackageTableRowData&)> walk = [&](PackageTableRowData& row) {
        // Rows lacking one of the three parts are left out. The path tells apart copies of one
        // version in different folders: "a", "1.0.0" and "node_modules/a" give the key
        // "a1.0.0node_modules/a". The lookup below must join the parts in the same order.
        if (row.packageName && row.installedVersion && row.installedRelativePath)
            byKey[*row.packageName + *row.installedVersion + *row.installedRelativePath] = &row;
        for (const PackageRow& child : row.children_) walk(*child);
    };
    walk(*this);
    for (const PackageUpdateInfo& update : updates) {
        auto it = byKey.find(update.name + update.currentVersion + update.relativePath);
        // A row without a matching update keeps the availableUpdate it had.
        if (it != byKey.end()) it->second->availableUpdate = update;
    }
}

// Orders siblings only, one level after another, so rows stay under their parent.
void PackageTableRowData::recursivelySort(PackageSortMethod method, bool ascending) {
    std::vector<PackageRow> sorted = children_;
    auto before = [method, ascending](const PackageRow& a, const PackageRow& b) {
        switch (method) {
            case PackageSortMethod::name:
                return ordered(nameKey(*a), nameKey(*b), ascending);
            case PackageSortMethod::description: {
                const bool ua = a->availableUpdate.has_value();
                const bool ub = b->availableUpdate.has_value();
                // Rows with an update come first in both directions. Two such rows compare as
                // equal, whatever their descriptions, and keep their present order.
                if (ua || ub) return ua && !ub;
                return ordered(descriptionKey(*a), descriptionKey(*b), ascending);
            }
            case PackageSortMethod::version:
                return ordered(versionKey(*a), versionKey(*b), ascending);
            case PackageSortMethod::fileCount:
                return ordered(fileCountKey(*a), fileCountKey(*b), ascending);
            case PackageSortMethod::fileSize:
                return ordered(fileSizeKey(*a), fileSizeKey(*b), ascending);
            case PackageSortMethod::lastUpdated:
                return ordered(lastUpdatedKey(*a), lastUpdatedKey(*b), ascending);
        }
        return false;
    };
    // Stable, so sorting by one column and then by another keeps the earlier order among rows with
    // equal keys.
    std::stable_sort(sorted.begin(), sorted.end(), before);
    setChildren(std::move(sorted));
    for (const PackageRow& child : children_) child->recursivelySort(method, ascending);
}

}  // namespace pelorin
