/*
 * Plans and runs the compile of one Stylus file with the bundled node tools. Planning checks the
 * file and its group, gathers the settings into Options, turns these into a command line and wraps
 * it in a request; running hands that request to the staged run shared with Less. The tools' paths
 * are set at construction, and an empty path stands for a missing tool, which planning reports
 * instead of launching anything.
 */
#include "pipeline/StylusEngine.h"

#include <filesystem>
#include <system_error>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/LessEngine.h"
#include "pipeline/StepContext.h"
#include "pipeline/StylesheetCompilerOutcome.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Kept as 64-bit integers so that they can be tested with & against the project's mask, which is a
// number.
constexpr std::int64_t kUsesNib = static_cast<std::int64_t>(ProjectUse::nib);
constexpr std::int64_t kUsesJeet = static_cast<std::int64_t>(ProjectUse::jeet);

// The resource's path, or the empty text when nothing is there.
std::string lookUp(const std::string& folder, const std::string& name) {
    const fs::path candidate = fs::path(BundledTools::resourcePath(folder)) / name;
    // With an error code exists does not throw, so a path that cannot be examined counts as
    // missing.
    std::error_code error;
    return fs::exists(candidate, error) ? candidate.string() : std::string();
}

}  // namespace

StylusEngine::StylusEngine()
    : pathToSTYLUSCompiler_(lookUp("engines/node_modules/stylus/bin", "stylus")),
      pathToNib_(lookUp("engines/node_modules/nib/lib", "nib.js")),
      // Jeet's package folder: its jeet.styl is what `@import 'jeet'` finds.
      pathToJeet_(lookUp("engines/jeet", "jeet.styl").empty() ? std::string()
                                                              : BundledTools::resourcePath("engines/jeet")) {
    // Only the first missing part is shown, in the order compiler, Nib, Jeet, so there is one
    // error even when all three are gone. Construction still completes, and planning checks again
    // for what a project really uses.
    const char* missing = pathToSTYLUSCompiler_.empty() ? "the Stylus compiler"
                          : pathToNib_.empty()          ? "the Nib library for Stylus"
                          : pathToJeet_.empty()         ? "the Jeet library for Stylus"
                                                        : nullptr;
    if (missing) BundledTools::showMissingComponentsError(BundledTools::missingComponentText(missing));
}

// Takes the paths as given, without a lookup and without showing an error.
StylusEngine::StylusEngine(std::string pathToSTYLUSCompiler, std::string pathToNib, std::string pathToJeet)
    : pathToSTYLUSCompiler_(std::move(pathToSTYLUSCompiler)),
      pathToNib_(std::move(pathToNib)),
      pathToJeet_(std::move(pathToJeet)) {}

// With compression and a source map on, and no import folders or libraries, the result is:
// compiler script, -c, --sourcemap, input, --out, output. The script comes first because node runs
// it.
std::vector<std::string> StylusEngine::arguments(const Options& options) const {
    std::vector<std::string> args{pathToSTYLUSCompiler_};
    for (const std::string& path : options.frameworkPaths) args.insert(args.end(), {"-I", path});
    for (const std::string& folder : LessEngine::nodeModulesFolders(options.inputPath, options.projectRoot))
        args.insert(args.end(), {"-I", folder});
    if (options.compressed) args.push_back("-c");
    // No debug style counts as 0, and 0 or a value outside 1 to 3 adds no flag; 3 is the two
    // others together.
    switch (options.debugStyle.value_or(0)) {
        case 1: args.push_back("--line-numbers"); break;
        case 2: args.push_back("--firebug"); break;
        case 3: args.insert(args.end(), {"--firebug", "--line-numbers"}); break;
        default: break;
    }
    if (options.resolveURL) args.push_back("--resolve-url");
    if (options.includeCSS) args.push_back("--include-css");
    if (options.sourceMap) args.push_back("--sourcemap");
    // Nib is a script that stylus loads as a plugin with -u, while Jeet is Stylus source and only
    // needs its folder among the import paths. Both paths must be non-empty here, which makePlan
    // checks beforehand.
    if (options.usesSpecialToolsMask & kUsesNib) args.insert(args.end(), {"-u", pathToNib_});
    if (options.usesSpecialToolsMask & kUsesJeet) args.insert(args.end(), {"-I", pathToJeet_});
    args.push_back(options.inputPath);
    args.push_back("--out");
    // Must stay the last argument: StylesheetCompilerOutcome::run takes the last one for the
    // output path and replaces it with the staged name.
    args.push_back(options.outputPath);
    return args;
}

EngineStepPlan StylusEngine::makePlan(const LPFile& file, const BuildTaskGroup& group) const {
    const auto paths = LessEngine::compilePaths(file, group, "LPFileSTYLUS");
    if (!paths) return EngineStepPlan::failure(missingPathsMessage);
    if (auto held = LessEngine::heldPlugins(file, *paths)) return EngineStepPlan::failure(*held);
    // The cast is unchecked and relies on compilePaths having accepted the file as an
    // LPFileSTYLUS, so it has to stay below that check.
    const auto& stylus = static_cast<const LPFileSTYLUS&>(file);

    Options options;
    options.inputPath = paths->input;
    options.outputPath = paths->output;
    options.frameworkPaths = ImportGraphWalks::activeFrameworkPaths(paths->project);
    options.projectRoot = paths->projectRoot;
    options.usesSpecialToolsMask = paths->project->usesSpecialToolsMask().value_or(0);
    // A library counts as missing only when the project uses it: with Jeet absent and only Nib in
    // the mask, the plan goes ahead. A project without a mask uses neither.
    const char* missing =
        pathToSTYLUSCompiler_.empty()                                       ? "the Stylus compiler"
        : (options.usesSpecialToolsMask & kUsesNib) && pathToNib_.empty()   ? "the Nib library for Stylus"
        : (options.usesSpecialToolsMask & kUsesJeet) && pathToJeet_.empty() ? "the Jeet library for Stylus"
                                                                            : nullptr;
    if (missing) return EngineStepPlan::failure(BundledTools::missingComponentText(missing));
    options.compressed = stylus.outputStyleOr(StylusOutputStyle::normal) == StylusOutputStyle::compressed;
    options.debugStyle = stylus.debugStyle();
    options.resolveURL = stylus.resolveRelativeURLS().value_or(false);
    options.includeCSS = stylus.importCSS().value_or(false);
    // The setting can depend on the environment, so it is settled here against the group's build
    // environment; a file without one gets no map.
    options.sourceMap = boolValue(stylus.sourceMapStyleOr(EnvironmentalBool::never, EnvironmentalBool::never),
                                  group.buildEnvironment());

    ToolRunner::Request request = LessEngine::nodeCompilerRequest(arguments(options), *paths, group);
    // Silences node's own warnings. They go to standard error, where any text would turn a
    // successful compile into one with warnings.
    request.environment["NODE_NO_WARNINGS"] = "1";
    return EngineStepPlan::run(std::move(request));
}

Task<EngineOutcome> StylusEngine::compile(ToolRunner::Request request) {
    StylesheetCompilerOutcome::Compiler compiler;
    compiler.description = "the Stylus compiler";
    // Naming the tool lets a failure be split into error and warnings and given a place in the
    // source.
    compiler.tool = CompilerMessages::Tool::stylus;
    compiler.launchFailurePrefix = "The Stylus compiler failed to launch. ";
    // stylus takes an --out path not ending in ".css" for a folder.
    compiler.stagedEnding = ".pelorin-tmp.css";
    Task<EngineOutcome> run = StylesheetCompilerOutcome::run(std::move(request), std::move(compiler));
    co_return co_await run;
}

EngineStepPlan StylusEngine::makePlan(const StepContext& context) const {
    // Dereferences the live file without a test; the registry's executor looks the file up and
    // refuses a missing one before it asks for a plan.
    return makePlan(*context.liveFile(), context.liveGroup());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> StylusEngine::run(ToolRunner::Request request, ResolvedStep) {
    // The resolved step is not needed, as the settings are already in the request's arguments.
    return compile(std::move(request));
}

}  // namespace pelorin
