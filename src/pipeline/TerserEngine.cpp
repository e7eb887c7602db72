/*
 * Plans and judges runs of the Terser command-line tool under Node, either on one compiled output
 * in place or on a chain of JavaScript files combined into one output. Planning checks the
 * project, the paths and the tool, reads the settings into TerserOptions and turns those into
 * arguments. The plan is a failure text, a request for the tool, or an in-process join when the
 * chain is not to be minified. A request then goes through run to minify, which makes an outcome
 * of the tool's exit status and error text.
 */
#include "pipeline/TerserEngine.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "model/ProjectSettingValues.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/FrameworkFileCache.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/OutputPlacement.h"
#include "pipeline/StepContext.h"
#include "pipeline/ToolRunOutcome.h"
#include "platform/AtomicFile.h"
#include "platform/WorkerPool.h"
#include "shared/LPConstants.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

constexpr const char* toolDescription = "Terser";

// The separator goes before each piece but the first, so an empty list gives an empty string and
// there is no trailing comma.
std::string joined(const std::vector<std::string>& pieces, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? separator : "") + pieces[i];
    return out;
}

// A stored EnvironmentalBool for the build environment; an unknown stored
// number counts as `otherwise`.
bool environmental(const Value& raw, EnvironmentalBool otherwise, int buildEnvironment) {
    // The stored number first becomes an EnvironmentalBool and is then weighed against the build
    // environment, so one setting can give different answers for different builds.
    return boolValue(environmentalBoolFromStored(raw.toInteger(), EnvironmentalBool::never, otherwise),
                     buildEnvironment);
}

bool isFile(const std::string& path) {
    // With the error code passed in, a path that is missing or cannot be examined gives false
    // instead of throwing.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

// ---------------------------------------------------------------- options

TerserOptions::TerserOptions(const LPProjectSettings& settings, bool createSourceMap) {
    for (LPLintFlag* row : settings.uglifyFlags()) {
        if (!row) continue;
        const auto name = row->flagName();
        const auto active = row->active();
        const auto value = row->flagValue();
        // A flag needs all three values to be written as an argument, so an incomplete row is
        // skipped.
        if (!name || !active || !value) continue;
        TerserFlag flag{*name, *active, *value, TerserFlagCategory::general};
        const std::int64_t category = row->flagCategory().value_or(0);
        // The range is checked before the cast, so a stored number outside 0 to 3 leaves the flag
        // in the general category.
        if (category >= 0 && category <= 3) flag.category = static_cast<TerserFlagCategory>(category);
        flags.push_back(std::move(flag));
    }
    definesString = pruneWhitespaceAndControlCharactersFromString(settings.uglifyDefinesString()).value_or("");
    if (const auto reserved = pruneWhitespaceAndControlCharactersFromString(settings.uglifyReservedNamesString())) {
        std::string text = *reserved;
        // Quotes already typed are removed first, and then each piece between commas gets its own
        // pair. So a,'b' and 'a',b both end as 'a','b'.
        text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
        std::vector<std::string> pieces;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = text.find(',', start);
            pieces.push_back("'" + text.substr(start, comma == std::string::npos ? std::string::npos : comma - start) +
                             "'");
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        reservedNamesString = joined(pieces, ",");
    }
    shouldMangleNames = ProjectSettingValues::uglifyMangleNames(settings);
    shouldCreateSourceMap = createSourceMap;
}

// Sorts the flags into compressor, mangler and output lists, which become one comma-joined value
// each after -c, -m and -b. Flags with a switch of their own go straight into the result. An
// active compressor flag "dead_code" and an inactive "loops" give -c with
// "dead_code=true,loops=false".
std::vector<std::string> TerserEngine::taskCommandsFromTerserOptions(const TerserOptions& options) {
    std::vector<std::string> result, compressor, mangler, output;
    for (const TerserFlag& flag : options.flags) {
        static const std::pair<const char*, const char*> switches[] = {
            {"keep_fnames", "--keep-fnames"}, {"keep_classnames", "--keep-classnames"},
            {"ie8", "--ie8"},                 {"safari10", "--safari10"},
            {"toplevel", "--toplevel"},       {"warnings", "--warn"},
            {"module", "--module"},
        };
        // The name is looked up before the category, so these flags become plain switches whatever
        // category is stored. An inactive one writes nothing, as the switch has no "off" form
        // here.
        const auto special = std::find_if(std::begin(switches), std::end(switches),
                                          [&](const auto& s) { return flag.name == s.first; });
        if (special != std::end(switches)) {
            if (flag.isActive) result.push_back(special->second);
            continue;
        }
        if (flag.name == "comments") {
            result.push_back("--comments");
            if (flag.isActive && flag.value == 2) result.push_back("all");
            if (flag.isActive && flag.value == 0) result.push_back("false");
            continue;
        }
        const std::string state = flag.isActive ? "=true" : "=false";
        switch (flag.category) {
            case TerserFlagCategory::compressor:
                // These two compressor options take more than true or false. The inline level is
                // held between 0 and 3, so a stored 7 is written as inline=3, and an active
                // pure_getters is written as "strict".
                if (flag.name == "inline")
                    compressor.push_back(flag.isActive
                                             ? "inline=" + std::to_string(std::clamp<std::int64_t>(flag.value, 0, 3))
                                             : "inline=false");
                else if (flag.name == "pure_getters")
                    compressor.push_back(flag.isActive ? "pure_getters=strict" : "pure_getters=false");
                else
                    compressor.push_back(flag.name + state);
                break;
            case TerserFlagCategory::mangler:
                mangler.push_back(flag.name + state);
                break;
            case TerserFlagCategory::output:
                // A negative value marks a plain on/off option: -1 gives name=true or name=false.
                // With 0 or more the number itself is written, so an active 2 gives name=2, and an
                // inactive one is left out.
                if (flag.value < 0)
                    output.push_back(flag.name + state);
                else if (flag.isActive)
                    output.push_back(flag.name + "=" + std::to_string(flag.value));
                break;
            case TerserFlagCategory::general:
                break;
        }
    }
    // In Terser, -b by itself turns on pretty printing, so this entry switches that off again. It
    // also means the output list is never empty and -b always has a value.
    output.push_back("beautify=false");
    if (!compressor.empty()) {
        result.push_back("-c");
        result.push_back(joined(compressor, ","));
    }
    result.push_back("-b");
    result.push_back(joined(output, ","));
    if (options.shouldMangleNames) {
        if (!options.reservedNamesString.empty()) {
            result.push_back("-m");
            // Reserved names and mangler flags share one value, for example
            // reserved=['a','b'],eval=true. The comma is added only when flags follow.
            result.push_back("reserved=[" + options.reservedNamesString + "]" +
                             (mangler.empty() ? "" : "," + joined(mangler, ",")));
        } else if (!mangler.empty()) {
            result.push_back("-m");
            result.push_back(joined(mangler, ","));
        }
    }
    // These parse options do not depend on the settings. bare_returns accepts a return outside a
    // function, and shebang accepts a first line that starts with #!.
    result.push_back("--parse");
    result.push_back("bare_returns=true,ecma=8,html5_comments=true,shebang=true");
    if (!options.definesString.empty()) {
        result.push_back("-d");
        result.push_back(options.definesString);
    }
    return result;
}

// Builds the value for --source-map: a url of app.js.map and a base of /work/js give
// url="app.js.map",base="/work/js". The quoting also keeps a comma or quote inside a path from
// ending the value early.
std::string TerserEngine::sourceMapArgument(const std::string& url, const std::string& base,
                                            const std::optional<std::string>& content) {
    // JSON string literals are JavaScript string literals, which is how
    // Terser reads the option's values.
    std::string text = "url=" + nlohmann::json(url).dump() + ",base=" + nlohmann::json(base).dump();
    if (content) text += ",content=" + nlohmann::json(*content).dump();
    return text;
}

// ---------------------------------------------------------------- planning

TerserEngine::TerserEngine(ChainLookup chain)
    : TerserEngine(BundledTools::pathForTool("terser", std::nullopt, "engines/node_modules/terser/bin",
                                             toolDescription),
                   std::move(chain)) {}

TerserEngine::TerserEngine(std::string pathToTerser, ChainLookup chain)
    : pathToTerser_(std::move(pathToTerser)), chain_(std::move(chain)) {
    // Tests the member, because the parameter has already been moved from. After this chain_ can
    // be called without a check.
    if (!chain_) chain_ = [](LPFile* file) { return ImportGraphWalks::orderedFilesForConcatenation(file); };
}

// Makes the plan without starting the tool; each unmet condition returns a failure plan with its
// text. With `minifyingInputChain` the input is the file's source and the files chained to it,
// otherwise the output that already exists.
EngineStepPlan TerserEngine::makePlan(LPFile& file, bool minifyingInputChain,
                                      const BuildTaskGroup& group) const {
    LPProject* project = file.parentProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    const auto output = group.outputPathFor(file);
    // A file without a project ends here too, since settings and root are then empty. Past this
    // point all of them can be used without a further check.
    if (!settings || !root || root->empty() || !output || output->empty())
        return EngineStepPlan::failure(missingPathsMessage);
    if (pathToTerser_.empty())
        return EngineStepPlan::failure(BundledTools::missingComponentText(toolDescription));
    const int environment = group.buildEnvironment();
    const fs::path outputPath(*output);
    // The output may be written under a staged name first: the comment names
    // the map by the name it will have beside the output in place.
    const std::string finalMapName = fs::path(group.finalPathOf(*output)).filename().string() + ".map";

    ToolRunner::Request request;
    // Node is the program that is started, and the path to Terser is its first argument in both
    // branches below.
    request.executablePath = BundledTools::nodeExecutablePath();
    request.workingDirectory = *root;
    request.environment = group.launchEnvironment();

    if (minifyingInputChain) {
        if (!file.isKindOf(LPFileJS::entityName())) return EngineStepPlan::failure(notJavaScriptMessage);
        std::vector<ConcatenationLink> chain;
        // The chain lookup may throw. Catching it here turns the error into a failure plan, so the
        // user gets its text.
        try {
            chain = chain_(&file);
        } catch (const std::exception& error) {
            return EngineStepPlan::failure(
                std::string("Minification failed while assembling the chain of files to combine. ") + error.what());
        }
        std::vector<std::string> inputs;
        // One link without a file or path fails the whole plan, because leaving it out would
        // produce a combined script with a part missing.
        for (const ConcatenationLink& link : chain) {
            const auto path = link.file ? link.file->inputFullPath() : std::nullopt;
            if (!path)
                return EngineStepPlan::failure(
                    "Minification failed because one of the JS files to be combined and minified had no path set. "
                    "Refresh the project, then try again.");
            inputs.push_back(*path);
        }
        const bool minifies =
            environmental(capabilityValue(file, FileCapability::Terserable, "minifierStyle"),
                          EnvironmentalBool::never, environment);
        // A plain join reads the files where they are, so it returns before any framework file is
        // copied. The lambda holds copies of the paths because it runs after this method's locals
        // are gone.
        if (!minifies)
            return EngineStepPlan::runInProcess(
                [inputs, output = *output] { return concatenate(inputs, output); });

        // Terser is handed every file inside the project: a framework file
        // outside it goes through its copy in the project's cache folder.
        try {
            inputs = FrameworkFileCache::pathsInsideProject(inputs, *root);
        } catch (const FrameworkFileCache::CopyFailure& failure) {
            return EngineStepPlan::failure(
                "Minification failed because Pelorin could not copy this framework file to a cache folder within "
                "the project: " +
                failure.path + ". (" + failure.what() + ")");
        }
        // An unknown stored number counts as "always" for source maps, but as "never" for
        // minifying above.
        const bool createSourceMap =
            environmental(capabilityValue(file, FileCapability::SourceMappable, "sourceMapStyle"),
                          EnvironmentalBool::always, environment);
        const TerserOptions options(*settings, createSourceMap);
        // The inputs come before the options because some Terser options take an optional value
        // and could otherwise take a file path for it.
        request.arguments = {pathToTerser_};
        request.arguments.insert(request.arguments.end(), inputs.begin(), inputs.end());
        request.arguments.push_back("-o");
        request.arguments.push_back(*output);
        const std::vector<std::string> more = taskCommandsFromTerserOptions(options);
        request.arguments.insert(request.arguments.end(), more.begin(), more.end());
        if (createSourceMap) {
            request.arguments.push_back("--source-map");
            // No content is passed here, since the inputs are the sources themselves and not the
            // product of an earlier step with its own map.
            request.arguments.push_back(sourceMapArgument(finalMapName, outputPath.parent_path().string()));
        }
        // The combined file may go to a folder that does not exist yet. The branch below needs no
        // such folder, as its output is already there.
        request.outputFolderToCreate = outputPath.parent_path().string();
        return EngineStepPlan::run(std::move(request));
    }

    // This branch rewrites the compiled output, so an earlier step must have written it.
    if (!isFile(*output))
        return EngineStepPlan::failure("Minification failed because no compiled output existed at: \"" + *output +
                                       "\"");
    // The capability is tested first, so the source map setting is read only for a file that has
    // one.
    const bool createSourceMap =
        hasCapability(file, FileCapability::SourceMappable) &&
        environmental(capabilityValue(file, FileCapability::SourceMappable, "sourceMapStyle"),
                      EnvironmentalBool::always, environment);
    const TerserOptions options(*settings, createSourceMap);
    // Input and output are the same path, so the minified code replaces the compiled code.
    request.arguments = {pathToTerser_, *output, "-o", *output};
    const std::vector<std::string> more = taskCommandsFromTerserOptions(options);
    request.arguments.insert(request.arguments.end(), more.begin(), more.end());
    if (createSourceMap) {
        const fs::path map = *output + ".map";
        std::optional<std::string> content;
        // For /s/a.js this looks for /s/a.js.map. If the earlier step wrote one, Terser reads it
        // as the input map, so that the new map leads back to the original source and not to the
        // compiled code. Without it the map covers the compiled code only.
        if (isFile(map.string())) content = map.string();
        request.arguments.push_back("--source-map");
        request.arguments.push_back(sourceMapArgument(finalMapName, map.parent_path().string(), content));
    }
    return EngineStepPlan::run(std::move(request));
}

// ---------------------------------------------------------------- running

std::optional<std::string> TerserEngine::trimmedTerserError(const std::string& bytes) {
    if (bytes.empty() || !ToolRunner::trimmedString(bytes + "x")) return std::nullopt;
    std::string text = bytes;
    static const std::string debug = "DEBUG: { message:";
    // Keeps what lies between the two markers: "DEBUG: { message: 'Unexpected token', stack: ..."
    // leaves 'Unexpected token' and a comma. The front is cut first, so a "stack:" ahead of the
    // message cannot remove it. A text with neither marker is kept whole.
    if (const auto at = text.find(debug); at != std::string::npos) text.erase(0, at + debug.size());
    if (const auto at = text.find("stack:"); at != std::string::npos) text.erase(at);
    if (text.empty()) return std::nullopt;
    return text;
}

EngineOutcome TerserEngine::outcomeFor(const ToolRunner::Result& result) {
    return toolRunOutcome(result.terminationStatus, trimmedTerserError(result.standardError), "Minification",
                          "Minified");
}

Task<EngineOutcome> TerserEngine::minify(ToolRunner::Request request) {
    // The first callback judges a run that took place, by its exit status and error text. The
    // second makes the outcome when the tool could not be launched.
    return ToolRunner::runJudged(
        std::move(request), [](const ToolRunner::Result& result) { return outcomeFor(result); },
        [](const std::exception& error, const std::string& folder) {
            return toolLaunchFailure(error, folder, "Minification",
                                     "Minification failed because Terser failed to launch. The exception it "
                                     "threw was: ");
        });
}

// Collects all the text in memory before it writes, so a file that cannot be read ends the join
// with the output untouched.
EngineOutcome TerserEngine::concatenateBlocking(const std::vector<std::string>& paths,
                                                const std::string& outputPath) {
    if (paths.empty())
        return EngineOutcome::failure(
            "Failed to combine JavaScript files: while combining files, the set of files to combine was empty.");
    std::string bytes;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::optional<std::string> text = AtomicFile::read(paths[i]);
        if (!text)
            return EngineOutcome::failure(
                "Failed to combine JavaScript files: the one at this path could not be read (verify that the file "
                "exists, is not corrupt, and that you have read permission): " +
                paths[i]);
        // The line breaks go between files, not before the first. They keep a line comment at the
        // end of one file from swallowing the first line of the next.
        if (i) bytes += "\n\n";
        bytes += *text;
    }
    std::string error;
    if (!OutputPlacement::write(outputPath, bytes, true, &error))
        return EngineOutcome::failure("Failed to combine JavaScript files: " + error);
    return EngineOutcome::withResult(LPCompilerResultType::success, {combinedMessage});
}

Task<EngineOutcome> TerserEngine::concatenate(std::vector<std::string> paths, std::string outputPath) {
    // The reading and writing block, so they run on the shared worker pool while this coroutine
    // waits. The paths are moved into the job, which then owns them.
    auto joining = runOn(WorkerPool::shared(), [paths = std::move(paths), outputPath = std::move(outputPath)] {
        return concatenateBlocking(paths, outputPath);
    });
    EngineOutcome outcome = co_await joining;
    co_return outcome;
}

EngineStepPlan TerserEngine::makePlan(const StepContext& context) const {
    // A step whose input path is the file's own path works on the source, so it takes the chain
    // branch. With another input path the step works on an output already compiled.
    return makePlan(*context.liveFile(), context.step.inputPath == context.snapshot.inputPath,
                    context.liveGroup());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> TerserEngine::run(ToolRunner::Request request, ResolvedStep) {
    return minify(std::move(request));
}

}  // namespace pelorin
