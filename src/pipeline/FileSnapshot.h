#pragma once
// Value copies of a file and its per-file switches, taken on the main thread
// when the file starts, so that planning and the steps never read the model
// for their decisions.
#include <cstdint>
#include <optional>
#include <string>

#include "model/EntityEnums.h"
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
    JSTranspilerStyle jsTranspiler = JSTranspilerStyle::none;
    BundleFormat jsBundleFormat = BundleFormat::none;  // none: no bundling
    bool hasES6Imports = false;
    bool hasLegacyImports = false;  // prepend or append statements
    CoffeeTranspilerStyle coffeeTranspiler = CoffeeTranspilerStyle::none;

    friend bool operator==(const FileProcessingSettings&, const FileProcessingSettings&) = default;
};

struct FileSnapshot {
    std::string inputPath;
    std::optional<std::string> outputPath;
    LPFileType fileType = LPFileTypeNone;
    OutputAction outputAction = OutputAction::process;
    FileProcessingSettings settings;

    friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};

}  // namespace pelorin
