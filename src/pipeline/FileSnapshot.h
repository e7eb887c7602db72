#pragma once
// Value copies of a file and its per-file switches, taken on the main thread
// when the file starts, so that planning and the steps never read the model
// for their decisions.
#include <cstdint>
#include <optional>
#include <string>

#include "shared/LPConstants.h"
#include "shared/SharedConstants.h"

namespace pelorin {

// The switches that choose a file's chain. Every field has a value for every
// file; a field that does not apply to the file's kind keeps its default.
struct FileProcessingSettings {
    bool shouldRunCacheBuster = false;
    bool exportsWebP = false;
    EnvironmentalBool htmlMinifierStyle = EnvironmentalBool::never;
    EnvironmentalBool minifierStyle = EnvironmentalBool::never;
    int jsSyntaxChecker = 0;   // 0: no checker
    int jsTranspiler = 0;      // 1: Babel
    int jsBundleFormat = 0;    // 0: no bundling
    bool hasES6Imports = false;
    bool hasLegacyImports = false;  // prepend or append statements
    int coffeeTranspiler = 0;  // 1: Babel

    friend bool operator==(const FileProcessingSettings&, const FileProcessingSettings&) = default;
};

struct FileSnapshot {
    std::string inputPath;
    std::optional<std::string> outputPath;
    LPFileType fileType = 0;
    std::int64_t outputAction = 0;  // 0 process, 1 ignore, 2 copy
    FileProcessingSettings settings;

    friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};

}  // namespace pelorin
