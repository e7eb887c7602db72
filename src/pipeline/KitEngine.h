#pragma once
// The Kit step: the application's own page language, compiled in-process.
// A Kit file is text in which some HTML comments are statements (see
// KitScanner): "@import"/"@include" insert other files (Kit files expanded
// recursively, others as text), "@import-base64"/"@include-base64" insert a
// file's bytes as base64 text, "@compile" has another project file built by
// the pipeline and inserts its output, and every other keyword declares or
// inserts a variable. The first failing statement stops the whole
// compilation and nothing is written; an existing output stays as it was.
//
// The expansion runs on a thread of its own (an "@compile" statement waits
// there for the main thread to build the named file); the output is written
// atomically.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/LPCompilerResultType.h"
#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/KitEnvironment.h"
#include "pipeline/KitVariableStore.h"
#include "platform/Task.h"

namespace pelorin {

class LPFileKIT;
struct ResolvedStep;
class StepContext;

// The result of expanding one file.
struct KitCompileResult {
    LPCompilerResultType resultType = LPCompilerResultType::success;
    std::vector<std::string> messages;       // in the order they arose
    std::optional<std::string> compiledCode;  // absent unless the expansion finished

    // Raises the result type; never lowers it.
    void escalate(LPCompilerResultType type) {
        if (toInt(type) > toInt(resultType)) resultType = type;
    }
    void fail(std::string message) {
        escalate(LPCompilerResultType::error);
        messages.push_back(std::move(message));
    }
};

class KitEngine {
public:
    KitEngine() = delete;

    // Larger files are not read.
    static constexpr std::uint64_t maxInputSize = 256ull * 1024 * 1024;

    static constexpr const char* missingPathsMessage =
        "Compiling failed because this file's input path, output path or project path was missing.";
    // Files nested deeper than this, counting the page itself, are not
    // expanded: the expansion fails and names the chain of imports.
    static constexpr std::size_t maxImportDepth = 100;
    // A page is not expanded past this many imported files in all (each
    // import of a file counting again), nor past this size: imports that
    // fan out would otherwise take hours, or all the memory there is.
    static constexpr std::size_t maxFilesExpanded = 100000;
    static constexpr std::size_t maxOutputSize = std::size_t{64} * 1024 * 1024;

    static constexpr const char* importLoopMessage =
        "Compiling failed because an infinite import loop was detected. (e.g. File A imports File B, which "
        "imports File A.) You must fix this before the file can be compiled.";

    // Called on the main thread with the output path just before an
    // existing output is replaced.
    using WillReplaceFile = std::function<void(const std::string& outputPath)>;

    // "@import", "@include", "@import-base64", "@include-base64", "@compile".
    static bool isImportKeyword(std::string_view keyword);

    // The plan for one Kit file: a failure when its input path, output path
    // or project root path is missing; otherwise the in-process job that
    // compiles the file's input to `outputPath`, searching the project's
    // enabled frameworks and asking `compileStatement` for "@compile".
    static EngineStepPlan makePlan(const LPFileKIT& file, const std::string& outputPath,
                                   KitEnvironment::CompileStatement compileStatement,
                                   WillReplaceFile willReplaceFile);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);

    // A compileStatement for the compilation's own thread that starts
    // `compile` on the main thread and waits for its answer.
    static KitEnvironment::CompileStatement waitingOnMainThread(
        std::function<Task<KitCompileStatementOutcome>(std::string path)> compile);
    // A task that answers producedNothing at once.
    static Task<KitCompileStatementOutcome> nothingToCompile();

    // Expands the file on a thread of its own, then writes the output.
    // Start it on the main thread; it resumes there. Never throws.
    static Task<EngineOutcome> compile(std::string inputPath, std::string outputPath, KitEnvironment environment,
                                       WillReplaceFile willReplaceFile);

    // Expands one file with a new variable store.
    static KitCompileResult expand(const std::string& path, const KitEnvironment& environment);
    static KitCompileResult expand(const std::string& path, KitVariableStore& variables,
                                   const KitEnvironment& environment);

    // The file an import path names, relative to the importing file (or to
    // the project root when it begins with "/"), with the "kit" extension
    // and a leading underscore tried, then in every framework; nothing when
    // none exists.
    static std::optional<std::string> resolveImportPath(const std::string& importPath,
                                                        const std::string& importingFilePath,
                                                        const KitEnvironment& environment);

    // Standard base64 with "=" fill, in lines of 72 characters, each ended
    // by an LF; empty for empty data.
    static std::string base64Encoded(std::string_view bytes);

    // Writes the code: creates the output's folder, then replaces the file
    // atomically. The outcome carries the expansion's type and messages, or
    // the one message saying what failed.
    static EngineOutcome writeOutput(const std::string& outputPath, const KitCompileResult& result);
};

}  // namespace pelorin
