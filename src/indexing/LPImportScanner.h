#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class LPImportScanner {
public:
    // Joins `relativePath` to `baseFolderPath` component by component; ".."
    // never climbs above `minimumBasePath` (compared exactly, as paths are on
    // this file system). A base folder already outside the floor climbs
    // freely. Without a relative path the base folder is returned.
    static std::string fullPathByAppendingRelativePath(const std::optional<std::string>& relativePath,
                                                       std::string_view baseFolderPath,
                                                       std::string_view minimumBasePath);
};

}  // namespace pelorin
