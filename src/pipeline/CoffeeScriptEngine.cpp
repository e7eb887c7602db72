/*
 * Plans and runs one CoffeeScript compilation. Planning turns the file's settings into a tool
 * request and, when other files are chained to it, first writes their joined text beside the
 * output and compiles that instead. Running carries the request out and then clears the joined
 * file away. The two halves share no object state: what the run must know travels in the request,
 * where the input path has to stay the last argument and --map tells that the joined file is still
 * needed. Problems found while planning come back as failed plans, those of the run as failed
 * outcomes.
 */
#include "pipeline/CoffeeScriptEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/StepContext.h"
#include "platform/AtomicFile.h"
#include "platform/BeneathFolder.h"
#include "shared/LPConstants.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

constexpr const char* compilerDescription = "the CoffeeScript compiler";

// Case is ignored, so "a.JS" counts as JavaScript. The cast to unsigned char matters because
// tolower is undefined for negative values, which the bytes of a non-ASCII name can have.
bool endsWithJs(const std::string& path) {
    if (path.size() < 3) return false;
    std::string tail = path.substr(path.size() - 3);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".js";
}

}  // namespace

CoffeeScriptEngine::CoffeeScriptEngine()
    : pathToCOFFEECompiler_(BundledTools::pathForTool(
          "coffee", std::nullopt, "engines/node_modules/coffeescript/bin", compilerDescription)) {}

// Stops at the first file that cannot be read, without returning the text gathered so far. An
// empty list gives an empty string, not a failure.
std::optional<std::string> CoffeeScriptEngine::dataByConcatenatingFiles(const std::vector<std::string>& paths,
                                                                        std::string* unreadable) {
    std::string combined;
    bool first = true;
    for (const std::string& path : paths) {
        std::optional<std::string> text = AtomicFile::read(path);
        if (!text) {
            if (unreadable) *unreadable = path;
            return std::nullopt;
        }
        // The separator goes between pieces only, and is added whatever the previous piece ends
        // with: "head = 2\n" is followed by three line breaks in all.
        if (!first) combined += "\n\n";
        first = false;
        if (endsWithJs(path)) {
            // Erasing from the last visible character drops the semicolon together with the
            // whitespace after it: "f();\r\n\t " becomes "f()". Text that ends otherwise, such as
            // "g(); // done\n", stays whole with its line break. The npos check covers blank
            // files.
            const auto last = text->find_last_not_of(" \t\r\n");
            if (last != std::string::npos && (*text)[last] == ';') text->erase(last);
            combined += "```" + *text + "```";
        } else {
            combined += *text;
        }
    }
    return combined;
}

// The paths, the compiler and the import chain are checked before anything is written, so a
// failure there leaves no combined file behind.
EngineStepPlan CoffeeScriptEngine::makePlan(LPFile& file, const BuildTaskGroup& group,
                                            StandardResult& result) const {
    const auto input = file.inputFullPath();
    const auto output = group.outputPathFor(file);
    if (!input || !output)
        return EngineStepPlan::failure("Compiling failed because this file's input path or output path was missing.");
    if (pathToCOFFEECompiler_.empty())
        return EngineStepPlan::failure(BundledTools::missingComponentText(compilerDescription));

    std::vector<ConcatenationLink> chain;
    try {
        chain = ImportGraphWalks::orderedFilesForConcatenation(&file);
    } catch (const std::exception& error) {
        return EngineStepPlan::failure(
            std::string("Compiling failed while assembling the chain of files to concatenate. ") + error.what());
    }

    // An unset or different stored style leaves --bare out.
    const bool bare = capabilityValue(file, FileCapability::CoffeeFile, "outputStyle").toInteger() ==
                      static_cast<std::int64_t>(CoffeeOutputStyle::bare);
    // The stored style is resolved against the group's build environment, so one setting can give
    // a map in one environment and none in another. Unset and unknown numbers fall back to never.
    const bool sourceMap =
        boolValue(environmentalBoolFromStored(
                      capabilityValue(file, FileCapability::CoffeeFile, "sourceMapStyle").toInteger(),
                      EnvironmentalBool::never, EnvironmentalBool::never),
                  group.buildEnvironment());

    const fs::path outputFolder = fs::path(*output).parent_path();
    std::string compileInput = *input;
    // A chain of fewer than two links has nothing to join: the file is compiled from its own path
    // and the result gets no origin file.
    if (chain.size() >= 2) {
        std::vector<std::string> paths;
        for (const ConcatenationLink& link : chain)
            if (link.file)
                if (auto path = link.file->inputFullPath()) paths.push_back(*path);
        std::string unreadable;
        const std::optional<std::string> combined = dataByConcatenatingFiles(paths, &unreadable);
        if (!combined) {
            std::cout << "EngineCOFFEE was unable to concatenate files because this file could not be read: "
                      << unreadable << std::endl;
            return EngineStepPlan::failure(
                "Compiling failed because Pelorin could not concatenate imported files. Ensure that each imported "
                "file exists and is readable.");
        }
        try {
            // The folder has to be there before the combined file is written into it.
            ToolRunner::openOutputFolder(outputFolder.string());
        } catch (const ToolRunner::Failure&) {
            return EngineStepPlan::failure("Compiling failed because this output folder could not be created: " +
                                           outputFolder.string() + " Check permissions and try again.");
        }
        // The result names the kind; a result whose kind is not decided yet
        // goes by the file's class.
        const LPFileType kind = result.typeOfProcessedFile();
        // A decided kind wins over the class: a result marked as plain CoffeeScript gives "coffee"
        // even for a literate entity. The extension matters because the compiler tells literate
        // source by it.
        const bool literate =
            kind == LPFileTypeLiterateCoffeeScript ||
            (kind != LPFileTypeCoffeeScript && file.isKindOf(LPFileLITCOFFEE::entityName()));
        const std::string extension = literate ? "litcoffee" : "coffee";
        // The name comes from the input and the folder from the output: coffee/main.litcoffee
        // built to js/out.js gives js/main-pn-source-map-reference.litcoffee.
        const fs::path combo =
            outputFolder / (fs::path(*input).stem().string() + comboFilenameMarker + "." + extension);
        // Written below the project's folder without following a link, as
        // outputs are.
        std::error_code ec;
        const std::optional<std::string> root = BeneathFolder::writeRootOf(combo.string());
        if (root ? !BeneathFolder::writeFileBelow(*root, combo.string(), *combined, true, ec)
                 : !AtomicFile::write(combo, *combined))
            return EngineStepPlan::failure(
                "Compiling failed because Pelorin could not write the concatenated CoffeeScript files to the cache "
                "folder within the project. Check folder permissions and try again.");
        // Both are switched only after the write succeeded, so neither the result nor the command
        // line names a combined file that was not written.
        result.setFullPathOfOriginFile(combo.string());
        compileInput = combo.string();
    }

    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    // Node gets the compiler's script as its first argument; the arguments after it are the
    // compiler's own.
    request.arguments = {pathToCOFFEECompiler_, "--no-header", "--output", *output};
    if (sourceMap) request.arguments.emplace_back("--map");
    if (bare) request.arguments.emplace_back("--bare");
    request.arguments.emplace_back("--compile");
    // The input must stay last, because comboFilePendingDeletion() looks for the combined file
    // there.
    request.arguments.push_back(compileInput);
    request.workingDirectory = fs::path(compileInput).parent_path().string();
    request.environment = group.launchEnvironment();
    // It writes by path: what it writes in the output's folder goes through
    // the folder opened for it.
    request.outputFolderPath = outputFolder.string();
    return EngineStepPlan::run(std::move(request));
}

// The decision rests on the arguments alone. With --map the combined file is kept, since the map
// names it as its source; without the marker in the last argument the input is the user's own file
// and must not be removed.
std::optional<std::string> CoffeeScriptEngine::comboFilePendingDeletion(const ToolRunner::Request& request) {
    if (request.arguments.empty()) return std::nullopt;
    for (const std::string& argument : request.arguments)
        if (argument == "--map") return std::nullopt;
    const std::string& last = request.arguments.back();
    if (last.find(comboFilenameMarker) == std::string::npos) return std::nullopt;
    return last;
}

// A path that is missing or is no regular file is passed over quietly. A failed removal is only
// logged, so it does not change the outcome of the build.
void CoffeeScriptEngine::deleteComboFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    if (!fs::remove(path, ec) || ec)
        std::cout << "EngineCOFFEE failed to delete the prepends/appends combined source Coffee file at this path: "
                  << path << std::endl;
}

// Text on standard error counts only when the exit status is not zero, so a deprecation notice
// does not fail a successful build.
EngineOutcome CoffeeScriptEngine::outcomeFor(const ToolRunner::Result& result) {
    if (result.terminationStatus != 0) {
        if (auto text = result.trimmedStandardError())
            return EngineOutcome::failure("Compiling failed with this error: " + *text);
        return EngineOutcome::failure("Compiling failed due to an unknown error.");
    }
    return EngineOutcome::withResult(LPCompilerResultType::success, {"Compiled successfully."});
}

Task<EngineOutcome> CoffeeScriptEngine::compile(ToolRunner::Request request) {
    // This and the folder path below are taken before the request is moved into the run.
    const std::optional<std::string> combo = comboFilePendingDeletion(request);
    ToolRunner::Result result;
    std::optional<std::string> launchError;
    // Holding the folder here keeps it open after the run, for the removal below.
    std::shared_ptr<const BeneathFolder> folder;
    const std::string outputFolderPath = request.outputFolderPath;
    try {
        // The combined file lies in the output's folder: it goes through the
        // folder opened for the compiler.
        if (!request.outputFolderPath.empty())
            request.outputFolder = folder = ToolRunner::openOutputFolder(request.outputFolderPath);
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const std::exception& error) {
        // The error is only noted, so that the removal below also happens when the launch failed.
        launchError = ToolRunner::failureMessage(error, "The CoffeeScript compiler failed to launch. ");
    }
    // The name is looked up in the opened folder only if the combined file lies directly in it;
    // then the removal reaches that same folder even if its path has come to lead elsewhere.
    // Without an opened folder, or with another parent, it goes by path.
    if (combo && folder && fs::path(*combo).parent_path() == fs::path(outputFolderPath)) {
        const std::string name = fs::path(*combo).filename().string();
        if (const std::optional<struct stat> st = folder->statAt(name); st && S_ISREG(st->st_mode))
            ::unlinkat(folder->fd(), name.c_str(), 0);
    } else if (combo) {
        deleteComboFile(*combo);
    }
    if (launchError) co_return EngineOutcome::failure(*launchError);
    co_return outcomeFor(result);
}

// The context must have a live file, as it is dereferenced unchecked.
EngineStepPlan CoffeeScriptEngine::makePlan(const StepContext& context) const {
    return makePlan(*context.liveFile(), context.liveGroup(), context.result);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> CoffeeScriptEngine::run(ToolRunner::Request request, ResolvedStep) {
    return compile(std::move(request));
}

}  // namespace pelorin
