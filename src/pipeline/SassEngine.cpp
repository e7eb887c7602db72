/*
 * Compiles stylesheets with Dart Sass, from a project file's settings to the outcome shown for the
 * build. makePlan turns the settings into a command line; run turns that back into a
 * SassCompileRequest and passes it to runDartSass. There the shared compiler host, if any, is
 * tried first through compileWarm, and the command line runs when that gives no answer, unless the
 * compile was stopped or timed out. Both ways yield a ToolRunner::Result, so outcomeFor words them
 * alike. Output is staged and installed after a run without error, except where the step's output
 * path is itself a staged one and the host answered.
 */
#include "pipeline/SassEngine.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/CompilerMessages.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/SassCommandLineOutput.h"
#include "pipeline/SassCompilerHost.h"
#include "pipeline/StagedOutput.h"
#include "pipeline/StepContext.h"
#include "platform/BeneathFolder.h"
#include "platform/PathContainment.h"
#include "platform/Utf8.h"
#include "platform/WorkerPool.h"
#include "shared/NodeModulesFolders.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Widened to 64 bits to be tested against the project's stored usesSpecialToolsMask in
// arguments().
constexpr std::int64_t kUsesBourbon = static_cast<std::int64_t>(ProjectUse::bourbon);
constexpr std::int64_t kUsesNeat = static_cast<std::int64_t>(ProjectUse::bourbonNeat);
constexpr std::int64_t kUsesSusy = static_cast<std::int64_t>(ProjectUse::susy);
constexpr std::int64_t kUsesFoundation = static_cast<std::int64_t>(ProjectUse::foundation);
constexpr std::int64_t kUsesJeet = static_cast<std::int64_t>(ProjectUse::jeet);

std::string folderOfStaged(const StagedOutput& staged) {
    return fs::path(staged.stagedPath()).parent_path().string();
}

// The names between the slashes of `path`.
std::vector<std::string> segmentsOf(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // Empty names are dropped: "/a//b/" gives a and b, and an empty path gives nothing.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) segments.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return segments;
}

// A segment of a URL's path with its %XX escapes decoded.
std::string percentDecoded(const std::string& segment) {
    std::string decoded;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // Both digits must lie inside the segment and be hexadecimal, so std::stoi cannot throw;
        // "a%20b" becomes "a b", while a '%' without two such digits is kept as it stands.
        if (segment[i] == '%' && i + 2 < segment.size() &&
            std::isxdigit(static_cast<unsigned char>(segment[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(segment[i + 2]))) {
            decoded += static_cast<char>(std::stoi(segment.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += segment[i];
        }
    }
    return decoded;
}

// Where Dart Sass on the command line writes the staged output: through
// the folder opened for it, handed to it as its descriptor 3.
constexpr std::string_view kOpenedOutputFolder = "/proc/self/fd/3";

// The tool request for the run, writing to the staged output. Dart Sass
// writes by path: it is handed the staged output's folder opened and writes
// through it, so that a link swapped in for the folder meanwhile gets
// nothing (sourcesRelativeToOutput then mends the map's names).
ToolRunner::Request toolRequest(const SassCompileRequest& request, StagedOutput& staged) {
    ToolRunner::Request tool;
    tool.executablePath = request.dartExecutablePath;
    tool.arguments = request.arguments;
    // Relies on arguments() putting the output path last. With any other last argument the command
    // line is passed on unchanged and no folder is opened.
    if (!tool.arguments.empty() && tool.arguments.back() == request.outputPath) {
        // Without an opened folder the tool gets the staged path by name. Callers test
        // outputFolder to learn which way was taken, since only the opened folder calls for
        // mending the source map.
        tool.outputFolder = staged.folderForTool();
        tool.outputFolderPath = folderOfStaged(staged);
        tool.arguments.back() = tool.outputFolder ? std::string(kOpenedOutputFolder) + "/" +
                                                        fs::path(staged.stagedPath()).filename().string()
                                                  : staged.stagedPath();
    }
    tool.workingDirectory = request.workingDirectory;
    tool.environment = request.environment;
    tool.timeLimit = request.timeLimit;
    tool.stop = request.stop;
    return tool;
}

bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closed before the state is tested, so that an error in flushing the last bytes counts as a
    // failure too.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

// Compiles through the running host. Nothing returned means no usable answer, and the caller may
// fall back to the command line; a Result is final, even one with a failing status. The output
// goes to `keep` if given, else to `staged`, else to `destination` by path.
std::optional<ToolRunner::Result> SassEngine::compileWarm(SassCompilerHost& host,
                                                          const SassCompileRequest& request,
                                                          const std::string& destination, bool* timedOut,
                                                          StagedOutput* staged, OutputInMemory* keep) {
    if (timedOut) *timedOut = false;
    // The host can stand in for the command line only if it runs the same Dart executable, and its
    // compilation needs a known working directory.
    if (request.dartExecutablePath != host.dartPath() || !request.workingDirectory) return std::nullopt;
    std::optional<SassCommandLineOutput::Invocation> invocation =
        SassCommandLineOutput::invocationFor(request.arguments, host.snapshotPath());
    // Arguments that cannot be read back into a host request, or that name a different output, are
    // left to the command line.
    if (!invocation || invocation->outputPath != request.outputPath) return std::nullopt;
    SassCompilerHost::Compilation compilation;
    compilation.request = std::move(invocation->request);
    compilation.workingDirectory = *request.workingDirectory;
    compilation.environment = request.environment;
    std::optional<SassCompilerHost::Result> answer = host.compile(compilation, request.timeLimit, request.stop, timedOut);
    if (!answer) return std::nullopt;
    ToolRunner::Result result;
    result.standardError = std::move(answer->messages);
    if (!answer->succeeded) {
        // A failure without a place in a file (a file that cannot be read)
        // reads as the command line words it.
        if (!answer->failureHasSpan) return std::nullopt;
        // The status the sass command line exits with for a stylesheet error; outcomeFor just
        // needs it to be other than zero.
        result.terminationStatus = 65;
        return result;
    }
    // True in both mismatches: a map was asked for and none came, or none was asked for and one
    // came. Either way the command line gets its turn.
    if (compilation.request.sourceMap == answer->sourceMap.empty()) return std::nullopt;
    // The references name the output itself, as they read once a command
    // line's staged files are installed, so that installing only renames.
    const std::optional<SassCommandLineOutput::Files> files = SassCommandLineOutput::filesFor(
        answer->css, answer->sourceMap, request.outputPath, compilation.request.compressed);
    if (!files) return std::nullopt;
    // Nothing is written to disk here; runDartSass hands the kept text on with its outcome.
    if (keep) {
        keep->css = files->css;
        keep->sourceMap = files->sourceMap;
        return result;
    }
    if (staged) {
        // A failed write may leave the map staged without its stylesheet, so callers discard the
        // staged output before they run the command line.
        if ((files->sourceMap && !staged->writeStaged(*files->sourceMap, true)) ||
            !staged->writeStaged(files->css, false))
            return std::nullopt;
        return result;
    }
    if (!request.projectRoot.empty() && liesBelow(destination, request.projectRoot)) {
        // The chain's staged output, written through its folder opened below
        // the project without following a link.
        std::error_code error;
        std::string name;
        std::optional<BeneathFolder> root = BeneathFolder::open(request.projectRoot, error);
        std::optional<BeneathFolder> folder =
            root ? BeneathFolder::openParentOf(*root, request.projectRoot, destination, true, name, error)
                 : std::nullopt;
        // The map is written before the stylesheet, and the first step that fails skips the rest,
        // leaving its reason in `error`. Unlike the other write failures here, this one returns a
        // Result, so the command line is not tried afterwards.
        if (!folder || (files->sourceMap && !folder->writeFile(name + ".map", *files->sourceMap, error)) ||
            !folder->writeFile(name, files->css, error)) {
            result.terminationStatus = 1;
            result.standardError = "Dart Sass compiled, but the output could not be written to " +
                                   destination + ": " + error.message();
        }
        return result;
    }
    std::error_code error;
    // The error is not looked at: if the folder could not be made, opening the file in it fails
    // below and nothing is returned.
    fs::create_directories(fs::path(destination).parent_path(), error);
    if ((files->sourceMap && !writeFile(destination + ".map", *files->sourceMap)) ||
        !writeFile(destination, files->css))
        return std::nullopt;
    return result;
}

namespace {

// Shared end of the warm and command-line runs: words the result, then installs the staged files
// unless it is an error. An install that fails turns a successful outcome into a failure.
EngineOutcome finishRun(const ToolRunner::Result& result, StagedOutput& staged,
                        const std::string& workingFolder, bool throughOpenedFolder = false) {
    EngineOutcome outcome = SassEngine::outcomeFor(result, workingFolder);
    if (outcome.resultType != LPCompilerResultType::error) {
        StagedOutput::MapEditor editMap;
        // Through the opened folder Dart Sass saw its output under /proc/self/fd/3 and named the
        // sources relative to that, so the map is rewritten for the real folder. Otherwise the
        // editor stays empty.
        if (throughOpenedFolder)
            editMap = [folder = folderOfStaged(staged)](std::string& map) {
                map = SassEngine::sourcesRelativeToOutput(map, kOpenedOutputFolder, folder);
            };
        // install() returns a description of the problem, or nothing on success. A tool that ended
        // well yet wrote no file gets its own message.
        if (auto problem = staged.install(editMap)) {
            outcome = EngineOutcome::failure(staged.wroteNothing()
                                                 ? std::string("Dart Sass exited without writing the output file.")
                                                 : "Dart Sass compiled, but " + *problem + ".");
        }
    }
    return outcome;
}

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

}  // namespace

// Looks for the bundled libraries in two ways: by a file that must exist, giving the folder around
// it, or by the folder itself. One that is missing becomes an empty string, which arguments()
// leaves out of the load paths.
SassEngine::LibraryFolders SassEngine::findLibraryFolders() {
    const auto holding = [](const std::string& file) {
        const fs::path path = BundledTools::resourcePath(file);
        std::error_code error;
        return fs::is_regular_file(path, error) ? path.parent_path().string() : std::string();
    };
    const auto folder = [](const std::string& name) {
        const std::string path = BundledTools::resourcePath(name);
        std::error_code error;
        return fs::is_directory(path, error) ? path : std::string();
    };
    LibraryFolders found;
    found.bourbon = holding("engines/bourbon/_bourbon.scss");
    found.neat = holding("engines/neat/_neat.scss");
    found.susy2 = folder("engines/susy/sass/susy/language");
    found.susy3 = folder("engines/node_modules/susy/sass");
    return found;
}

// Finds the bundled Dart Sass for this machine. Any hardware name but "arm64", including an
// unknown one, selects the x86 folder.
SassEngine::SassEngine() : libraries_(findLibraryFolders()) {
    const std::string folder = getMachineHardwareName().value_or("") == "arm64" ? "engines/dart-sass/arm"
                                                                                  : "engines/dart-sass/x86";
    const std::string dart = BundledTools::resourcePath(folder + "/dart");
    const std::string sass = BundledTools::resourcePath(folder + "/sass.snapshot");
    // Jeet's package folder: its jeet.scss is what `@import 'jeet'` finds.
    const std::string jeet = BundledTools::resourcePath("engines/jeet");
    std::error_code error;
    // The three paths are set together or not at all, so a bundle lacking just jeet.scss also
    // counts as missing its compiler.
    if (fs::is_regular_file(dart, error) && fs::is_regular_file(sass, error) &&
        fs::is_regular_file(fs::path(jeet) / "jeet.scss", error)) {
        pathToDart_ = dart;
        pathToSass_ = sass;
        pathToJeet_ = jeet;
    } else {
        BundledTools::showMissingComponentsError(
            "Pelorin is damaged because the Dart Sass compiler is missing. This will likely cause crashes. Please "
            "delete the app and download a fresh copy from the website.");
    }
}

// Takes the paths as given: unlike the default constructor it neither looks for them on disk nor
// shows an error when they are missing.
SassEngine::SassEngine(std::string pathToDart, std::string pathToSass, std::string pathToJeet)
    : pathToDart_(std::move(pathToDart)),
      pathToSass_(std::move(pathToSass)),
      pathToJeet_(std::move(pathToJeet)) {}

// Builds the whole command line. Dart Sass searches load paths in the order given, so a framework
// folder wins over a bundled library, and both win over node_modules when the same name is found
// in several.
std::vector<std::string> SassEngine::arguments(const Options& options) const {
    // The snapshot comes first because the executable is the Dart runtime, which takes the program
    // to run as its first argument.
    std::vector<std::string> args{pathToSass_};
    const auto loadPath = [&](const std::string& path) { args.push_back("--load-path=" + path); };
    const auto library = [&](std::int64_t bit, const std::string& path) {
        if ((options.usesSpecialToolsMask & bit) && !path.empty()) loadPath(path);
    };
    for (const std::string& path : options.frameworkPaths) loadPath(path);
    library(kUsesBourbon, libraries_.bourbon);
    library(kUsesNeat, libraries_.neat);
    // Foundation comes from the project's own node_modules rather than from the bundle, so it
    // needs a project root. The folders are added without a look at whether they exist.
    if ((options.usesSpecialToolsMask & kUsesFoundation) && options.projectRoot) {
        loadPath(*options.projectRoot + "/node_modules/foundation-sites/scss");
        loadPath(*options.projectRoot + "/node_modules/foundation-sites");
        loadPath(*options.projectRoot + "/node_modules/motion-ui");
    }
    // An unset version counts as 3; any value other than 3 selects the older library's folder.
    library(kUsesSusy, options.susyVersion.value_or(3) == 3 ? libraries_.susy3 : libraries_.susy2);
    if (options.usesSpecialToolsMask & kUsesJeet) loadPath(pathToJeet_);
    // The project's node_modules folders, nearest first, and trusted ones
    // above it.
    for (const std::string& folder : NodeModulesFolders::lookedUpFrom(
             fs::path(options.inputPath).parent_path().string(), options.projectRoot.value_or(std::string())))
        loadPath(folder);
    args.push_back(options.compressed ? "--style=compressed" : "--style=expanded");
    // Without this a failed compile would write a stylesheet that displays the error to the output
    // path.
    args.push_back("--no-error-css");
    args.push_back(options.emitCharset ? "--charset" : "--no-charset");
    if (options.sourceMap) {
        // Relative URLs are what sourcesRelativeToOutput() expects to rewrite when the output goes
        // through an opened folder.
        args.insert(args.end(),
                    {"--source-map", "--source-map-urls=relative", "--no-embed-sources", "--no-embed-source-map"});
    } else {
        args.push_back("--no-source-map");
    }
    // Unset counts as 1, which silences warnings from dependencies; 2 silences them altogether;
    // any other value, such as 0, adds no flag and lets them through.
    const std::int64_t warnings = options.sassWarningStyle.value_or(1);
    if (warnings == 1) args.push_back("--quiet-deps");
    if (warnings == 2) args.push_back("--quiet");
    // Keeps colour codes and Dart stack traces out of standard error, whose text outcomeFor()
    // reads and shows.
    args.push_back("--no-color");
    args.push_back("--no-trace");
    args.push_back(options.inputPath);
    // Must stay the last argument: toolRequest() finds and replaces the output path there.
    args.push_back(options.outputPath);
    return args;
}

// Gathers the file's, project's and group's settings into a request. Gives nothing if the input,
// output, project or root folder path is missing or empty, which makePlan reports as a failure.
// Time limit, stop token and staging flags are not set here; run() fills them in later.
std::optional<SassCompileRequest> SassEngine::makeCompileRequest(const LPFile& file,
                                                                 const BuildTaskGroup& group) const {
    const auto input = file.inputFullPath();
    const auto output = group.outputPathFor(file);
    LPProject* project = file.parentProject();
    if (!input || input->empty() || !output || output->empty() || !project) return std::nullopt;
    LPProjectRootFolder* root = project->rootFolder();
    const auto rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath || rootPath->empty()) return std::nullopt;

    Options options;
    options.inputPath = *input;
    options.outputPath = *output;
    options.frameworkPaths = ImportGraphWalks::activeFrameworkPaths(project);
    options.usesSpecialToolsMask = project->usesSpecialToolsMask().value_or(0);
    options.projectRoot = *rootPath;
    // Any stored style other than compressed gives expanded output.
    options.compressed = capabilityValue(file, FileCapability::SassFile, "outputStyle").toInteger() ==
                         static_cast<std::int64_t>(SassOutputStyle::compressed);
    options.emitCharset =
        capabilityValue(file, FileCapability::SassFile, "emitCharset").toBool().value_or(true);
    // Falls back to never, so that a map is made only on request; boolValue then settles a style
    // that depends on the build environment.
    const EnvironmentalBool mapStyle = environmentalBoolFromStored(
        capabilityValue(file, FileCapability::SassFile, "sourceMapStyle").toInteger(),
        EnvironmentalBool::never, EnvironmentalBool::never);
    options.sourceMap = boolValue(mapStyle, group.buildEnvironment());
    // A project without settings leaves both values alone, and arguments() applies its own
    // defaults for what is unset.
    if (LPProjectSettings* settings = project->settings()) {
        options.sassWarningStyle = settings->sassWarningStyle();
        options.susyVersion = settings->susyVersion();
    }

    SassCompileRequest request;
    request.dartExecutablePath = pathToDart_;
    request.arguments = arguments(options);
    // Also the folder against which outcomeFor() later reads file names in the messages.
    request.workingDirectory = folderOf(*input);
    request.outputPath = *output;
    request.environment = group.launchEnvironment();
    return request;
}

// Prepares the command line without running it. Every argument is checked for UTF-8, so a bad name
// in a load path stops the step just as one in the input or output does.
EngineStepPlan SassEngine::makePlan(const LPFile& file, const BuildTaskGroup& group) const {
    std::optional<SassCompileRequest> request = makeCompileRequest(file, group);
    if (!request) return EngineStepPlan::failure(missingPathsMessage);
    // Dart Sass takes its arguments as UTF-8, and stops at a name that is
    // not, with words of its own runtime.
    for (const std::string& argument : request->arguments)
        if (!isValidUtf8(argument))
            return EngineStepPlan::failure(EngineOutcome::nameNotValidUtf8Message("Dart Sass"));
    // The plan has no place for the output path; it comes back to run() as the step's outputPath.
    ToolRunner::Request tool;
    tool.executablePath = request->dartExecutablePath;
    tool.arguments = std::move(request->arguments);
    tool.workingDirectory = request->workingDirectory;
    tool.environment = std::move(request->environment);
    return EngineStepPlan::run(std::move(tool));
}

// Rebuilds the request that makePlan flattened into a tool request. outputPath must equal the last
// argument: otherwise compileWarm declines the request and toolRequest does not redirect the
// output to the staged file.
SassCompileRequest SassEngine::requestFromToolRequest(const ToolRunner::Request& request,
                                                      std::string outputPath) {
    SassCompileRequest sass;
    sass.dartExecutablePath = request.executablePath;
    sass.arguments = request.arguments;
    sass.workingDirectory = request.workingDirectory;
    sass.environment = request.environment;
    sass.timeLimit = request.timeLimit;
    sass.stop = request.stop;
    sass.outputPath = std::move(outputPath);
    return sass;
}

// Renames a map's sources from relative to `writtenIn` to relative to `folder`. With
// /proc/self/fd/3 (four names, so four "../") and the folder /home/u/site/css,
// "../../../../home/u/site/scss/a.scss" shares home, u and site, climbs once out of css and
// becomes "../scss/a.scss".
std::string SassEngine::sourcesRelativeToOutput(const std::string& mapText, std::string_view writtenIn,
                                                const std::string& folder) {
    // Parsing without exceptions gives a discarded value for bad JSON; that is not an object, so
    // the text is returned untouched.
    const nlohmann::json map = nlohmann::json::parse(mapText, nullptr, false);
    if (!map.is_object() || !map.contains("sources") || !map["sources"].is_array()) return mapText;
    // A source outside `writtenIn` is named by climbing out of it to the
    // root first, then down by the source's absolute path.
    std::string up;
    for (std::size_t i = 0; i < segmentsOf(writtenIn).size(); ++i) up += "../";
    const std::vector<std::string> to = segmentsOf(fs::path(folder).lexically_normal().string());
    nlohmann::json sources = nlohmann::json::array();
    bool changed = false;
    for (const nlohmann::json& source : map["sources"]) {
        const std::string name = source.is_string() ? source.get<std::string>() : std::string();
        // Only names that climb exactly to the root are rewritten. Those that climb less or
        // further, and entries that are not strings, are copied as they are.
        if (!name.starts_with(up) || name.compare(up.size(), 3, "../") == 0) {
            sources.push_back(source);
            continue;
        }
        // Its segments stay escaped as Dart Sass escaped them; only the
        // comparison with the folder's reads them decoded.
        const std::vector<std::string> target = segmentsOf(std::string_view(name).substr(up.size()));
        std::size_t common = 0;
        // The bound on target stops before its last segment, so the file's own name is not taken
        // for a shared folder.
        while (common < to.size() && common + 1 < target.size() &&
               percentDecoded(target[common]) == to[common])
            ++common;
        std::string relative;
        for (std::size_t i = common; i < to.size(); ++i) relative += "../";
        for (std::size_t i = common; i < target.size(); ++i)
            relative += target[i] + (i + 1 < target.size() ? "/" : "");
        sources.push_back(relative);
        changed = true;
    }
    if (!changed) return mapText;
    // Replaces just the array within the text, because dumping the parsed map would sort its keys.
    // The search needs the array written as compactly as dump() writes it; if it is not found, the
    // map stays unchanged.
    const std::string key = "\"sources\":";
    const std::string before = key + map["sources"].dump();
    const std::size_t at = mapText.find(before);
    if (at == std::string::npos) return mapText;
    std::string edited = mapText;
    edited.replace(at, before.size(), key + sources.dump());
    return edited;
}

// Turns a finished run into messages. Status zero with text on standard error is a warning,
// without text a success; any other status is a failure, with a general message if nothing was
// printed.
EngineOutcome SassEngine::outcomeFor(const ToolRunner::Result& result, const std::string& workingFolder) {
    std::optional<std::string> text = result.trimmedStandardError();
    if (result.terminationStatus == 0) {
        if (text)
            return EngineOutcome::withResult(LPCompilerResultType::warning,
                                             {"Dart Sass compiled successfully, but with warnings:\n\n" + *text});
        return EngineOutcome::withResult(LPCompilerResultType::success, {"Dart Sass compiled successfully."});
    }
    if (!text) return EngineOutcome::failure("Dart Sass failed because an unknown error occurred.");
    // Dart Sass prints the run's warnings as it meets them and the error
    // last: the error leads, the warnings follow.
    CompilerMessages::Failure failure =
        CompilerMessages::readFailure(CompilerMessages::Tool::dartSass, *text, workingFolder);
    // Drops the seven characters of Dart Sass's own prefix, which would otherwise repeat the words
    // put in front of it below.
    if (failure.error.starts_with("Error: ")) failure.error.erase(0, 7);
    EngineOutcome outcome = EngineOutcome::failure("Dart Sass failed with this error: " + failure.error);
    if (!failure.warnings.empty())
        outcome.messages.push_back("Dart Sass also printed these warnings before the error:\n\n" + failure.warnings);
    // An error without a known place is still reported, just without a syntax report.
    if (failure.place) outcome.syntaxReport = CompilerMessages::reportFor({*failure.place});
    return outcome;
}

namespace {

// Why a warm compile that gave nothing is not run on the command line as
// well: it was stopped, or it ran for its whole time limit already.
std::optional<EngineOutcome> warmCompileEnded(const SassCompileRequest& request, bool timedOut) {
    // Built only so that ToolRunner can name the tool, which gives these failures the same wording
    // as those of a command-line run.
    ToolRunner::Request tool;
    tool.executablePath = request.dartExecutablePath;
    tool.arguments = request.arguments;
    // Tested before the time limit: a compile that was stopped is reported as stopped even if the
    // limit had passed as well.
    if (request.stop.stop_requested())
        return EngineOutcome::failure(ToolRunner::Failure::stopped(ToolRunner::toolName(tool)).errorDescription());
    if (timedOut)
        return EngineOutcome::failure(
            ToolRunner::Failure::timedOut(ToolRunner::toolName(tool), request.timeLimit, {}).errorDescription());
    return std::nullopt;
}

}  // namespace

// Runs a compile without blocking the caller. The request is taken by value and so lives in the
// coroutine's frame, which lets the worker jobs below refer to it while this waits for them.
Task<EngineOutcome> SassEngine::runDartSass(SassCompileRequest request) {
    SassCompilerHost* const host = SassCompilerHost::shared();
    // Shared with the worker job, which sets it; it is read here once the job has ended.
    auto timedOut = std::make_shared<bool>(false);
    if (host && request.outputIsStaged) {
        // A warm compile writes its files only when it succeeded, and a
        // failed chain discards its staged output: nothing to stage again.
        auto kept = request.mayKeepOutputInMemory ? std::make_shared<OutputInMemory>() : nullptr;
        auto warm = runOn(WorkerPool::toolWaits(), [host, &request, timedOut, kept] {
            return compileWarm(*host, request, request.outputPath, timedOut.get(), nullptr, kept.get());
        });
        std::optional<ToolRunner::Result> answered = co_await warm;
        if (answered) {
            EngineOutcome outcome = outcomeFor(*answered, request.workingDirectory.value_or(""));
            // Attached only to a run without error, since after a failure the kept texts were not
            // filled in.
            if (kept && outcome.resultType != LPCompilerResultType::error) outcome.outputInMemory = kept;
            co_return outcome;
        }
        if (std::optional<EngineOutcome> ended = warmCompileEnded(request, *timedOut)) co_return *ended;
    }
    // Also reached when the output is itself a staged one and the host gave no answer: the command
    // line then stages once more beside it and installs onto that path.
    StagedOutput staged(request.outputPath, ".pelorin-tmp", request.projectRoot);
    // The opposite condition to the branch above, so the host is tried at most once per request.
    if (host && !request.outputIsStaged) {
        auto warm = runOn(WorkerPool::toolWaits(), [host, &request, &staged, timedOut] {
            return compileWarm(*host, request, staged.stagedPath(), timedOut.get(), &staged);
        });
        std::optional<ToolRunner::Result> answered = co_await warm;
        if (answered) co_return finishRun(*answered, staged, request.workingDirectory.value_or(""));
        // Drops whatever the warm try had staged before the command line writes to the same place.
        staged.discard();
        if (std::optional<EngineOutcome> ended = warmCompileEnded(request, *timedOut)) co_return *ended;
    }
    ToolRunner::Result result;
    ToolRunner::Request tool = toolRequest(request, staged);
    // Read before `tool` is moved into the run below.
    const bool throughOpenedFolder = tool.outputFolder != nullptr;
    try {
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(tool));
        result = co_await run;
    } catch (const std::exception& error) {
        // Exceptions stand for a tool that could not be run to its end; a tool that exits with an
        // error comes back as a result and goes through finishRun.
        co_return EngineOutcome::failure(ToolRunner::failureMessage(error, "Dart Sass failed: "));
    }
    co_return finishRun(result, staged, request.workingDirectory.value_or(""), throughOpenedFolder);
}

// The same steps as runDartSass on the calling thread, with one difference: it ignores
// outputIsStaged and mayKeepOutputInMemory, so output is staged and installed on disk in any case.
EngineOutcome SassEngine::runDartSassBlocking(const SassCompileRequest& request) {
    StagedOutput staged(request.outputPath, ".pelorin-tmp", request.projectRoot);
    if (SassCompilerHost* host = SassCompilerHost::shared()) {
        bool timedOut = false;
        if (std::optional<ToolRunner::Result> answered =
                compileWarm(*host, request, staged.stagedPath(), &timedOut, &staged))
            return finishRun(*answered, staged, request.workingDirectory.value_or(""));
        // Clears a partly staged warm result, as in runDartSass, before the command line runs.
        staged.discard();
        if (std::optional<EngineOutcome> ended = warmCompileEnded(request, timedOut)) return *ended;
    }
    ToolRunner::Result result;
    // Passed to runBlocking without being moved, so outputFolder can still be read after the run.
    const ToolRunner::Request tool = toolRequest(request, staged);
    try {
        result = ToolRunner::runBlocking(tool);
    } catch (const std::exception& error) {
        return EngineOutcome::failure(ToolRunner::failureMessage(error, "Dart Sass failed: "));
    }
    return finishRun(result, staged, request.workingDirectory.value_or(""), tool.outputFolder != nullptr);
}

EngineStepPlan SassEngine::makePlan(const StepContext& context) const {
    // Dereferences the live file directly, so the context must have one when a plan is made.
    return makePlan(*context.liveFile(), context.liveGroup());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> SassEngine::run(ToolRunner::Request request, ResolvedStep step) {
    // The plan's tool request lacks the output path, staging and project root; the resolved step
    // supplies them here.
    SassCompileRequest sass = requestFromToolRequest(request, step.outputPath);
    sass.outputIsStaged = step.writesStagedOutput;
    sass.projectRoot = step.projectRoot;
    // Keeping output in memory needs a staged output too, as runDartSass passes `keep` only in
    // that branch.
    sass.mayKeepOutputInMemory = step.writesStagedOutput && step.mayKeepOutputInMemory;
    // Moved into runDartSass's own frame, so the returned task does not depend on this call's
    // locals.
    return runDartSass(std::move(sass));
}

}  // namespace pelorin
