#pragma once
// Import scanners of the stylesheet languages: CSS, Sass (indented syntax),
// SCSS, Less and Stylus. Each reads one file, finds its statements, resolves
// every path to a file on disk and returns one import-statement record per
// resolved path; unresolved paths give nothing.
#include <cstddef>
#include <string>
#include <utility>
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

// What of a Less or Stylus stylesheet's text may load code or other files,
// read with the scanners' own grammar (comments, quoted texts, statements),
// without looking anything up: Less's "@import" and "@plugin" statements
// and its variables, Stylus's "@import", "@require" and "use()".
struct StylesheetCodeStatement {
    enum class Kind { import, plugin, use };
    Kind kind = Kind::import;
    // The paths as written, in order (a plug-in's one name).
    std::vector<std::string> paths;
    // A Less import's options ("reference", "inline", "css", ...).
    std::vector<std::string> options;
    // Names what anything but plain quoted texts give (a variable, texts
    // joined, "url()", the function under another name): known only once
    // the compiler runs. A Less path that takes in a variable ("@{name}")
    // is a plain text; whoever reads it follows the variable.
    bool byExpression = false;
    // What follows the keyword, as written (blanks and a closing ";" cut
    // off), for messages.
    std::string written;
};
struct StylesheetCode {
    std::vector<StylesheetCodeStatement> statements;
    // Less's variables as set ("@name: value;"), in order, each value as
    // written (a quoted text's inside).
    std::vector<std::pair<std::string, std::string>> variables;
    // Less inline JavaScript: text between backquotes outside comments and
    // quoted texts.
    bool inlineScript = false;
};
StylesheetCode codeInLessText(const std::string& text);
StylesheetCode codeInStylusText(const std::string& text);

// The files a Sass or SCSS import path with a "*" names (its first "*" at
// `starPosition`), in natural order; nothing when none match.
LPImportList sassImportsMatchingGlobStatement(const std::string& statementPath,
                                              std::size_t starPosition,
                                              const std::string& importingFilePath);

}  // namespace pelorin
