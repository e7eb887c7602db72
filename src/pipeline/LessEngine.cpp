/*
 * Turns a stylesheet's settings into a node command line and runs it. makePlan() gathers the
 * paths, stops when the compiler is missing or project code is held, copies the settings into
 * Options and wraps the result of arguments() in a request. run() passes that request to
 * compile(), which knows the file only by its arguments: it takes the input and output paths from
 * the last two, so arguments() has to keep them there. The source map's paths are corrected by a
 * callback that compile() hands to the shared outcome code.
 */
#include "pipeline/LessEngine.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/ProjectCodeApproval.h"
#include "pipeline/StepContext.h"
#include "pipeline/StylesheetCompilerOutcome.h"
#include "shared/NodeModulesFolders.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

constexpr const char* compilerDescription = "the Less compiler";

}  // namespace

LessEngine::LessEngine()
    : pathToLESSCompiler_(BundledTools::pathForTool("lessc", std::nullopt, "engines/node_modules/less/bin",
                                                    compilerDescription)) {}

LessEngine::LessEngine(std::string pathToLESSCompiler) : pathToLESSCompiler_(std::move(pathToLESSCompiler)) {}

std::vector<std::string> LessEngine::nodeModulesFolders(const std::string& inputPath,
                                                        const std::string& projectRoot) {
    return NodeModulesFolders::lookedUpFrom(fs::path(inputPath).parent_path().string(), projectRoot);
}

// The order is fixed: script, search folders, switches, input, output. Framework folders come
// before the node_modules folders.
std::vector<std::string> LessEngine::arguments(const Options& options) const {
    std::vector<std::string> args{pathToLESSCompiler_};
    // The path is joined to "-I" in one argument, so a folder such as "/fw two" needs no quoting.
    for (const std::string& path : options.frameworkPaths) args.push_back("-I" + path);
    for (const std::string& folder : nodeModulesFolders(options.inputPath, options.projectRoot))
        args.push_back("-I" + folder);
    args.push_back("--no-color");
    if (options.strictImports) args.push_back("--strict-imports");
    if (options.allowInsecureImports) args.push_back("--insecure");
    if (options.enableJavascript) args.push_back("--js");
    // An absent style becomes 0, and any number but 1 and 2 takes the last branch, so both an
    // absent style and 3 give parens-division. The URL style below works the same way and falls
    // back to off.
    const std::int64_t math = options.mathStyle.value_or(0);
    args.push_back(math == 1 ? "--math=always" : math == 2 ? "--math=parens" : "--math=parens-division");
    const std::int64_t urls = options.rewriteURLStyle.value_or(0);
    args.push_back(urls == 1 ? "--rewrite-urls=all" : urls == 2 ? "--rewrite-urls=local" : "--rewrite-urls=off");
    args.push_back(options.strictUnits ? "--strict-units=on" : "--strict-units=off");
    if (options.sourceMap) args.push_back("--source-map");
    // compile() reads the input as the second to last argument and the output as the last, so a
    // new switch has to be added above these two.
    args.push_back(options.inputPath);
    args.push_back(options.outputPath);
    return args;
}

std::string LessEngine::nodePath(const std::optional<std::string>& existing, const std::string& inputPath,
                                 const std::string& projectRootPath) {
    // For an input directly in the project root both entries name the same folder. An empty
    // existing value is treated like an absent one, so the result never starts with a colon.
    std::string ours =
        fs::path(inputPath).parent_path().string() + "/node_modules:" + projectRootPath + "/node_modules";
    if (existing && !existing->empty()) return *existing + ":" + ours;
    return ours;
}

std::optional<LessEngine::CompilePaths> LessEngine::compilePaths(const LPFile& file,
                                                                 const BuildTaskGroup& group,
                                                                 const char* kind) {
    const auto input = file.inputFullPath();
    const auto output = group.outputPathFor(file);
    // A file may have no project and a project no root folder. Either leaves rootPath empty, which
    // the check below turns into "no paths".
    LPProject* project = file.parentProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    const auto rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!input || input->empty() || !output || output->empty() || !rootPath || rootPath->empty() ||
        !file.isKindOf(kind))
        return std::nullopt;
    return CompilePaths{*input, *output, *rootPath, project};
}

ToolRunner::Request LessEngine::nodeCompilerRequest(std::vector<std::string> arguments,
                                                    const CompilePaths& paths, const BuildTaskGroup& group) {
    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    request.arguments = std::move(arguments);
    request.workingDirectory = fs::path(paths.input).parent_path().string();
    // The launch environment is the base, and only NODE_PATH is changed in it.
    request.environment = group.launchEnvironment();
    const auto existing = request.environment.find("NODE_PATH");
    // The right side of an assignment is evaluated first, so `existing` is compared with end()
    // before operator[] can add the entry.
    request.environment["NODE_PATH"] =
        nodePath(existing == request.environment.end() ? std::nullopt : std::optional<std::string>(existing->second),
                 paths.input, paths.projectRoot);
    // The staged output lies beside the output, so its folder is made
    // whatever the output's name looks like.
    request.outputFolderToCreate = fs::path(paths.output).parent_path().string();
    return request;
}

std::optional<std::string> LessEngine::heldPlugins(const LPFile& file, const CompilePaths& paths,
                                                   bool inlineScripts) {
    if (!paths.project) return std::nullopt;
    const ProjectCodeApproval::StylesheetHold hold =
        ProjectCodeApproval::stylesheetHold(paths.projectRoot, file, inlineScripts);
    // Either list is reason enough to hold the file: the code that was found, or what the search
    // could not follow. Only when both are empty may the plan go on.
    if (hold.code.empty() && hold.unfollowed.empty()) return std::nullopt;
    return ProjectCodeApproval::heldMessage(*paths.project, {}, {}, hold.code, hold.unfollowed);
}

EngineStepPlan LessEngine::makePlan(const LPFile& file, const BuildTaskGroup& group) const {
    // This has to come first: it also checks that the file is an LPFileLESS, which the unchecked
    // cast further down relies on.
    const auto paths = compilePaths(file, group, "LPFileLESS");
    if (!paths) return EngineStepPlan::failure(missingPathsMessage);
    if (pathToLESSCompiler_.empty())
        return EngineStepPlan::failure(BundledTools::missingComponentText(compilerDescription));
    const auto& less = static_cast<const LPFileLESS&>(file);
    // With inline JavaScript allowed, a stylesheet that holds some is the
    // project's code as much as a plug-in is.
    if (auto held = heldPlugins(file, *paths, less.enableJavascript().value_or(false)))
        return EngineStepPlan::failure(*held);

    Options options;
    options.inputPath = paths->input;
    options.outputPath = paths->output;
    options.frameworkPaths = ImportGraphWalks::activeFrameworkPaths(paths->project);
    options.projectRoot = paths->projectRoot;
    options.mathStyle = less.mathStyle();
    options.rewriteURLStyle = less.rewriteURLStyle();
    options.strictUnits = less.strictUnits().value_or(false);
    options.strictImports = less.strictImports().value_or(false);
    options.allowInsecureImports = less.allowInsecureImports().value_or(false);
    options.enableJavascript = less.enableJavascript().value_or(false);
    // The stored style depends on the build environment, so it is settled to a plain yes or no
    // here, for the environment of this group. A file without a style of its own gets no map.
    options.sourceMap = boolValue(less.sourceMapStyleOr(EnvironmentalBool::never, EnvironmentalBool::never),
                                  group.buildEnvironment());

    return EngineStepPlan::run(nodeCompilerRequest(arguments(options), *paths, group));
}

std::string LessEngine::mapWithSourcesRelativeToOutput(const std::string& mapText,
                                                       const std::string& inputPath,
                                                       const std::string& outputPath) {
    const fs::path inputFolder = fs::path(inputPath).parent_path().lexically_normal();
    const fs::path mapFolder = fs::path(outputPath).parent_path().lexically_normal();
    // With one folder for both, the sources are already relative to the right place, and the text
    // is returned byte for byte without being parsed.
    if (inputFolder == mapFolder) return mapText;
    // Parsing is told not to throw: a text that is not JSON gives a discarded value, which is not
    // an object, so the text comes back unchanged. The ordered type keeps the keys in the order
    // lessc wrote them.
    nlohmann::ordered_json map = nlohmann::ordered_json::parse(mapText, nullptr, false);
    if (!map.is_object() || !map.contains("sources") || !map["sources"].is_array()) return mapText;
    for (auto& source : map["sources"]) {
        if (!source.is_string()) continue;
        const std::string text = source.get<std::string>();
        if (text.find("://") != std::string::npos) continue;
        // With input folder /p/less and map folder /p/css, "part.less" becomes /p/less/part.less
        // and then "../less/part.less". An absolute path skips the first step but is made relative
        // as well.
        const fs::path full = (fs::path(text).is_absolute() ? fs::path(text) : inputFolder / text).lexically_normal();
        source = full.lexically_relative(mapFolder).generic_string();
    }
    return map.dump();
}

Task<EngineOutcome> LessEngine::compile(ToolRunner::Request request) {
    StylesheetCompilerOutcome::Compiler compiler;
    compiler.description = "the Less compiler";
    compiler.tool = CompilerMessages::Tool::less;
    compiler.launchFailurePrefix = "The Less compiler failed to launch. ";
    const std::size_t count = request.arguments.size();
    // With fewer than two arguments there are no paths to read, so the map is left alone and the
    // subtraction below cannot wrap around.
    if (count >= 2) {
        // The two paths are copied into the callback, because the request they come from is moved
        // away before the callback can run.
        compiler.editMap = [input = request.arguments[count - 2], output = request.arguments[count - 1]](
                               std::string& map) { map = mapWithSourcesRelativeToOutput(map, input, output); };
    }
    Task<EngineOutcome> run = StylesheetCompilerOutcome::run(std::move(request), std::move(compiler));
    co_return co_await run;
}

EngineStepPlan LessEngine::makePlan(const StepContext& context) const {
    // The context must have a live file at this point, as it is dereferenced directly.
    return makePlan(*context.liveFile(), context.liveGroup());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> LessEngine::run(ToolRunner::Request request, ResolvedStep) {
    // The resolved step is not used: the request already carries all that compile() reads.
    return compile(std::move(request));
}

}  // namespace pelorin
