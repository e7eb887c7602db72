#pragma once
// Import scanners of the script languages. The comment statements
// "@pelorin-prepend" and "@pelorin-append" name files whose output goes
// before or after the file's own; the languages' import and export statements
// record dependencies. CoffeeScript and JavaScript also report prepend and
// append statements that did not resolve.
#include <cstdint>
#include <string>
#include <vector>

#include "indexing/LPImport.h"
#include "shared/LPConstants.h"

namespace pelorin {

// `fileType` is 0x20 for CoffeeScript, 0x40000 for literate CoffeeScript.
LPImportList importsInCoffeeScriptFile(const std::string& filePath,
                                       const std::vector<std::string>& frameworkFolderPaths,
                                       LPFileType fileType);

LPImportList importsInJavaScriptFile(const std::string& filePath,
                                     const std::string& projectRootFolderPath,
                                     const std::vector<std::string>& frameworkFolderPaths);

// `moduleResolution` 1 selects the classic lookup, any other value the
// package lookup (the linker passes 5 when a file has no setting).
LPImportList importsInTypeScriptFile(const std::string& filePath,
                                     const std::vector<std::string>& frameworkFolderPaths,
                                     std::int64_t moduleResolution);

}  // namespace pelorin
