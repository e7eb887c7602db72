#pragma once
// What the application knows of packages of the npm registry: one published
// version (PackageVersion), one package with its versions
// (PackageRegistryInfo), and the one application-wide cache of packages by
// name (PackageRegistry). The registry client makes the records; its callers
// merge them into the cache on the main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Value.h"
#include "shared/FileSize.h"

namespace pelorin {

struct PackageVersion {
    std::string tag;
    std::optional<Date> releaseDate;
    std::optional<std::uint64_t> fileCount;
    std::optional<std::uint64_t> unpackedSize;
    bool isLatest = false;
    // Absent when the version has no such list.
    std::optional<std::int64_t> numberOfDirectProductionDependencies;
    std::optional<std::int64_t> numberOfDirectDevelopmentDependencies;

    PackageVersion() = default;
    PackageVersion(std::string tag, std::optional<Date> releaseDate)
        : tag(std::move(tag)), releaseDate(releaseDate) {}

    // Equality looks at every field; the order (newer first, as the
    // versions are listed) at the tag alone: components split at ".",
    // numeric ones compared as numbers, others as text, a tag with fewer
    // components older, equal components decided by the whole tags as text
    // (so 1.00 > 1.0, 1.10 > 1.9, 1.0.0-beta.1 > 1.0.0).
    friend bool operator==(const PackageVersion&, const PackageVersion&) = default;
    friend bool operator>(const PackageVersion& a, const PackageVersion& b) {
        return compareTags(a.tag, b.tag) > 0;
    }

    // Negative, zero or positive as the left tag orders before, with or
    // after the right one.
    static int compareTags(const std::string& left, const std::string& right);
};

struct PackageRegistryInfo {
    static constexpr double stalenessInterval = 1800;  // seconds

    std::string name;
    std::string uiName;
    std::optional<std::string> author;
    std::optional<std::string> packageDescription;
    std::optional<std::string> license;
    // Only http and https addresses are kept.
    std::optional<std::string> homepageURL;
    // Newest first.
    std::vector<PackageVersion> availableVersions;
    std::string latestVersionTag = "latest";
    std::optional<Date> latestVersionDate;
    std::optional<std::uint64_t> latestVersionFileCount;
    std::optional<FileSize> latestVersionSize;
    // When the full registry document was read; absent for placeholders
    // and search hits.
    std::optional<Date> fetchedAt;

    PackageRegistryInfo() = default;
    explicit PackageRegistryInfo(std::string name) : name(name), uiName(std::move(name)) {}

    // No fetchedAt, or fetched more than 1800 seconds before `now`.
    bool isStale(Date now) const;
};

class PackageRegistry {
public:
    // The application's one cache (main thread only).
    static PackageRegistry& shared();

    PackageRegistry();

    const PackageRegistryInfo* info(const std::string& name) const;
    // The cached record; a placeholder with every default stored first when
    // there is none.
    PackageRegistryInfo& infoCreatingIfNeeded(const std::string& name);
    // The names, each once in order of first occurrence, whose record is
    // missing or stale.
    std::vector<std::string> namesNeedingFetch(const std::vector<std::string>& names) const;
    std::vector<std::string> namesNeedingFetch(const std::vector<std::string>& names, Date now) const;
    // Stores whole records under their names (a later one of the same name
    // wins).
    void merge(const PackageRegistryInfo& info);
    void merge(const std::vector<PackageRegistryInfo>& infos);

private:
    std::unordered_map<std::string, PackageRegistryInfo> infoByName_;
};

}  // namespace pelorin
