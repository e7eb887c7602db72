/*
 * Turns a finished stylesheet compiler process into an EngineOutcome and drives the run around it.
 * The run points the compiler at a staged name, awaits the process, has the exit status and
 * standard error judged, and installs the staged output only when that judgement is not an error.
 * A failure's text first loses node's crash frame and, when the tool is known, is split into error
 * and warnings; for Less a note may follow about an import that exists but was kept from the
 * compiler. Launch, compile and install failures all come back as outcomes with a message.
 */
#include "pipeline/StylesheetCompilerOutcome.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "pipeline/ProjectToolRules.h"

namespace pelorin {

namespace {

// Node reports an error nobody caught as the line of the tool's script that
// threw it (its "path:line", its text, a caret), a blank line, the error, the
// tool's stack ("    at ..."), the error's own fields and node's version.
// Only the error itself is about the user's file.
std::string withoutUncaughtErrorFrame(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the end of the text, so empty lines are kept, a last one too: "a\n"
    // gives "a" and "". The check below goes by line positions and needs them.
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Accepts "/x/parser.js:120"; refuses "parser.js:", which has no digits, and "a:1b", where
    // something follows them.
    const auto endsWithLineNumber = [](const std::string& line) {
        const std::size_t colon = line.rfind(':');
        return colon != std::string::npos && colon + 1 < line.size() &&
               line.find_first_not_of("0123456789", colon + 1) == std::string::npos;
    };
    // Needs at least one caret and nothing else but blanks and tabs, as in "    ^^^^".
    const auto isCaret = [](const std::string& line) {
        return line.find('^') != std::string::npos && line.find_first_not_of(" \t^") == std::string::npos;
    };
    if (lines.size() < 5 || !endsWithLineNumber(lines[0]) || !isCaret(lines[2]) || !lines[3].empty()) return text;
    std::string error;
    for (std::size_t i = 4; i < lines.size() && !lines[i].starts_with("    at "); ++i) {
        if (!error.empty()) error += '\n';
        error += lines[i];
    }
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return error.empty() ? text : error;
}

// Less says a file it was refused "wasn't found", and lists the paths it
// tried: one of them that is there was kept from it.
std::optional<std::string> refusedLessImport(const std::string& error, const std::string& workingFolder) {
    static constexpr std::string_view kTried = "wasn't found. Tried - ";
    const std::size_t at = error.find(kTried);
    if (at == std::string::npos || !ProjectToolRules::keepTools()) return std::nullopt;
    const std::size_t start = at + kTried.size();
    // The list ends at the line's end, at an escape character or at " in ", whichever comes first:
    // "a.less,b.less in main.less" gives "a.less,b.less". When neither of the first two is found,
    // end is npos, the largest value, so " in " still wins.
    std::size_t end = error.find_first_of("\n\x1b", start);
    const std::size_t in = error.find(" in ", start);
    if (in != std::string::npos && in < end) end = in;
    const std::string list = error.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = list.find(',', from);
        const std::string tried =
            list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        std::error_code ec;
        // A relative name is joined to the working folder, while an absolute one replaces it. An
        // empty name would give the folder itself, which exists, so the test below skips it.
        const std::filesystem::path path = std::filesystem::path(workingFolder) / tried;
        if (!tried.empty() && std::filesystem::exists(path, ec))
            return "The file \"" + path.lexically_normal().string() +
                   "\" is there, but the compiler may not read it: the build's tools read only the files of "
                   "the "
                   "project, of its frameworks and of the engines.";
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return std::nullopt;
}

}  // namespace

EngineOutcome StylesheetCompilerOutcome::make(const ToolRunner::Result& result, const std::string& failureNoun,
                                               std::optional<CompilerMessages::Tool> tool,
                                               const std::string& workingFolder) {
    const std::optional<std::string> text = result.trimmedStandardError();
    // The exit status alone decides between failure and success; text on standard error only turns
    // a success into a warning.
    if (result.terminationStatus != 0) {
        if (!text) return EngineOutcome::failure(failureNoun + " failed because an unknown error occurred.");
        const std::string error = withoutUncaughtErrorFrame(*text);
        if (!tool) return EngineOutcome::failure(failureNoun + " failed with this error: " + error);
        // The compiler prints the run's warnings first and the error last:
        // the error leads, the warnings follow.
        const CompilerMessages::Failure failure = CompilerMessages::readFailure(*tool, error, workingFolder);
        // Messages are added in the order they are read: the error, the note on a refused Less
        // import, the earlier warnings.
        EngineOutcome outcome = EngineOutcome::failure(failureNoun + " failed with this error: " + failure.error);
        if (*tool == CompilerMessages::Tool::less)
            if (std::optional<std::string> refused = refusedLessImport(error, workingFolder))
                outcome.messages.push_back(*refused);
        if (!failure.warnings.empty())
            outcome.messages.push_back("The compiler also printed these warnings before the error:\n\n" +
                                       failure.warnings);
        if (failure.place) outcome.syntaxReport = CompilerMessages::reportFor({*failure.place});
        return outcome;
    }
    if (text)
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {"Compiled successfully, but with warnings: " + *text});
    return EngineOutcome::withResult(LPCompilerResultType::success, {"Compiled successfully."});
}

std::string StylesheetCompilerOutcome::wroteNothingMessage(const std::string& compilerDescription) {
    return "Compiling failed because " + compilerDescription +
           " finished without writing the output file. The previous output was left as it was.";
}

// Both parameters are taken by value because the coroutine still uses them after it has been
// suspended.
Task<EngineOutcome> StylesheetCompilerOutcome::run(ToolRunner::Request request, Compiler compiler) {
    if (request.arguments.empty())
        co_return EngineOutcome::failure(compiler.launchFailurePrefix + "No output path was given.");
    // Takes the real output path before the next line overwrites that argument with the staged
    // one. The empty list was turned away above because back() needs an element.
    StagedOutput staged(request.arguments.back(), compiler.stagedEnding);
    request.arguments.back() = staged.stagedPath();
    // The compiler writes by path: what it writes in the staged file's folder
    // goes through the folder opened for it.
    request.outputFolder = staged.folderForTool();
    request.outputFolderPath = std::filesystem::path(staged.stagedPath()).parent_path().string();
    // Copied now because the request is moved into the run, and the handler below still has to
    // name the folder.
    const std::string folderToCreate = request.outputFolderToCreate.value_or("");
    // Where the compiler's relative names start: its working folder, else
    // the one it inherits from this process.
    std::string workingFolder = request.workingDirectory.value_or("");
    if (workingFolder.empty()) {
        // With an error code current_path does not throw; if it fails, the working folder stays
        // empty.
        std::error_code error;
        workingFolder = std::filesystem::current_path(error).string();
    }
    ToolRunner::Result result;
    try {
        Task<ToolRunner::Result> running = ToolRunner::run(std::move(request));
        result = co_await running;
    } catch (const ToolRunner::Failure& failure) {
        // This failure gets a text of its own that names the folder; the others are worded by
        // ToolRunner after the launch prefix.
        if (failure.kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed) {
            co_return EngineOutcome::failure("Compiling failed because this output folder could not be created: \"" +
                                             folderToCreate + "\". Check permissions and try again.");
        }
        co_return EngineOutcome::failure(ToolRunner::failureMessage(failure, compiler.launchFailurePrefix));
    } catch (const std::exception& error) {
        co_return EngineOutcome::failure(ToolRunner::failureMessage(error, compiler.launchFailurePrefix));
    }
    EngineOutcome outcome = make(result, "Compiling", compiler.tool, workingFolder);
    // Returning before the install is what leaves the previous output in place after a failed
    // compile. A warning goes on and is installed.
    if (outcome.resultType == LPCompilerResultType::error) co_return outcome;
    // A value here is the text of a problem, no value means the output is in place. A problem
    // replaces the outcome made above, so exit status 0 without an output is still reported as an
    // error.
    if (std::optional<std::string> problem = staged.install(compiler.editMap)) {
        if (staged.wroteNothing()) co_return EngineOutcome::failure(wroteNothingMessage(compiler.description));
        co_return EngineOutcome::failure("Compiling succeeded, but " + *problem + ".");
    }
    co_return outcome;
}

}  // namespace pelorin
