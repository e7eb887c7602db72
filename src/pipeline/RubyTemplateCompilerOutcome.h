#pragma once
// Runs the Haml or Slim compiler and says how the run went: the compilers
// write the output file themselves and report problems on standard error.
#include <map>
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class RubyTemplateCompilerOutcome {
  public:
    RubyTemplateCompilerOutcome() = delete;

    // A non-zero exit is a failure with the error text, a zero exit with text
    // on standard error a success with warnings; standard output is not read.
    static EngineOutcome make(const ToolRunner::Result& result);

    // The folder a compiler's output needs: the output path's folder when
    // the path has a file-name extension, else the output path itself.
    static std::string outputFolderToCreate(const std::string& outputPath);

    // The compiler's run: `arguments`, then the input and the output path,
    // in `environment`, with the output's folder made first.
    static ToolRunner::Request request(const std::string& compiler, std::vector<std::string> arguments,
                                       const std::string& input, const std::string& output,
                                       std::map<std::string, std::string> environment);

    // The outcome of a run that did not start: the output folder's name when
    // it could not be created, else notLaunched followed by the error text.
    static EngineOutcome launchFailure(const std::exception& error, const std::string& outputFolder,
                                       const std::string& notLaunched);

    // Runs the request and says how it went; never throws.
    static Task<EngineOutcome> compile(ToolRunner::Request request, std::string notLaunched);
};

}  // namespace pelorin
