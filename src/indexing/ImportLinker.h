#pragma once
// Turns the import statements the scanners find into the ordered import
// links of the model (the dependency graph the build walks): decides which
// file each statement points to, makes a shadow file for a target outside
// the project, keeps each file's links in statement order around the
// hand-made links, removes links whose statements have gone, and gives files
// that other files import the output action 1 (ignore).
//
// Stateless; every operation works in the context that owns the objects it
// is given, on that context's thread, and never saves.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "indexing/LPImport.h"
#include "shared/LPConstants.h"

namespace pelorin {

class LPFile;
class LPFolder;
class LPImportLink;
class LPProject;

namespace ImportLinker {

struct GroupedLinks {
    std::vector<LPImportLink*> prepends;
    std::vector<LPImportLink*> appends;
    std::vector<LPImportLink*> others;
};

// Links every file of the project; ORs the tool bits the scanners report
// into the project's usesSpecialToolsMask. False when cancelled or without
// a root folder.
bool linkImports(LPProject* project, const std::function<bool()>& isCancelled);
// Relinks one file before it is built.
void linkImportsBeforeCompiling(LPFile* file);
// Links one file with a fresh set of visited paths.
void linkImports(LPFile* file, const std::vector<std::string>& frameworkFolders, LPProjectUses& found,
                 bool isRecursingTree);
// Deletes shadow files nothing imports any more; attaches the rest to the
// root folder.
void pruneShadowItems(LPProject* project);
LPFile* file(const std::string& inputFullPath, LPFolder* under);
std::vector<std::string> enabledFrameworkFolderPaths(LPProject* project);

// Links the user makes by hand (prepended and appended files), for the
// window and the agent alike. A file's imports keep all prepends, then all
// appends, then every other link, each group in its own order.
//
// A link of `type` from `base` to `linked` at `typeRelativeIndex` among the
// links of its type (clamped); a file the user gave no output action is
// then not built on its own.
bool createLink(LPFile* base, LPFile* linked, std::int64_t type, std::size_t typeRelativeIndex,
                bool followForSyntaxChecking);
// False (and a line in the log) when `base` does not import `linked`.
bool moveLink(LPFile* base, LPFile* linked, std::size_t typeRelativeIndex, std::int64_t newType);
// Removes the first link from `base` to `linked` (none: nothing to do);
// the last link to a file gone, the file gets back the output action its
// kind gives it, unless the user chose one.
bool destroyLink(LPFile* base, LPFile* linked);
GroupedLinks groupedLinks(LPFile* file, const LPImportLink* excluding);

// The kind of file whose statements a file's imports are read as: its own
// kind when that kind has imports, Less for a file of any other kind that a
// Less file imports ("theme.config", which lessc reads as Less), else 0 (its
// statements are not read).
LPFileType importLanguageOf(LPFile* file);

// The folders Stylus looks an import of the file up in after the file's own,
// as it compiles the files that import it: those of the Stylus files that
// import it, nearest first; `entries` gets those of the files at the top
// (imported by none), or the file's own when nothing imports it.
std::vector<std::string> stylusImporterFolders(LPFile* file, std::vector<std::string>* entries);

// The scanned imports of a file of the type; nothing when the type has no
// scanner. A scanner failure gives an empty list.
std::optional<std::vector<LPImport>> scanImports(LPFile* file, LPFileType fileType,
                                                 const std::vector<std::string>& frameworkFolders,
                                                 LPProjectUses& found);

}  // namespace ImportLinker

}  // namespace pelorin
