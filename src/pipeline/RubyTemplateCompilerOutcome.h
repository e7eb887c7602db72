#pragma once
// How a finished run of the Haml or Slim compiler reads: the compilers write
// the output file themselves and report problems on standard error.
#include <string>

#include "pipeline/EngineOutcome.h"
#include "pipeline/ToolRunner.h"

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
};

}  // namespace pelorin
