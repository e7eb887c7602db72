#pragma once
// Creator links: for each file of a project, the project file whose
// processing writes it (a compiled stylesheet points to its Sass source, a
// source map and a script to their TypeScript source, a WebP copy to its
// PNG). Rebuilt for a whole project after each indexing run.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin {

class LPFile;
class LPFolder;
class LPProject;

namespace FilesystemIndexer {

// Produced path (exact) to the file that produces it.
using CreatorIndex = std::unordered_map<std::string, LPFile*>;

bool linkCreators(LPFolder* folder, const std::function<bool()>& isCancelled);
void buildCreatorIndex(LPFolder* folder, CreatorIndex& index);
bool establishCreatorLinks(LPFolder* folder, const CreatorIndex& index, const std::function<bool()>& isCancelled);
// The creator links of files just taken into the project, as linkCreators
// over the whole project makes them: the file that produces each of them,
// and the files each of them produces.
void linkCreatorsOfNewFiles(LPProject* project, const std::vector<LPFile*>& files);
// The paths processing the file writes: its output, the output's source map
// and, for TypeScript, its declaration file, or, for JPEG, PNG and GIF, its
// WebP copy.
std::vector<std::string> producedPaths(LPFile* file, LPFileType fileType);

}  // namespace FilesystemIndexer

}  // namespace pelorin
