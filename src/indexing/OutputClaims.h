#pragma once
// What the files of a project write, beyond their outputs: a file's source
// map and its declaration file are written beside its output, and a whole
// build copies the folders that are not indexed into their outputs. Two
// sources that write one path replace each other's work at every build, so
// the agent's answers and the build's log name them. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class LPFile;
class LPProject;

class OutputClaims {
public:
    // The paths a build of `file` may write: its output first, then its
    // source map unless it never makes one, then its declaration file when
    // it makes one. None for a file that writes nothing of its own (set
    // aside, a shadow of a file outside the project, or rewritten in place).
    static std::vector<std::string> writtenPaths(const LPFile& file);

    // A folder that a whole build copies whole, at its input and output.
    struct CopiedFolder {
        std::string input;
        std::string output;
    };
    static std::vector<CopiedFolder> copiedFolders(LPProject& project);
    // The project path of the file that a copy of one of `folders` writes at
    // `path` (as "/node_modules/x/package.json"), when one lies there.
    static std::optional<std::string> copiedSourceAt(const std::vector<CopiedFolder>& folders,
                                                     const std::string& path, const std::string& projectRoot);

    // Each path `file` writes that something else of its project writes too,
    // with what writes it (other files by their project paths, the copies of
    // folders by the copied file's), sorted. A map that clashes with the
    // same files as its output is left out: the output's clash says it.
    static std::map<std::string, std::vector<std::string>> clashesOf(LPFile& file);
};

}  // namespace pelorin
