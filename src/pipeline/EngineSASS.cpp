/*
 * Compiles Sass files with the bundled Dart Sass in a separate process. makeCompileRequest gathers
 * file and project settings, arguments turns them into a command line, and the run writes to a
 * hidden temporary file beside the output. finishRun moves the CSS and its source map into place
 * unless the run failed, then clears the temporary names, so a failed compile leaves the earlier
 * output alone. The coroutine and the blocking run share these steps and differ only in how they
 * wait.
 */
#include "pipeline/EngineSASS.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "model/Entities.h"
#include "model/FileProtocols.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineFRAMEWORK.h"
#include "pipeline/ImportGraphWalks.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Bits of the project's special tools mask, each tested on its own: a mask of 0x6 asks for both
// Bourbon and Neat.
constexpr std::int64_t kUsesBourbon = 0x2;
constexpr std::int64_t kUsesNeat = 0x4;
constexpr std::int64_t kUsesSusy = 0x8;
constexpr std::int64_t kUsesFoundation = 0x10;
constexpr std::int64_t kUsesJeet = 0x40;

// The temporary name the tool writes to, beside the output: "." + the
// output's name + "." + a unique part + ".tmp" (its source map gets ".map"
// appended, as the tool names maps).
struct TemporaryOutput {
    std::string css;
    std::string suffix;  // after the output's name: "." + unique + ".tmp"

    std::string map() const { return css + ".map"; }
};

// For /site/css/a.css, process 812 and counter 3, the tool writes to
// /site/css/.a.css.812-3.pelorin.tmp. Staying in the output's folder lets the final rename replace
// the file without copying it across volumes.
TemporaryOutput temporaryOutputFor(const std::string& outputPath) {
    // The process id keeps running copies of the app apart, and the atomic counter keeps runs
    // within one process apart, even on different threads.
    static std::atomic<unsigned> counter{0};
    const fs::path out(outputPath);
    TemporaryOutput temp;
    temp.suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".pelorin.tmp";
    temp.css = (out.parent_path() / ("." + out.filename().string() + temp.suffix)).string();
    return temp;
}

// Gives nothing when the file cannot be opened or read; an empty file gives an empty text.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closed before the state is checked, so that an error while flushing the last buffered text
    // is noticed too.
    out.close();
    return static_cast<bool>(out);
}

// A reference the tool wrote to the temporary name, made to name the real
// output: the reference is "." + name + suffix (+ ".map"), possibly with
// the name URL-escaped, so the leading dot and the suffix are dropped.
bool renameReference(std::string& text, const std::string& before, const std::string& after,
                     const std::string& suffix) {
    // Searches from the end because the source map comment stands at the end of the CSS; the same
    // words earlier in the text are left alone.
    const auto start = text.rfind(before);
    if (start == std::string::npos) return false;
    const auto begin = start + before.size();
    const auto end = text.find(after, begin);
    if (end == std::string::npos) return false;
    // With the suffix .812-3.pelorin.tmp, the reference .a.css.812-3.pelorin.tmp.map first loses
    // .map, then the leading dot and the suffix, and a.css.map is written back.
    std::string reference = text.substr(begin, end - begin);
    const bool isMap = reference.size() >= 4 && reference.compare(reference.size() - 4, 4, ".map") == 0;
    std::string base = isMap ? reference.substr(0, reference.size() - 4) : reference;
    // A reference of any other shape stays as it is. The length test leaves at least one character
    // for the name and keeps the subtraction below from wrapping round. URL escaping does not
    // alter the suffix, which holds only letters, digits, dots and a dash.
    if (base.size() <= suffix.size() + 1 || base[0] != '.' ||
        base.compare(base.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    base = base.substr(1, base.size() - 1 - suffix.size());
    text.replace(begin, end - begin, base + (isMap ? ".map" : ""));
    return true;
}

// Errors are ignored because the file may never have been written, or may already have been
// renamed into place.
void removeQuietly(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Moves a successful run's files into place; the failure's text when that
// is not possible.
std::optional<std::string> installOutput(const TemporaryOutput& temp, const std::string& outputPath) {
    // An exit without error is not proof of a product, so the file itself is required.
    std::optional<std::string> css = readFile(temp.css);
    if (!css) return "Dart Sass exited without writing the output file.";
    std::error_code error;
    // Goes by what is on disk, not by the source map setting, so no map is expected from a run
    // that wrote none.
    if (fs::exists(temp.map(), error)) {
        std::optional<std::string> map = readFile(temp.map());
        // The map names its CSS and the CSS names its map, both by temporary names, so each is
        // corrected before it moves. Where no such reference is found, the file is moved
        // unchanged.
        if (map && renameReference(*map, "\"file\":\"", "\"", temp.suffix)) writeFile(temp.map(), *map);
        if (renameReference(*css, "sourceMappingURL=", " */", temp.suffix)) writeFile(temp.css, *css);
        // The map moves before the CSS. If it cannot be moved, the function returns while the
        // earlier CSS is still in place.
        fs::rename(temp.map(), outputPath + ".map", error);
        if (error) return "The source map could not be written to " + outputPath + ".map: " + error.message();
    }
    fs::rename(temp.css, outputPath, error);
    if (error) return "The output could not be written to " + outputPath + ": " + error.message();
    return std::nullopt;
}

// The tool request for the run, writing to the temporary output.
ToolRunner::Request toolRequest(const SassCompileRequest& request, const TemporaryOutput& temp) {
    ToolRunner::Request tool;
    tool.executablePath = request.dartExecutablePath;
    tool.arguments = request.arguments;
    // Relies on the output path being the last argument, as arguments() puts it. Only that place
    // is swapped, so an equal text elsewhere in the command line is kept.
    if (!tool.arguments.empty() && tool.arguments.back() == request.outputPath) tool.arguments.back() = temp.css;
    tool.workingDirectory = request.workingDirectory;
    tool.environment = request.environment;
    return tool;
}

EngineOutcome finishRun(const ToolRunner::Result& result, const TemporaryOutput& temp,
                        const std::string& outputPath) {
    EngineOutcome outcome = EngineSASS::outcomeFor(result);
    // A run with warnings has a product too and is installed; only an error skips this. A failed
    // installation replaces the outcome, including any warnings it held.
    if (outcome.resultType != LPCompilerResultType::error) {
        if (auto problem = installOutput(temp, outputPath)) outcome = EngineOutcome::failure(*problem);
    }
    // After a successful move nothing is left under these names, and the calls do nothing.
    removeQuietly(temp.css);
    removeQuietly(temp.map());
    return outcome;
}

std::string folderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

}  // namespace

EngineSASS::EngineSASS() {
    // A machine whose name is unknown or anything but arm64 gets the x86 folder.
    const std::string folder = getMachineHardwareName().value_or("") == "arm64" ? "engines/dart-sass/arm"
                                                                                  : "engines/dart-sass/x86";
    const std::string dart = BundledTools::resourcePath(folder + "/dart");
    const std::string sass = BundledTools::resourcePath(folder + "/sass.snapshot");
    const std::string jeet = BundledTools::resourcePath("engines/jeet/scss");
    std::error_code error;
    // The three paths are set together or not at all, so one missing piece leaves all of them
    // unassigned.
    if (fs::is_regular_file(dart, error) && fs::is_regular_file(sass, error) && fs::is_directory(jeet, error)) {
        pathToDart_ = dart;
        pathToSass_ = sass;
        pathToJeet_ = jeet;
    } else {
        BundledTools::showMissingComponentsError(
            "Pelorin is damaged because the Dart Sass compiler is missing. This will likely cause crashes. Please "
            "delete the app and download a fresh copy from the website.");
    }
}

// Takes the paths as given and does not look for them on disk.
EngineSASS::EngineSASS(std::string pathToDart, std::string pathToSass, std::string pathToJeet)
    : pathToDart_(std::move(pathToDart)), pathToSass_(std::move(pathToSass)), pathToJeet_(std::move(pathToJeet)) {}

// The order of the load paths matters, because Sass searches them in turn and the first match
// wins. Active frameworks therefore come before the bundled libraries, and the node_modules
// folders come last.
std::vector<std::string> EngineSASS::arguments(const Options& options) const {
    std::vector<std::string> args{pathToSass_};
    const auto loadPath = [&](const std::string& path) { args.push_back("--load-path=" + path); };
    for (const std::string& path : options.frameworkPaths) loadPath(path);
    // The bit alone is not enough: without a known folder the library is left out, as an empty
    // load path would mean nothing.
    if ((options.usesSpecialToolsMask & kUsesBourbon) && !options.bourbonRoot.empty()) loadPath(options.bourbonRoot);
    if ((options.usesSpecialToolsMask & kUsesNeat) && !options.neatRoot.empty()) loadPath(options.neatRoot);
    // Foundation is taken from the project's own node_modules folder, so it needs the project root
    // instead of a bundled folder.
    if ((options.usesSpecialToolsMask & kUsesFoundation) && options.projectRoot) {
        loadPath(*options.projectRoot + "/node_modules/foundation-sites/scss");
        loadPath(*options.projectRoot + "/node_modules/foundation-sites");
        loadPath(*options.projectRoot + "/node_modules/motion-ui");
    }
    if ((options.usesSpecialToolsMask & kUsesSusy) && !options.susyFolder.empty()) loadPath(options.susyFolder);
    if (options.usesSpecialToolsMask & kUsesJeet) loadPath(pathToJeet_);
    // node_modules of every enclosing folder, nearest first, down to "/".
    for (fs::path folder = fs::path(options.inputPath).parent_path();; folder = folder.parent_path()) {
        const std::string text = folder.string();
        // For /site/scss/a.scss this adds /site/scss/node_modules, /site/node_modules and
        // /node_modules. The root is emptied first so that the last one does not start with two
        // slashes.
        loadPath((text == "/" ? std::string() : text) + "/node_modules");
        // The parent of the root is the root itself, so the loop would not end without this test.
        // A relative path ends at the empty text instead.
        if (text == "/" || text.empty() || folder == folder.parent_path()) break;
    }
    args.push_back(options.compressed ? "--style=compressed" : "--style=expanded");
    args.push_back("--no-error-css");
    args.push_back(options.emitCharset ? "--charset" : "--no-charset");
    if (options.sourceMap) {
        args.insert(args.end(),
                    {"--source-map", "--source-map-urls=relative", "--no-embed-sources", "--no-embed-source-map"});
    } else {
        args.push_back("--no-source-map");
    }
    // An absent setting counts as 1, which silences only warnings from dependencies. 2 silences
    // all warnings, and any other number adds neither flag.
    const std::int64_t warnings = options.sassWarningStyle.value_or(1);
    if (warnings == 1) args.push_back("--quiet-deps");
    if (warnings == 2) args.push_back("--quiet");
    args.push_back("--no-color");
    args.push_back("--no-trace");
    // Input and output close the list in this order; toolRequest looks for the output path in the
    // last place.
    args.push_back(options.inputPath);
    args.push_back(options.outputPath);
    return args;
}

// Returns nothing when the input, output, project or root path is missing or empty. Settings that
// are absent fall back to defaults instead.
std::optional<SassCompileRequest> EngineSASS::makeCompileRequest(const LPFile& file,
                                                                 const BuildTaskGroup& group) const {
    const auto input = file.inputFullPath();
    const auto output = file.outputFullPath();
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
    // Only the value 3 means compressed; a missing or different style gives expanded output.
    options.compressed = protocolValue(file, FileProtocol::SassFile, "outputStyle").toInteger() == 3;
    options.emitCharset = protocolValue(file, FileProtocol::SassFile, "emitCharset").toBool().value_or(true);
    const auto mapStyle = protocolValue(file, FileProtocol::SassFile, "sourceMapStyle").toInteger().value_or(0);
    const auto environmental = environmentalBoolFromRawValue(mapStyle);
    // The stored style may depend on the build environment, so the group decides. A raw value that
    // matches no known style means no source map.
    options.sourceMap = environmental && boolValue(*environmental, group.buildEnvironment());
    if (LPProjectSettings* settings = project->settings()) options.sassWarningStyle = settings->sassWarningStyle();
    const EngineFRAMEWORK::Folders& libraries = EngineFRAMEWORK::bundledFolders();
    options.bourbonRoot = libraries.bourbonRoot;
    options.neatRoot = libraries.neatRoot;
    const LPProjectSettings* settings = project->settings();
    // Without settings or a stored version, Susy 3 is used; any stored number other than 3 selects
    // the Susy 2 folder.
    const std::int64_t susy = settings ? settings->susyVersion().value_or(3) : 3;
    options.susyFolder = susy == 3 ? libraries.susy3Folder : libraries.susy2Folder;

    SassCompileRequest request;
    request.dartExecutablePath = pathToDart_;
    request.arguments = arguments(options);
    request.workingDirectory = folderOf(*input);
    request.outputPath = *output;
    request.environment = group.launchEnvironment();
    return request;
}

// A tool request has no field for the output path, so it survives here only as the last argument.
// requestFromToolRequest has to be given it again before the run.
EngineStepPlan EngineSASS::makePlan(const LPFile& file, const BuildTaskGroup& group) const {
    std::optional<SassCompileRequest> request = makeCompileRequest(file, group);
    if (!request) return EngineStepPlan::failure(missingPathsMessage);
    ToolRunner::Request tool;
    tool.executablePath = request->dartExecutablePath;
    tool.arguments = std::move(request->arguments);
    tool.workingDirectory = request->workingDirectory;
    tool.environment = std::move(request->environment);
    return EngineStepPlan::run(std::move(tool));
}

SassCompileRequest EngineSASS::requestFromToolRequest(const ToolRunner::Request& request, std::string outputPath) {
    SassCompileRequest sass;
    sass.dartExecutablePath = request.executablePath;
    sass.arguments = request.arguments;
    sass.workingDirectory = request.workingDirectory;
    sass.environment = request.environment;
    sass.outputPath = std::move(outputPath);
    return sass;
}

EngineOutcome EngineSASS::outcomeFor(const ToolRunner::Result& result) {
    std::optional<std::string> text = result.trimmedStandardError();
    // Cuts the tool's seven-character "Error: " prefix, since the messages below bring their own
    // introduction.
    if (text && text->starts_with("Error: ")) text = text->substr(7);
    // The exit status decides between success and failure; text on standard error only turns a
    // success into a warning.
    if (result.terminationStatus == 0) {
        if (text)
            return EngineOutcome::withResult(LPCompilerResultType::warning,
                                             {"Dart Sass compiled successfully, but with warnings:\n\n" + *text});
        return EngineOutcome::withResult(LPCompilerResultType::success, {"Dart Sass compiled successfully."});
    }
    if (text) return EngineOutcome::failure("Dart Sass failed with this error: " + *text);
    return EngineOutcome::failure("Dart Sass failed because an unknown error occurred.");
}

// The request is taken by value because its output path is still needed after the coroutine
// resumes.
Task<EngineOutcome> EngineSASS::runDartSass(SassCompileRequest request) {
    const TemporaryOutput temp = temporaryOutputFor(request.outputPath);
    ToolRunner::Result result;
    try {
        Task<ToolRunner::Result> run = ToolRunner::run(toolRequest(request, temp));
        result = co_await run;
    } catch (const std::exception& error) {
        // Nothing is installed on this path, so only the temporary files go and the real output
        // keeps its content.
        removeQuietly(temp.css);
        removeQuietly(temp.map());
        co_return EngineOutcome::failure(std::string("Dart Sass failed: ") + error.what());
    }
    co_return finishRun(result, temp, request.outputPath);
}

// Takes the same steps as runDartSass but holds the calling thread until the tool ends. A change
// to the handling of temporary files belongs in both.
EngineOutcome EngineSASS::runDartSassBlocking(const SassCompileRequest& request) {
    const TemporaryOutput temp = temporaryOutputFor(request.outputPath);
    ToolRunner::Result result;
    try {
        result = ToolRunner::runBlocking(toolRequest(request, temp));
    } catch (const std::exception& error) {
        removeQuietly(temp.css);
        removeQuietly(temp.map());
        return EngineOutcome::failure(std::string("Dart Sass failed: ") + error.what());
    }
    return finishRun(result, temp, request.outputPath);
}

Task<std::string> EngineSASS::version() const {
    // The version is asked of the snapshot, run by the same dart executable that compiles.
    Task<std::string> task = BundledTools::reportedVersion(pathToDart_, {pathToSass_, "--version"}, "", "Dart Sass");
    co_return co_await task;
}

}  // namespace pelorin
