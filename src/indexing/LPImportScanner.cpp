/*
 * Joins a relative path to a base folder component by component, working on text alone.
 */
#include "indexing/LPImportScanner.h"

#include "indexing/ImportPathHelpers.h"

namespace pelorin {

std::string LPImportScanner::fullPathByAppendingRelativePath(
    const std::optional<std::string>& relativePath, std::string_view baseFolderPath,
    std::string_view minimumBasePath) {
    std::string result(baseFolderPath);
    if (!relativePath) return result;
    for (const std::string& component : pathtext::components(*relativePath)) {
        if (component == "/" || component == ".") continue;
        if (component == "..") {
            // At the floor a ".." is dropped: with base and floor both "/p", "../a" gives "/p/a".
            if (result != minimumBasePath) result = pathtext::deletingLastComponent(result);
            continue;
        }
        result = pathtext::appendingComponent(result, component);
    }
    return result;
}

}  // namespace pelorin
