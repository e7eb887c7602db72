/*
 * Flattens the tree of installed packages into a list of names and words an available update for
 * display.
 */
#include "packages/PackageRecords.h"

namespace pelorin {

namespace {

// Adds the parent before its children; a package that occurs twice in the tree is listed twice.
void collectNames(const InstalledPackage& package, std::vector<std::string>& names) {
    names.push_back(package.name);
    for (const InstalledPackage& child : package.children) collectNames(child, names);
}

}  // namespace

std::vector<std::string> InstalledPackage::namesInSubtree() const {
    std::vector<std::string> names;
    collectNames(*this, names);
    return names;
}

std::string PackageUpdateInfo::description() const {
    if (updateType == PackageUpdateType::breaking)
        return "Potentially Breaking Update Available: " + latestVersion +
               "  \xE2\x80\x94  Current SemVer Limit: " + wantedVersion;
    return "Update Available: " + latestVersion;
}

}  // namespace pelorin
