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
// Where Stylus looks an import up besides the importing file's folder, as
// it compiles the files that import it: the folders of those files, nearest
// first, and of the files at the top, the ones the step compiles (whose
// enclosing "node_modules" folders the step gives it as include paths). An
// empty `entries` stands for the importing file's own folder.
struct StylusLookupFolders {
    std::vector<std::string> importers;
    std::vector<std::string> entries;
};

// Looks each import up as Stylus does: the name with ".styl" appended
// unless it ends in ".styl" or ".css", as a pattern (globs match in the
// first folder that has a match, sorted), in the importing file's folder,
// the importers' and the entries' folders, then the include paths, last
// given first; then the folder's "index.styl", its "<name>.styl", and a
// package of that name in a "node_modules" folder of those.
LPImportList importsInStylusFile(const std::string& filePath,
                                 const std::vector<std::string>& frameworkFolderPaths,
                                 LPProjectUses* foundTools, const StylusLookupFolders& folders = {});

// The files a Sass or SCSS import path with a "*" names (its first "*" at
// `starPosition`), in natural order; nothing when none match.
LPImportList sassImportsMatchingGlobStatement(const std::string& statementPath,
                                              std::size_t starPosition,
                                              const std::string& importingFilePath);

}  // namespace pelorin
