#include "pipeline/RubyTemplateCompilerOutcome.h"

#include <filesystem>

namespace pelorin {

EngineOutcome RubyTemplateCompilerOutcome::make(const ToolRunner::Result& result) {
    const auto error = result.trimmedStandardError();
    if (result.terminationStatus != 0) {
        if (error) return EngineOutcome::failure("Compiling failed with this error:\n\n" + *error);
        return EngineOutcome::failure("Compiling failed because an unknown error occurred.");
    }
    if (error)
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {"Compiled successfully, but with warnings:\n\n" + *error});
    return EngineOutcome::withResult(LPCompilerResultType::success, {"Compiled successfully."});
}

std::string RubyTemplateCompilerOutcome::outputFolderToCreate(const std::string& outputPath) {
    const std::filesystem::path path(outputPath);
    if (path.has_extension()) return path.parent_path().string();
    return outputPath;
}

}  // namespace pelorin
