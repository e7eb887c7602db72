#pragma once
// Walks of the import graph: upwards along the imported-by relation to find
// the files to rebuild when a file changes, downwards along the imports
// relation to put a script's prepended and appended files into the order in
// which they are joined. Both walks detect import loops. Also the enabled
// framework folders of a project and the files that configuration files
// such as "tailwind.config.js" affect without being imported. Main thread;
// reads the model only.
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

class LPFile;
class ModelController;
class LPProject;

// One element of a concatenation chain.
struct ConcatenationLink {
    LPFile* file = nullptr;
    bool shouldPresentSyntaxErrors = true;

    friend bool operator==(const ConcatenationLink&, const ConcatenationLink&) = default;
};

// The concatenation order could not be formed; what() says why, for people.
class ImportWalkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImportGraphWalks {
public:
    ImportGraphWalks() = delete;

    struct Importers {
        // Every file that imports the file, directly or through others, that
        // is built (not ignored, not in a framework); in the order found.
        std::vector<LPFile*> files;
        // One "Infinite import loop:" description per loop met.
        std::vector<std::string> loops;
    };

    static Importers filesThatImport(LPFile* file);

    // Files that a configuration file nothing imports affects:
    // "tailwind.config.js" the active CSS files importing Tailwind,
    // "postcss.config.js" and "postcss.config.mjs" every active stylesheet.
    static std::vector<LPFile*> filesAffectedByUnlinkedFile(LPFile* file, ModelController& modelController);

    // The start file's prepends in statement order, the file, its appends,
    // expanded recursively. Throws ImportWalkError on a missing linked file
    // or a loop.
    static std::vector<ConcatenationLink> orderedFilesForConcatenation(LPFile* start);

    // The first file that the file itself is, or imports directly or
    // through others, that is there but is not a regular file (a named
    // pipe, a device, a socket, a folder): a tool reading it would wait
    // for ever or fail. Nothing when every one is a regular file or absent.
    static std::optional<std::string> nonRegularFileInImports(LPFile* file);

    // The file and every file it imports, directly or through others, each
    // once, in the order of a depth-first walk.
    static std::vector<const LPFile*> fileAndWhatItImports(const LPFile* file);

    // Root folders of the enabled frameworks of the project.
    static std::vector<std::string> activeFrameworkPaths(LPProject* project);
    // The folders whose files a file of the project may take in: its
    // enabled frameworks' and its own.
    static std::vector<std::string> readableFolders(LPProject* project);
};

}  // namespace pelorin
