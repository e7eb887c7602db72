#pragma once
// What the Dart Sass command line writes, made from a warm compiler's answer
// (SassCompilerHost): the Sass step's arguments read back into a compile
// request, and the CSS and source map files the command line writes for an
// output path, byte for byte (the sourceMappingURL comment, the map's
// sources relative to the output's folder, its "file", the final newline).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/SassEmbeddedWire.h"

namespace pelorin {

class SassCommandLineOutput {
  public:
    struct Invocation {
        SassEmbeddedWire::CompileRequest request;
        std::string outputPath;
    };
    // The compile request for `arguments` (the snapshot first, then options,
    // the input and the output path), or nothing when they hold anything the
    // warm compiler cannot do exactly as the command line does.
    static std::optional<Invocation> invocationFor(const std::vector<std::string>& arguments,
                                                   const std::string& snapshotPath);

    struct Files {
        std::string css;
        std::optional<std::string> sourceMap;
    };
    // The files written for `outputPath` from the compiler's CSS and source
    // map (empty: none was asked for); nothing when the map is not in the
    // form the compiler gives.
    static std::optional<Files> filesFor(const std::string& css, const std::string& sourceMap,
                                         const std::string& outputPath, bool compressed);

    // A path segment as the command line writes it in a URL.
    static std::string encodeSegment(std::string_view segment);
};

}  // namespace pelorin
