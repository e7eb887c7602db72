#pragma once
// What a Kit compilation needs from the build pipeline, handed unchanged to
// every nested expansion: the frameworks searched by imports, the project
// root that imports beginning with "/" start from, and a way to have another
// project file built for an "@compile" statement.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// The pipeline's answer for one "@compile" statement.
struct KitCompileStatementOutcome {
    enum class Kind {
        unavailable,      // the file cannot be processed at all; `text` says why
        failed,           // processed with an error; `text` is the pipeline's message text
        succeeded,        // processed; its output is at `outputPath` (or in `output`)
        producedNothing,  // processing ended without a result for the file
    };
    Kind kind = Kind::producedNothing;
    std::string text;
    std::string outputPath;
    // The output itself when it was captured before the pipeline removed it.
    std::optional<std::string> output;
    // The pipeline's message text when the processing had warnings.
    std::optional<std::string> warning;

    static KitCompileStatementOutcome unavailable(std::string why) { return {Kind::unavailable, std::move(why), {}, {}, {}}; }
    static KitCompileStatementOutcome failed(std::string messages) { return {Kind::failed, std::move(messages), {}, {}, {}}; }
    static KitCompileStatementOutcome producedNothing() { return {}; }
    static KitCompileStatementOutcome succeeded(std::string outputPath, std::optional<std::string> output,
                                                std::optional<std::string> warning) {
        return {Kind::succeeded, {}, std::move(outputPath), std::move(output), std::move(warning)};
    }
};

struct KitEnvironment {
    // Called from the compilation's own thread (never the main thread); it
    // may block until the pipeline has built the file.
    using CompileStatement = std::function<KitCompileStatementOutcome(const std::string& path)>;

    std::vector<std::string> frameworkPaths;
    std::string projectRootPath;
    CompileStatement compileStatement;
};

}  // namespace pelorin
