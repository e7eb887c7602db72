#pragma once
// Import scanners of the stylesheet languages: CSS, Sass (indented syntax),
// SCSS, Less and Stylus. Each reads one file, finds its statements, resolves
// every path to a file on disk and returns one import-statement record per
// resolved path; unresolved paths give nothing.
#include <cstddef>
#include <string>
#include <vector>

#include "indexing/LPImport.h"

namespace pelorin {

LPImportList importsInCSSFile(const std::string& filePath,
                              const std::vector<std::string>& frameworkFolderPaths,
                              LPProjectUses* foundTools);
LPImportList importsInSassFile(const std::string& filePath,
                               const std::vector<std::string>& frameworkFolderPaths,
                               LPProjectUses* foundTools);
LPImportList importsInScssFile(const std::string& filePath,
                               const std::vector<std::string>& frameworkFolderPaths,
                               LPProjectUses* foundTools);
LPImportList importsInLessFile(const std::string& filePath,
                               const std::vector<std::string>& frameworkFolderPaths);
LPImportList importsInStylusFile(const std::string& filePath,
                                 const std::vector<std::string>& frameworkFolderPaths,
                                 LPProjectUses* foundTools);

// The files a Sass or SCSS import path with a "*" names (its first "*" at
// `starPosition`), in natural order; nothing when none match.
LPImportList sassImportsMatchingGlobStatement(const std::string& statementPath,
                                              std::size_t starPosition,
                                              const std::string& importingFilePath);

}  // namespace pelorin
