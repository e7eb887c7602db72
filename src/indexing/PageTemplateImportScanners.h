#pragma once
// Import scanners of the page-template languages: Markdown transclusions,
// Slim and Pug includes, and the Kit statements inside HTML comments. Every
// record is an import statement; unresolved statements give nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "indexing/LPImport.h"

namespace pelorin {

// `outputStyle` chooses the extension that replaces a "*" extension.
LPImportList importsInMarkdownFile(const std::string& filePath, std::int64_t outputStyle);

LPImportList importsInSlimFile(const std::string& filePath);

LPImportList importsInKitFile(const std::string& filePath, const std::string& projectRootFolderPath,
                              const std::vector<std::string>& frameworkFolderPaths);

// For Pug files whose extension is not "jade"; the framework folders are not used.
LPImportList importsInPugFile(const std::string& filePath, const std::string& projectRootFolderPath,
                              const std::vector<std::string>& frameworkFolderPaths);

// For Pug files with the extension "jade"; the framework folders are not used.
LPImportList importsInJadeFile(const std::string& filePath, const std::string& projectRootFolderPath,
                               const std::vector<std::string>& frameworkFolderPaths);

}  // namespace pelorin
