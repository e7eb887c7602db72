#pragma once
// The parts of taking one new file or folder into a project without walking
// the project: where in the model it goes, and which of the project's files
// may name it in an import statement (and so are to be scanned again).
//
// Runs on the thread of the context that holds the project, except
// fileMentionsAny, which reads only the disk.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {

class LPFolder;
class LPProject;

namespace ItemInsertion {

// Where the item at `path` goes: the nearest folder above it that the
// project holds, and the path just below that folder on the way to `path`
// (the item to take in with everything below it). No folder when the path
// is not inside the project's folder, or lies below one of its files.
struct Place {
    LPFolder* parent = nullptr;
    std::string top;
};
Place placeFor(LPProject* project, const std::string& path);

// Words of which every import statement that can name the item at `path`
// (or, for a folder, anything below it) contains one: the name a statement
// gives it, and its folder's name for statements that name the folder.
std::vector<std::string> namesStatementsUse(const std::string& path, bool isFolder);

// The project's files that have imports to link (as a refresh links them)
// and whose statements can name a file of one of the types in `targets` (a
// mask of file types; stylesheets name only stylesheets), other than those at
// `excluded` paths: object ID and input path.
std::vector<std::pair<std::int64_t, std::string>> filesWithImports(LPProject* project, LPFileType targets,
                                                                   const std::vector<std::string>& excluded);

// Whether the file's bytes contain one of the words.
bool fileMentionsAny(const std::string& path, const std::vector<std::string>& words);

}  // namespace ItemInsertion

}  // namespace pelorin
