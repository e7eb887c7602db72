/*
 * Turns a stylesheet and its project's settings into one Node run of PostCSS, and turns that run's
 * output into a result message. makePlan first has makeScript collect the parameters as JSON,
 * together with notes on whether the step has work to do and which project code it would load.
 * From those notes it skips the step, fails it, holds it until the project's code is approved, or
 * builds the request. The request then goes through run and process, and outcomeFor judges the
 * finished process by its exit status and its two output streams.
 */
#include "pipeline/PostCSSEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "model/PurgeCSSSettings.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/OutputInMemory.h"
#include "pipeline/ProjectCodeApproval.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/StagedOutput.h"
#include "pipeline/StepContext.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {


// The template is built on the first call and shared by later plans.
const ScriptTemplate& postcssTemplate() {
    static const ScriptTemplate script("postcssAPI", "js", "PostCSS");
    return script;
}

// The error_code overload makes a missing or unreadable path count as false instead of throwing.
bool isReachable(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Gives nothing when the stored value is no integer or no known setting, so callers can tell "not
// set" from "off in this environment"; the callers here treat both as false.
std::optional<bool> environmental(const Value& raw, int buildEnvironment) {
    const auto number = raw.toInteger();
    if (!number) return std::nullopt;
    const auto value = environmentalBoolFromRawValue(*number);
    if (!value) return std::nullopt;
    return boolValue(*value, buildEnvironment);
}

// The characters form a set, not a sequence, and only the two ends are touched: trimming quotes
// from 'a'b' leaves a'b. Text made only of those characters gives an empty string.
std::string trimmed(const std::string& text, const char* characters) {
    const auto begin = text.find_first_not_of(characters);
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(characters);
    return text.substr(begin, end - begin + 1);
}

std::optional<std::string> readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A safelist or blocklist entry stored between slashes is a pattern: the
// script makes a regular expression of it.
json patternOrText(const std::string& stored) {
    // The size check keeps a lone "/", which is both first and last character, from being taken as
    // a pattern. "/^btn-/" becomes {"pattern": "^btn-"}; any other entry is plain text and loses
    // its surrounding quotes.
    if (stored.size() >= 2 && stored.front() == '/' && stored.back() == '/')
        return json{{"pattern", stored.substr(1, stored.size() - 2)}};
    return PostCSSEngine::trimmedPurgeEntry(stored);
}

}  // namespace

// Splits at commas and drops blank pieces, so "last 2 versions, , ie 11" gives two queries. The
// default applies only when no text is stored; a stored empty text gives an empty list.
std::vector<std::string> PostCSSEngine::browsersList(const std::optional<std::string>& text) {
    std::vector<std::string> pieces;
    std::stringstream all(text.value_or(defaultBrowsersList));
    std::string piece;
    while (std::getline(all, piece, ',')) {
        piece = trimmed(piece, " \t\r\n");
        if (!piece.empty()) pieces.push_back(piece);
    }
    return pieces;
}

bool PostCSSEngine::browsersListLoadsCode(const std::vector<std::string>& queries) {
    // Anywhere in a query, whatever its case and spacing: browserslist also
    // reads "... or extends x" and "... and extends x", and "browserslist
    // config" reads the project's own configuration, which may extend a
    // package in turn.
    for (const std::string& query : queries) {
        // Runs of white space become one space and letters become lower case, so "Browserslist
        // Config" is still found by the plain search below. The casts to unsigned char are needed
        // because the ctype functions are undefined for negative values.
        std::string words;
        for (const char c : query) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                if (!words.empty() && words.back() != ' ') words += ' ';
            } else {
                words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        // A plain substring match leans towards true: a query that merely contains "extends" is
        // treated as loading code.
        if (words.find("extends") != std::string::npos ||
            words.find("browserslist config") != std::string::npos)
            return true;
    }
    return false;
}

std::string PostCSSEngine::trimmedPurgeEntry(const std::string& entry) { return trimmed(entry, "'\"`"); }

// Returns 0 when the manifest is broken, has no version text or names a version outside 2 to 4.
// Parsing with exceptions off gives a discarded value for bad JSON, which then fails the is_object
// test.
int PostCSSEngine::tailwindMajorVersion(const std::string& packageJsonText) {
    const json manifest = json::parse(packageJsonText, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) return 0;
    const std::string version = manifest["version"].get<std::string>();
    if (version.starts_with("4")) return 4;
    if (version.starts_with("3")) return 3;
    if (version.starts_with("2")) return 2;
    return 0;
}

// True from version 4.1 on: "4.1.3" and "5.0" pass, "4.0.9" does not. Both numbers must be
// readable, so a bare "4" gives false.
bool PostCSSEngine::tailwindTakesSourceExclusions(const std::string& packageJsonText) {
    const json manifest = json::parse(packageJsonText, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string()) return false;
    const std::string version = manifest["version"].get<std::string>();
    int major = 0;
    int minor = 0;
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) != 2) return false;
    return major > 4 || (major == 4 && minor >= 1);
}

// Collects the script's parameters and records why the step should run. The caller must read
// shouldRun and parametersJson together: shouldRun false means there is nothing to do, while
// shouldRun true without parametersJson means an error has already been added to the result.
PostCSSEngine::Script PostCSSEngine::makeScript(const LPFile& file, const std::string& readingFileAt,
                                                StandardResult& result,
                                                const std::optional<std::string>& outputPath,
                                                const std::optional<std::string>& namedOutputPath,
                                                const OutputInMemory* input) {
    Script script;
    LPProject* project = file.parentProject();
    const auto output = outputPath ? outputPath : file.outputFullPath();
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    if (!project || !output || output->empty() || !root || root->empty() || !settings) {
        result.addResultMessage(missingOnDiskMessage);
        // The type is only ever raised, so a graver result recorded earlier is kept.
        if (result.resultType() < LPCompilerResultType::error) result.setResultType(LPCompilerResultType::error);
        // Without this the caller would skip the step quietly instead of reporting the error.
        script.shouldRun = true;
        return script;
    }
    const int environment = result.buildEnvironment();
    const fs::path R(*root);

    json p;
    p["postCSSConfigFilePath"] = nullptr;
    // A configuration file is reason enough to run, even with every other option off. The .js file
    // wins when both exist.
    if (isReachable(R / "postcss.config.js")) {
        p["postCSSConfigFilePath"] = (R / "postcss.config.js").string();
        script.shouldRun = true;
    } else if (isReachable(R / "postcss.config.mjs")) {
        p["postCSSConfigFilePath"] = (R / "postcss.config.mjs").string();
        script.shouldRun = true;
    }
    p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
    p["projectNodeModulesFolderFullPath"] = (R / "node_modules").string();
    // A staged output is read and written through the folder opened for it,
    // so that a link put at the folder's name meanwhile leads nowhere; the
    // names in the map are the output's own.
    bool unreachable = false;
    const std::optional<std::string> throughFolder =
        StagedOutput::pathThroughOpenedFolder(*output, &unreachable);
    if (unreachable) {
        // The message names the final folder when one is known, because the path being written may
        // be a staged one.
        result.addResultMessage(
            "The output was not written because a symbolic link now stands on the way to its "
            "folder, and outputs are never written through one: " +
            fs::path(namedOutputPath.value_or(*output)).parent_path().string());
        if (result.resultType() < LPCompilerResultType::error)
            result.setResultType(LPCompilerResultType::error);
        script.shouldRun = true;
        return script;
    }
    // When this step reads the very file it will write, it must read through the same opened
    // folder; other inputs keep their ordinary path.
    p["inputFullPath"] = throughFolder && readingFileAt == *output ? *throughFolder : readingFileAt;
    p["outputFullPath"] = throughFolder.value_or(*output);
    // Passed only when the path written differs from the output's final name, either because it is
    // staged or because it is reached through the opened folder.
    if (namedOutputPath && (*namedOutputPath != *output || throughFolder))
        p["outputNamedFullPath"] = *namedOutputPath;

    // Imports.
    bool shouldCSSImport = false;
    json importPaths = json::array();
    if (file.isKindOf("LPFileCSS")) {
        // An unset choice leaves the import paths empty. A stored "off" still fills them, but
        // gives the step no reason to run.
        if (const auto combine = static_cast<const LPFileCSS&>(file).combineImports()) {
            shouldCSSImport = *combine;
            if (shouldCSSImport) script.shouldRun = true;
            for (const std::string& path : ImportGraphWalks::activeFrameworkPaths(project)) importPaths.push_back(path);
        }
    }

    // Tailwind.
    int tailwindVersion = 0;
    p["twConfigFileFullPath"] = nullptr;
    // Either flag makes the step run, even if no installed Tailwind is found; the version then
    // stays 0. Importing Tailwind also turns on import inlining, whatever the file's own setting
    // says.
    if (file.attributeFlagsHas(AttributeFlag::holdsTailwindDirectives) ||
        file.attributeFlagsHas(AttributeFlag::importsTailwind)) {
        script.shouldRun = true;
        if (file.attributeFlagsHas(AttributeFlag::importsTailwind)) shouldCSSImport = true;
        if (auto manifest = readText(R / "node_modules/tailwindcss/package.json")) {
            tailwindVersion = tailwindMajorVersion(*manifest);
            // Tailwind 4 reads the project's files for the class names they
            // use; the project's configuration file holds Pelorin's words,
            // which are no class names.
            if (tailwindVersion == 4 && tailwindTakesSourceExclusions(*manifest)) {
                json excluded = json::array();
                for (const char* name : {"config.pelorin3", ".config.pelorin3"})
                    excluded.push_back((R / name).string());
                p["tailwindExcludedSources"] = excluded;
            }
        }
        // Tailwind 4 resolves imports itself. This has to come after both places that can switch
        // inlining on, since it overrides them.
        if (tailwindVersion == 4) shouldCSSImport = false;
        if (isReachable(R / "tailwind.config.js")) p["twConfigFileFullPath"] = (R / "tailwind.config.js").string();
    }
    p["shouldCSSImport"] = shouldCSSImport;
    p["cssImportPaths"] = importPaths;
    p["tailwindMajorVersion"] = tailwindVersion;
    // Decides later whether a warm worker may be used. A PostCSS configuration or a recognised
    // Tailwind version is enough, as both bring in code from the project's folder.
    script.loadsProjectCode = !p["postCSSConfigFilePath"].is_null() || tailwindVersion != 0;
    if (!p["postCSSConfigFilePath"].is_null())
        script.projectCodeFiles.push_back(fs::path(p["postCSSConfigFilePath"].get<std::string>()).filename());
    // Tailwind 2 and 3 find their configuration file themselves.
    if (tailwindVersion == 2 || tailwindVersion == 3)
        for (const char* name :
             {"tailwind.config.js", "tailwind.config.cjs", "tailwind.config.mjs", "tailwind.config.ts"})
            if (isReachable(R / name)) script.projectCodeFiles.push_back(name);
    // Adds files in the order found and leaves out those already listed. Repeats are normal here:
    // when the step reads the source file itself, both stylesheet scans below return the same
    // files.
    auto addOwn = [&script](const std::vector<std::string>& files) {
        for (const std::string& f : files)
            if (std::find(script.ownCodeFiles.begin(), script.ownCodeFiles.end(), f) ==
                script.ownCodeFiles.end())
                script.ownCodeFiles.push_back(f);
    };
    // The packages of the project's node_modules it loads (its Tailwind, the
    // plug-ins its configuration names) are the project's code as much as
    // its configuration files are.
    if (script.loadsProjectCode) addOwn(ProjectCodeApproval::postCSSPackageFiles(*root, tailwindVersion));
    // Tailwind loads the files a stylesheet's @plugin and @config rules name,
    // from the stylesheet it is given (and the source it came from).
    if (tailwindVersion != 0) {
        if (const auto source = file.inputFullPath())
            addOwn(ProjectCodeApproval::stylesheetCodeFiles(*root, *source));
        // Text held in memory is scanned in place of the file's contents, because it is the
        // stylesheet this step was handed; the path still says where it belongs.
        if (input)
            addOwn(ProjectCodeApproval::stylesheetCodeFiles(*root, readingFileAt, input->css));
        else
            addOwn(ProjectCodeApproval::stylesheetCodeFiles(*root, readingFileAt));
    }

    // Autoprefixer.
    const bool autoprefix =
        capabilityValue(file, FileCapability::PostCSSable, "shouldRunAutoprefixer").toBool().value_or(false);
    if (autoprefix) script.shouldRun = true;
    p["shouldAutoprefix"] = autoprefix;
    p["apGridValue"] = settings->autoprefixerEnableIEGrid().value_or(false);
    const std::vector<std::string> browsers = browsersList(settings->browserslistString());
    p["apBrowserslistValue"] = browsers;
    // The two flags differ on purpose. Such a query rules out a warm worker even with Autoprefixer
    // off, but approval of the packages and the configuration is asked for only when Autoprefixer
    // will really run.
    if (browsersListLoadsCode(browsers)) {
        script.loadsProjectCode = true;
        script.browsersListExtends = autoprefix;
        // Browserslist reads the configuration nearest the stylesheet (never
        // one above the project: its walk stops at the project's folder).
        if (autoprefix)
            for (const std::optional<std::string>& from :
                 {file.inputFullPath(), std::optional(readingFileAt)})
                if (from)
                    if (auto config = ProjectCodeApproval::browsersListConfigFor(*root, *from))
                        if (std::find(script.ownCodeFiles.begin(), script.ownCodeFiles.end(), *config) ==
                            script.ownCodeFiles.end())
                            script.ownCodeFiles.push_back(*config);
    }
    // Decides whether Autoprefixer may line up prefixed declarations under each other, which only
    // makes sense in output that is not minified. Each language keeps its style in a different
    // setting, and an unset style gives false in every branch: Less and Stylus fall back to their
    // minified style, Sass needs a stored number, and plain CSS ends in value_or(false).
    bool cascade = false;
    if (hasCapability(file, FileCapability::SassFile)) {
        const auto style = capabilityValue(file, FileCapability::SassFile, "outputStyle").toInteger();
        cascade = style && *style != static_cast<std::int64_t>(SassOutputStyle::compressed);
    } else if (file.isKindOf("LPFileLESS") || file.isKindOf("LPFileSTYLUS")) {
        // Only a stored style other than the minified one keeps the cascade.
        cascade = file.isKindOf("LPFileLESS")
                      ? static_cast<const LPFileLESS&>(file).outputStyleOr(LessOutputStyle::minified) !=
                            LessOutputStyle::minified
                      : static_cast<const LPFileSTYLUS&>(file).outputStyleOr(StylusOutputStyle::compressed) !=
                            StylusOutputStyle::compressed;
    } else if (file.isKindOf("LPFileCSS")) {
        cascade = environmental(capabilityValue(file, FileCapability::PostCSSable, "cssoStyle"), environment)
                      .value_or(false);
    }
    p["apCascadeBool"] = cascade;

    // PurgeCSS.
    const bool purge =
        environmental(capabilityValue(file, FileCapability::PostCSSable, "purgeCSSStyle"), environment)
            .value_or(false);
    if (purge) script.shouldRun = true;
    p["shouldPurgeCSS"] = purge;
    PurgeCSSSettings purgeSettings;
    // A project without stored PurgeCSS settings uses the defaults of a freshly made
    // PurgeCSSSettings.
    if (LPPurgeCSSSettings* entity = settings->purgeCSSSettings()) purgeSettings = PurgeCSSSettings(*entity);
    // Content and skipped entries only lose their quotes, while safelist and blocklist entries may
    // also become patterns. The lists are filled even when purging is off, so the script finds the
    // same keys in each run.
    json content = json::array(), safelist = json::array(), blocklist = json::array(), skipped = json::array();
    for (const auto& e : purgeSettings.contentEntries) content.push_back(trimmedPurgeEntry(e));
    for (const auto& e : purgeSettings.skippedEntries) skipped.push_back(trimmedPurgeEntry(e));
    for (const auto& e : purgeSettings.safelistEntries) safelist.push_back(patternOrText(e));
    for (const auto& e : purgeSettings.blocklistEntries) blocklist.push_back(patternOrText(e));
    p["purgeCSSContent"] = content;
    p["purgeCSSSafelistContent"] = safelist;
    p["purgeCSSBlocklistContent"] = blocklist;
    p["purgeCSSSkippedEntriesContent"] = skipped;
    p["purgeCSSKeyframes"] = purgeSettings.removeKeyframes;
    p["purgeCSSFonts"] = purgeSettings.removeFontFace;
    p["purgeCSSVariables"] = purgeSettings.removeVariables;

    // Source maps: an external map beside the output.
    const bool writeSourceMap =
        environmental(capabilityValue(file, FileCapability::PostCSSable, "sourceMapStyle"), environment)
            .value_or(false);
    p["writeSourceMap"] = writeSourceMap;

    // The parameters are fixed here without the stylesheet text, as the form to fall back on. A
    // parameter added to p below this line reaches the script only if the second dump is used.
    script.parametersJson = p.dump();
    // A map given in memory that this step would not write again is left
    // to the files, where it stays beside the output.
    if (input && script.shouldRun && (!input->sourceMap || writeSourceMap)) {
        p["inputCSS"] = input->css;
        if (input->sourceMap) p["inputMap"] = *input->sourceMap;
        std::string withInput = p.dump();
        // The limit applies to the whole serialised text, not to the stylesheet alone. Above it
        // the first form stays in place and the script reads the input from its file.
        if (withInput.size() <= mostParametersWithInput) {
            script.parametersJson = std::move(withInput);
            script.readsInputInMemory = true;
        }
    }
    return script;
}

// The order of the checks matters: skip first, then errors, then approval, and only then the
// request. No plan that could start Node is returned before the project's code has been checked.
EngineStepPlan PostCSSEngine::makePlan(const LPFile& file, const std::string& readingFileAt,
                                       const BuildTaskGroup& group, StandardResult& result,
                                       OutputInMemory* input) {
    const std::optional<std::string> writing = group.outputPathFor(file);
    const std::optional<std::string> named = writing ? std::optional(group.finalPathOf(*writing)) : std::nullopt;
    Script script = makeScript(file, readingFileAt, result, writing, named, input);
    if (!script.shouldRun) return EngineStepPlan::skip();
    // If makeScript has already put an error into the result, the plan fails without a second
    // message; otherwise the general one is given.
    const auto failure = [&]() {
        if (result.resultType() == LPCompilerResultType::error) return EngineStepPlan::failure();
        return EngineStepPlan::failure(cannotRunMessage);
    };
    if (!script.parametersJson) return failure();
    LPProject* project = file.parentProject();
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    const auto output = group.outputPathFor(file);
    if (!root || !output) return failure();
    // Packages are looked up only when an extending query will be used by Autoprefixer. A message
    // from heldMessage means the code may not run yet, and it becomes the step's failure text.
    if (!script.projectCodeFiles.empty() || script.browsersListExtends || !script.ownCodeFiles.empty()) {
        std::vector<std::string> packages;
        if (script.browsersListExtends) packages = ProjectCodeApproval::codeOf(*project).browsersListPackages;
        if (auto held = ProjectCodeApproval::heldMessage(*project, script.projectCodeFiles, packages,
                                                         script.ownCodeFiles))
            return EngineStepPlan::failure(*held);
    }

    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    // Has to come before the template's arguments so that Node takes it as its own option; it
    // makes Node read the script text as CommonJS.
    request.arguments = {"--input-type=commonjs"};
    try {
        const std::vector<std::string> node = postcssTemplate().nodeArguments(*script.parametersJson);
        request.arguments.insert(request.arguments.end(), node.begin(), node.end());
    } catch (const ScriptTemplate::Missing& missing) {
        return EngineStepPlan::failure(missing.what());
    }
    request.workingDirectory = *root;
    request.environment = group.launchEnvironment();
    // Stops Browserslist's upward search for a configuration at the project's folder, which
    // makeScript counts on when it lists the configuration to approve. It is set after the group's
    // environment is copied in, so it replaces a value from there.
    request.environment["BROWSERSLIST_ROOT_PATH"] = *root;
    request.outputFolderToCreate = fs::path(*output).parent_path().string();
    // Code from a project is kept out of workers that are reused, where whatever it changed could
    // carry over into later runs. The project's folder is given as the owner of the warm worker.
    request.mayRunWarm = !script.loadsProjectCode;
    request.warmWorkerOwner = *root;
    // Set last, so the text counts as taken only when a plan to run is returned and the parameters
    // really carry it. On a failed plan, or when the text was too long, it is left as it was.
    if (input && script.readsInputInMemory) input->taken = true;
    return EngineStepPlan::run(std::move(request));
}

// The script's standard output is treated as the chain of plug-ins and its standard error as the
// problems. The exit status decides whether those problems are errors or mere warnings, and each
// mix of present and absent texts has its own message.
EngineOutcome PostCSSEngine::outcomeFor(const ToolRunner::Result& result) {
    static const std::string preview =
        "warn - Preview features are not covered by semver, may introduce breaking changes, and can change at any "
        "time.";
    std::optional<std::string> errorText = result.trimmedStandardError();
    if (errorText) {
        // Removes each copy of this notice so that it does not turn a good run into a warning.
        // Every pass shortens the text, so the loop ends. Trimming comes afterwards because the
        // removal can leave blank lines behind.
        for (auto at = errorText->find(preview); at != std::string::npos; at = errorText->find(preview))
            errorText->erase(at, preview.size());
        errorText = ToolRunner::trimmedString(*errorText);
    }
    std::optional<std::string> chain;
    if (!result.standardOutput.empty() && ToolRunner::trimmedString(result.standardOutput + "x"))
        chain = result.standardOutput;

    // With a non-zero status the result is a failure whatever was printed; the chain is still
    // shown, since it tells which plug-ins were involved.
    if (result.terminationStatus != 0) {
        if (chain && errorText)
            return EngineOutcome::failure("PostCSS tried to run this chain of plugins:\n\n" + *chain +
                                          "\n\nBut there were errors:\n\n" + *errorText);
        if (chain)
            return EngineOutcome::failure("PostCSS tried to run this chain of plugins:\n\n" + *chain +
                                          "\n\nBut an unknown error occurred.");
        if (errorText) return EngineOutcome::failure("PostCSS failed. " + *errorText);
        return EngineOutcome::failure("PostCSS failed because an unknown error occurred.");
    }
    using R = LPCompilerResultType;
    // The run succeeded, yet anything left on standard error lowers the result to a warning.
    if (chain && errorText)
        return EngineOutcome::withResult(R::warning, {"PostCSS ran this chain of plugins successfully:\n\n" + *chain +
                                                      "\n\nBut there were warnings:\n\n" + *errorText});
    if (chain) return EngineOutcome::withResult(R::success, {"PostCSS ran this chain of plugins successfully:\n\n" + *chain});
    if (errorText)
        return EngineOutcome::withResult(R::warning, {"PostCSS ran successfully, but there were warnings:\n\n" + *errorText});
    return EngineOutcome::withResult(R::success, {"PostCSS ran successfully."});
}

// The first callback judges a process that ended, whatever its status. The second turns an
// exception into a failure outcome, so the caller gets a message in both cases.
Task<EngineOutcome> PostCSSEngine::process(ToolRunner::Request request) {
    return ToolRunner::runJudged(
        std::move(request), [](const ToolRunner::Result& result) { return outcomeFor(result); },
        [](const std::exception& error, const std::string&) {
            return EngineOutcome::failure(std::string("PostCSS failed. ") + error.what());
        });
}

// The step's input path becomes the file to read, which need not be the source file: an earlier
// step may have written it.
EngineStepPlan PostCSSEngine::makePlan(const StepContext& context) {
    return makePlan(*context.liveFile(), context.step.inputPath, context.liveGroup(), context.result,
                    context.inputInMemory);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> PostCSSEngine::run(ToolRunner::Request request, ResolvedStep) {
    // The resolved step is not needed any more, because makePlan has already put the paths and
    // parameters into the request.
    return process(std::move(request));
}

}  // namespace pelorin
