#pragma once
// What the Less and Stylus steps share: the mapping of a finished compiler
// run to an outcome, and the run itself, which has the compiler write to a
// staged name beside the output (see StagedOutput) and moves the result into
// place only when the compile succeeded and the compiler wrote something.
#include <optional>
#include <string>

#include "pipeline/CompilerMessages.h"
#include "pipeline/EngineOutcome.h"
#include "pipeline/StagedOutput.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class StylesheetCompilerOutcome {
  public:
    StylesheetCompilerOutcome() = delete;

    // From the exit status and the trimmed standard error (standard output
    // is not looked at): a failure with the text or an unknown error, a
    // success, or a success with warnings. `failureNoun` begins the failure
    // messages ("Compiling failed with this error: ..."). Given the tool,
    // a failure's error leads and the warnings printed before it follow in
    // a message of their own, and its report names the error's file, line
    // and column (names relative to `workingFolder`).
    static EngineOutcome make(const ToolRunner::Result& result, const std::string& failureNoun,
                              std::optional<CompilerMessages::Tool> tool = std::nullopt,
                              const std::string& workingFolder = {});

    struct Compiler {
        // "the Less compiler": the message when it exits successfully without
        // writing the output names it.
        std::string description;
        // "The Less compiler failed to launch. ": what a launch failure's
        // description follows.
        std::string launchFailurePrefix;
        // Edits the compiler's source map before it is moved into place.
        StagedOutput::MapEditor editMap;
        // How the staged name ends (see StagedOutput).
        std::string stagedEnding = ".pelorin-tmp";
        // How its messages read.
        std::optional<CompilerMessages::Tool> tool;
    };

    // Runs the request whose last argument is the output path, with that
    // argument replaced by the staged name; never throws.
    static Task<EngineOutcome> run(ToolRunner::Request request, Compiler compiler);

    // The message of a compiler that exited successfully without writing
    // its output.
    static std::string wroteNothingMessage(const std::string& compilerDescription);
};

}  // namespace pelorin
