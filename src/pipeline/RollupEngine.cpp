/*
 * Turns a bundling step into a node run of the Rollup script and its result into a message.
 * `scriptParameters` gathers project settings, file capabilities and paths into one JSON text,
 * using the small parsers above it for the lists users type in. `makePlan` puts that text into the
 * script template, fills in the request and returns a plan whose lambda later calls `bundle`,
 * which runs the tool and words the outcome. Whatever is missing is reported as a failure plan, so
 * nothing starts with half its values. Whether Babel takes part is worked out in both planning
 * functions and must agree, or the messages would not match the work done.
 */
#include "pipeline/RollupEngine.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "pipeline/BabelEngine.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/PipelineRuns.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/StepContext.h"
#include "platform/UserDefaults.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const ScriptTemplate& rollupTemplate() {
    static const ScriptTemplate script("rollupAPI", "js", "critical parts of Rollup");
    return script;
}

// Strips any of `characters` from both ends, however many there are; text made only of them
// becomes empty. Called with "'" it removes quotes but keeps spaces inside them.
std::string trimmed(const std::string& text, const char* characters = " \t\r\n\v\f") {
    const auto begin = text.find_first_not_of(characters);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(characters) - begin + 1);
}

// Splits at the first ":::" only, so "a:::b:::c" gives "a" and "b:::c". Without a separator the
// whole entry is the first part and the second is empty.
std::pair<std::string, std::string> splitEntry(const std::string& entry) {
    const auto at = entry.find(":::");
    if (at == std::string::npos) return {entry, {}};
    return {entry.substr(0, at), entry.substr(at + 3)};
}

// Held in lower case because `moduleName` looks up the lower-cased name; a new entry with a
// capital letter would never match.
const std::set<std::string>& prohibitedModuleNames() {
    static const std::set<std::string> names{
        "break",     "case",     "catch",     "continue",  "debugger",  "default",    "delete",  "do",
        "else",      "finally",  "for",       "function",  "if",        "in",         "instanceof", "new",
        "return",    "switch",   "this",      "throw",     "try",       "typeof",     "var",     "void",
        "while",     "with",     "class",     "const",     "enum",      "export",     "extends", "import",
        "super",     "implements", "interface", "let",     "package",   "private",    "protected", "public",
        "static",    "yield",    "null",      "true",      "false",     "nan",        "infinity", "undefined",
        "eval",      "arguments"};
    return names;
}

bool environmentalTrue(const Value& raw, int buildEnvironment) {
    return boolValue(
        environmentalBoolFromStored(raw.toInteger(), EnvironmentalBool::never, EnvironmentalBool::never),
        buildEnvironment);
}

}  // namespace

// The value may be cast from a stored number, so one that matches no case also falls through to
// the end and gives no name, just as `none` does.
std::optional<std::string> RollupEngine::formatName(BundleFormat bundleFormat) {
    switch (bundleFormat) {
        case BundleFormat::amd: return "amd";
        case BundleFormat::cjs: return "cjs";
        case BundleFormat::esm: return "esm";
        case BundleFormat::iife: return "iife";
        case BundleFormat::system: return "system";
        case BundleFormat::umd: return "umd";
        case BundleFormat::none: break;
    }
    return std::nullopt;
}

// Makes a variable name for the bundle from the first non-empty piece of the file name between
// dots. "my-lib.min.js" gives "my_lib", ".hidden.js" gives "hidden", "3d.js" gives "_3d" and
// "Class.js" gives "_Class"; a name without any such piece gives "pelorinModule".
std::string RollupEngine::moduleName(const std::string& outputPath) {
    const std::string last = fs::path(outputPath).filename().string();
    std::string name;
    // `start` may equal the size after a trailing dot; `substr` then returns an empty piece and
    // the search ends.
    for (std::size_t start = 0; start <= last.size();) {
        const auto dot = last.find('.', start);
        const std::string piece = last.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) {
            name = piece;
            break;
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (name.empty()) return "pelorinModule";
    const unsigned char first = static_cast<unsigned char>(name.front());
    // Letters of every script start a name; UTF-8 lead bytes stand for them.
    const bool allowedStart = std::isalpha(first) || first == '$' || first == '_' || first >= 0x80;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The comparison ignores case, but the name keeps its own capitals; only the underscore is
    // added.
    if (!allowedStart || prohibitedModuleNames().count(lower)) name = "_" + name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Pairs each text to replace with its value, looking up values that start with "$" among the
// project's variables. With the variable "API:::x", the entry "HOST:::$API" gives HOST and x. If
// either list is absent there are no replacements at all, even for entries that use no variable.
std::vector<std::pair<std::string, std::string>> RollupEngine::replacements(
    const std::optional<std::vector<std::string>>& entries,
    const std::optional<std::vector<std::string>>& variables) {
    std::vector<std::pair<std::string, std::string>> all;
    if (!entries || !variables) return all;
    std::map<std::string, std::string> values;
    for (const std::string& variable : *variables) {
        auto [name, value] = splitEntry(variable);
        name = trimmed(name);
        // When a variable is listed twice, the later value wins.
        if (!name.empty()) values[name] = value;
    }
    for (const std::string& entry : *entries) {
        auto [target, replacement] = splitEntry(entry);
        target = trimmed(trimmed(target), "'");
        if (target.empty()) continue;
        // Looked up before quotes are stripped, so "'$API'" in quotes stays the plain text $API.
        // An unknown variable also leaves the text as it was written.
        if (!replacement.empty() && replacement.front() == '$')
            if (auto found = values.find(replacement.substr(1)); found != values.end()) replacement = found->second;
        all.emplace_back(target, trimmed(replacement, "'"));
    }
    return all;
}

// Lists the modules to keep out of the bundle and, where given, the global each is found under.
// "jquery:::$" adds the module jquery with the global $; "fs" alone adds only the module. Entries
// whose module part is empty are skipped.
RollupEngine::Externals RollupEngine::externals(const std::optional<std::vector<std::string>>& entries) {
    Externals result;
    if (!entries) return result;
    for (const std::string& entry : *entries) {
        auto [module, global] = splitEntry(entry);
        module = trimmed(trimmed(module), "'");
        if (module.empty()) continue;
        result.modules.push_back(module);
        global = trimmed(trimmed(global), "'");
        if (!global.empty()) result.globals[module] = global;
    }
    return result;
}

// Builds the script's JSON, or nothing when the project, its settings, its root path or a usable
// output format is missing; `makePlan` turns that into a failure.
std::optional<std::string> RollupEngine::scriptParameters(const LPFile& file,
                                                          const std::string& readingFileAt,
                                                          const std::string& writingTo,
                                                          const std::optional<std::string>& originPath,
                                                          const StandardResult& result) {
    LPProject* project = file.parentProject();
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!settings || !root) return std::nullopt;
    // A file without a stored format is bundled as iife, whereas a stored value that names no
    // format stops the step.
    const Value formatValue = capabilityValue(file, FileCapability::BundlableFile, "bundleFormat");
    const std::optional<std::string> format =
        formatValue.isNull() ? std::optional<std::string>("iife")
                             : formatName(static_cast<BundleFormat>(formatValue.toInteger().value_or(0)));
    if (!format) return std::nullopt;

    json p;
    p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
    p["originFileFullPath"] = originPath ? json(*originPath) : json(nullptr);
    p["inputFullPath"] = readingFileAt;
    // The folder of this build's intermediate files, when an earlier step
    // of the chain wrote what the bundle reads.
    p["intermediateFolder"] = nullptr;
    if (const fs::path intermediates = PipelineRuns::scratchFolderRoot(); !intermediates.empty()) {
        const fs::path inside = fs::path(readingFileAt).lexically_relative(intermediates);
        // Takes the first folder below the root of the intermediates: with the root /tmp/p,
        // reading /tmp/p/run1/a.js gives /tmp/p/run1. A file directly in /tmp/p has one component
        // only and one elsewhere starts with "..", so both leave null.
        if (!inside.empty() && *inside.begin() != ".." && std::distance(inside.begin(), inside.end()) > 1)
            p["intermediateFolder"] = (intermediates / *inside.begin()).string();
    }
    p["outputFullPath"] = writingTo;
    p["projectFullPath"] = *root;
    p["includePaths"] = ImportGraphWalks::activeFrameworkPaths(project);
    json resolvePaths = json::array({(fs::path(*root) / "node_modules").string()});
    // Uses the project's source, not the file read, which may be an intermediate one with no
    // packages beside it. For a source in the root folder both paths are the same and it is listed
    // once.
    if (const auto input = file.inputFullPath()) {
        const std::string beside = (fs::path(*input).parent_path() / "node_modules").string();
        if (beside != resolvePaths[0]) resolvePaths.push_back(beside);
    }
    p["resolveModulePaths"] = resolvePaths;
    p["outputFormat"] = *format;
    p["outputName"] = moduleName(writingTo);
    p["sourcemapsBool"] = environmentalTrue(
        capabilityValue(file, FileCapability::BundlableFile, "sourceMapStyle"), result.buildEnvironment());
    // Tree shaking is on unless the setting says false. Rollup takes either false or an object of
    // options here.
    if (!settings->rollupTreeshakingEnabled().value_or(true)) {
        p["treeshake"] = false;
    } else {
        p["treeshake"] = {{"annotations", true},
                          {"moduleSideEffects", settings->rollupTreeshakingModuleSideEffects().value_or(true)
                                                    ? json(true)
                                                    : json("no-external")},
                          {"propertyReadSideEffects", true},
                          {"tryCatchDeoptimization", true},
                          {"unknownGlobalSideEffects", true}};
    }
    json replaced = json::object();
    // The pairs become keys of one object, so a target listed twice keeps its last value.
    for (const auto& [target, value] : replacements(settings->rollupReplacementEntries(),
                                                    settings->environmentVariableEntries()))
        replaced[target] = value;
    p["replacements"] = replaced;
    const std::string context = trimmed(settings->rollupContext().value_or(""));
    p["context"] = context.empty() ? json(nullptr) : json(context);
    const Externals outside = externals(settings->rollupExternalEntries());
    p["externals"] = outside.modules;
    p["globals"] = outside.globals;

    // The kind is checked first because the cast to `LPFileJS` is valid only for such a file.
    const bool useBabel = file.isKindOf(LPFileJS::entityName()) &&
                          static_cast<const LPFileJS&>(file).transpilerStyleOr(JSTranspilerStyle::none) ==
                              JSTranspilerStyle::babel;
    p["useBabel"] = useBabel;
    BabelEngine::addBabelOptions(p, *settings, UserDefaults::standard().stringForKey("browserslistString"));
    // A module name Babel is to give modules that name none.
    if (p["moduleId"].is_null()) p["moduleId"] = "undefinedModule";
    return p.dump();
}

// Plans the run without starting it. `readingFileAt` and `writingTo` are the step's paths, which
// may be intermediate files, while the working folder is that of the project's source.
EngineStepPlan RollupEngine::makePlan(const LPFile& file, const std::string& readingFileAt,
                                      const std::string& writingTo, const BuildTaskGroup& group,
                                      const StandardResult& result) {
    const bool ranBabel = file.isKindOf(LPFileJS::entityName()) &&
                          static_cast<const LPFileJS&>(file).transpilerStyleOr(JSTranspilerStyle::none) ==
                              JSTranspilerStyle::babel;
    const auto input = file.inputFullPath();
    const std::optional<std::string> parameters =
        scriptParameters(file, readingFileAt, writingTo, result.fullPathOfOriginFile(), result);
    if (!parameters || !input) return EngineStepPlan::failure(cannotRunMessage);

    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    // A missing script template becomes a failure with its own message instead of an exception out
    // of planning.
    try {
        request.arguments = rollupTemplate().nodeArguments(*parameters);
    } catch (const ScriptTemplate::Missing& missing) {
        return EngineStepPlan::failure(missing.what());
    }
    request.workingDirectory = fs::path(*input).parent_path().string();
    request.environment = group.launchEnvironment();
    request.outputFolderToCreate = fs::path(writingTo).parent_path().string();
    // It writes by path: what it writes in the output's folder goes through
    // the folder opened for it.
    request.outputFolderPath = *request.outputFolderToCreate;
    // An earlier step's output it bundles lies in the run's own folder.
    if (const auto run = PipelineRuns::runFolderOf(readingFileAt))
        request.writesInto.push_back(run->string());
    // The lambda is a coroutine that reads its captures through the closure, so the closure must
    // outlive the task. It is not mutable, so `bundle` receives a copy of the request and the
    // captured one stays whole.
    return EngineStepPlan::runInProcess([request = std::move(request), ranBabel]() -> Task<EngineOutcome> {
        Task<EngineOutcome> run = bundle(request, ranBabel);
        co_return co_await run;
    });
}

// The exit status decides between failure and success; text on standard error is then the reason
// for a failure or turns a success into a warning. Standard output is not looked at.
EngineOutcome RollupEngine::outcomeFor(const ToolRunner::Result& result, bool ranBabel) {
    const std::string verb = ranBabel ? "Bundling/transpiling" : "Bundling";
    const std::string done = ranBabel ? "Bundled and transpiled" : "Bundled";
    const std::optional<std::string> text = result.trimmedStandardError();
    if (result.terminationStatus != 0) {
        if (text) return EngineOutcome::failure(verb + " failed with this error: " + *text);
        return EngineOutcome::failure(verb + " failed because an unknown error occurred.");
    }
    if (text)
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {done + " successfully, but with warnings: " + *text});
    return EngineOutcome::withResult(LPCompilerResultType::success, {done + " successfully."});
}

Task<EngineOutcome> RollupEngine::bundle(ToolRunner::Request request, bool ranBabel) {
    const std::string verb = ranBabel ? "Bundling/transpiling" : "Bundling";
    // Copied out before the request is moved from, since the failure message below needs it.
    const std::string folder = request.outputFolderToCreate.value_or("");
    ToolRunner::Result result;
    try {
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const ToolRunner::Failure& failure) {
        if (failure.kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed)
            co_return EngineOutcome::failure(verb + " failed because this output folder could not be created: \"" +
                                             folder + "\" Check permissions and try again.");
        co_return EngineOutcome::failure(verb + " failed: " + failure.what());
    } catch (const std::exception& error) {
        co_return EngineOutcome::failure(verb + " failed: " + error.what());
    }
    co_return outcomeFor(result, ranBabel);
}

EngineStepPlan RollupEngine::makePlan(const StepContext& context) {
    // The live file is dereferenced without a check, so the context must have one when the step is
    // planned.
    return makePlan(*context.liveFile(), context.step.inputPath, context.step.outputPath, context.liveGroup(),
                    context.result);
}

}  // namespace pelorin
