/*
 * Turns one TypeScript source file and its project's settings into a compiler command line, runs
 * it and judges what came of it. Planning yields either a failure message or a finished request;
 * the run takes that request, notes the state of the output file, launches the compiler and looks
 * at the file again, because an exit status of 0 does not prove that anything was written. The two
 * halves share only the request, so argument order is a contract: "-p" in front marks a run on the
 * project's own tsconfig.json, and otherwise the source file comes last. A process-wide record of
 * written declaration files lets a later run without declarations remove one that has become
 * stale.
 */
#include "pipeline/TypeScriptEngine.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "indexing/OutputRules.h"
#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/SettingLimits.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/CompilerMessages.h"
#include "pipeline/StepContext.h"
#include "platform/FileStamp.h"
#include "platform/PathContainment.h"
#include "shared/LPConstants.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// Text made only of blanks returns early, since substr would throw for a start of npos. After that
// the search from the end must find something: for "  es2022 " begin is 2, the last index is 7 and
// the length is 7 - 2 + 1 = 6.
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const auto begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// What is at a path before a run, to tell afterwards whether the run wrote it.
struct FileState {
    bool exists = false;
    fs::file_time_type modified{};
    std::uintmax_t size = 0;
    // Compares all three fields, so a file rewritten with the same size still counts as changed
    // once its modification time has moved.
    bool operator==(const FileState&) const = default;
};

// A missing path, a folder or a path that cannot be examined gives the default state with exists
// false, and no exception. Symbolic links are followed, so a link to a file is described by its
// target.
FileState stateOf(const std::string& path) {
    FileState state;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return state;
    state.exists = true;
    state.modified = fs::last_write_time(path, ec);
    state.size = fs::file_size(path, ec);
    return state;
}

// The value after `option` in the command line, if any.
std::optional<std::string> valueOf(const std::vector<std::string>& arguments, const std::string& option) {
    // Testing i + 1 keeps an option that stands last, without a value, from reading past the end,
    // and it cannot wrap around for an empty list as size() - 1 would.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == option) return arguments[i + 1];
    return std::nullopt;
}

// The declaration file the compiler writes for the command line's file when
// the command line asks for declarations.
std::optional<std::string> declarationWrittenBy(const ToolRunner::Request& request) {
    // Rebuilds the path from the arguments makePlan laid down. With --declarationDir /p/types,
    // --rootDir /p/src and the source /p/src/a/b.mts last, the relative path is a/b.mts and the
    // answer is /p/types/a/b.d.mts. A "-p" request carries none of these options and gives
    // nullopt.
    const std::vector<std::string>& a = request.arguments;
    const std::optional<std::string> folder = valueOf(a, "--declarationDir");
    const std::optional<std::string> mirrorRoot = valueOf(a, "--rootDir");
    if (a.empty() || std::find(a.begin(), a.end(), "--declaration") == a.end() || !folder || !mirrorRoot)
        return std::nullopt;
    fs::path relative = TypeScriptEngine::strippingPrefix(*mirrorRoot, a.back());
    const std::string extension = relative.extension().string();
    // The compiler keeps the module kind in the declaration's ending, so .mts and .cts have their
    // own; .ts, .tsx, .js and the rest share .d.ts.
    const char* ending = extension == ".mts" || extension == ".mjs"   ? ".d.mts"
                         : extension == ".cts" || extension == ".cjs" ? ".d.cts"
                                                                      : ".d.ts";
    // Only the last extension goes, so "a.b.ts" becomes "a.b" and then "a.b.d.ts". The += adds
    // plain text, where /= would start a new path component.
    relative.replace_extension();
    relative += ending;
    return (fs::path(*folder) / relative).lexically_normal().string();
}

// The declaration files this application's runs wrote and that no one has
// changed since, by the source they were written for: a run of that source
// without declarations removes its file when it is still as written (one
// written by another run of the compiler, before this application started,
// or by hand, is never known here and stays).
class WrittenDeclarations {
public:
    // Keeps one entry per source: a newer run replaces the older path and stamp. The stamp has to
    // be taken after the compiler finished, as it is what a later removal compares with.
    void wrote(const std::string& source, const std::string& declaration, const FileStamp& stamp) {
        std::lock_guard lock(mutex_);
        written_[source] = {declaration, stamp};
    }
    // The entry is copied and erased under the lock, and the disk is touched only after the lock
    // is released. Because it is erased before the checks, a file that fails them is forgotten and
    // is not tried again by the next run.
    void removeIfAsWritten(const std::string& source, const std::string& projectRoot) {
        std::optional<Written> found;
        {
            std::lock_guard lock(mutex_);
            const auto it = written_.find(source);
            if (it == written_.end()) return;
            found = it->second;
            written_.erase(it);
        }
        std::error_code ec;
        // All three conditions must hold before anything is deleted: the path lies below the
        // project root, the entry itself is a regular file (symlink_status does not follow a
        // link), and its stamp equals the recorded one. The stamp is taken without following
        // links, just as compile takes it when recording.
        if (!liesBelow(found->path, projectRoot) ||
            fs::symlink_status(found->path, ec).type() != fs::file_type::regular ||
            !(FileStamp::of(found->path, FileStamp::Links::dontFollow) == found->stamp))
            return;
        // A failed removal is ignored through the error code; the outcome of the compile does not
        // depend on it.
        fs::remove(found->path, ec);
    }

private:
    struct Written {
        std::string path;
        FileStamp stamp;
    };
    std::mutex mutex_;
    // Keyed by the source path exactly as it stood in the command line; guarded by mutex_.
    std::map<std::string, Written> written_;
};

WrittenDeclarations& writtenDeclarations() {
    // Created on first use and deliberately left allocated, so no destructor runs at exit while
    // another thread may still be finishing a compile.
    static WrittenDeclarations* declarations = new WrittenDeclarations;
    return *declarations;
}

// Unset and false are treated alike: the option is left out and the compiler's own default stays
// in force.
void appendSwitch(std::vector<std::string>& arguments, const std::optional<bool>& value, const char* option) {
    if (value.value_or(false)) arguments.emplace_back(option);
}

// Writes the value out, so that false can override a compiler default of true, which a bare switch
// cannot do.
void appendExplicitBoolean(std::vector<std::string>& arguments, const char* option, bool value) {
    arguments.emplace_back(option);
    arguments.emplace_back(value ? "true" : "false");
}

}  // namespace

// The lookup happens once, on the first call, and its result is kept for the life of the process,
// an empty path included. makePlan reads empty as a missing compiler.
const std::string& TypeScriptEngine::pathToTSCompiler() {
    static const std::string path = BundledTools::typeScriptCompilerPath();
    return path;
}

// " es2022, ,dom " becomes "es2022,dom": each piece is trimmed and empty ones are dropped. Null,
// blank or comma-only text gives an empty string, which makePlan takes as the sign to leave the
// option out.
std::string TypeScriptEngine::tidiedCommaList(const std::optional<std::string>& text) {
    if (!text) return {};
    std::string joined;
    std::stringstream all(*text);
    std::string piece;
    while (std::getline(all, piece, ',')) {
        piece = trimmed(piece);
        if (piece.empty()) continue;
        if (!joined.empty()) joined += ',';
        joined += piece;
    }
    return joined;
}

// Gives the path relative to the prefix, without a leading slash: /p/src/a/b.ts under /p/src
// becomes a/b.ts. A path outside the prefix is cut down to its file name, so its folders are lost.
std::string TypeScriptEngine::strippingPrefix(const std::string& prefix, const std::string& path) {
    if (isPathAChildOfPath(path, prefix)) {
        // The min keeps the start position within the string, as substr throws when it lies past
        // the end.
        std::string rest = path.substr(std::min(prefix.size(), path.size()));
        if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        return rest;
    }
    return fs::path(path).filename().string();
}

// Finds the folder to give the compiler so that its own mirroring lands on the target, since it
// repeats the source's relative path below that folder. For target /p/out/a/b.js, input
// /p/src/a/b.ts and mirror root /p/src, the relative part is a/b.js (6 characters); cutting it off
// the 13 leaves /p/out/, returned as /p/out. A target that does not end in the relative part
// cannot be reached by mirroring, and the fallback is returned.
std::string TypeScriptEngine::outputFolder(const std::string& target, const std::string& input,
                                           const std::string& mirrorRoot, const std::string& fallback) {
    std::string relative = fs::path(strippingPrefix(mirrorRoot, input)).replace_extension(".js").string();
    if (!relative.empty() && target.size() >= relative.size() &&
        target.compare(target.size() - relative.size(), relative.size(), relative) == 0) {
        // The cut leaves the separator at the end; trailing slashes are removed, but the size test
        // keeps a lone "/" for the file system root.
        std::string folder = target.substr(0, target.size() - relative.size());
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return fs::path(folder).lexically_normal().string();
    }
    return fallback;
}

// Maps the stored number to the compiler's name. 2022 has no case of its own and reaches the
// default together with unknown numbers, so a damaged setting still gives a valid option.
std::string TypeScriptEngine::commandLineNameForTarget(std::int64_t raw) {
    switch (raw) {
        case 0:
        case 1:
        case 2: return "es2015";
        case 3: return "es2016";
        case 4: return "es2017";
        case 5: return "esnext";
        case 2018: return "es2018";
        case 2019: return "es2019";
        case 2020: return "es2020";
        case 2021: return "es2021";
        case 2023: return "es2023";
        case 2024: return "es2024";
        case 2025: return "es2025";
        default: return "es2022";
    }
}

// The numbering differs from the one for targets: 5 and unknown numbers reach the default, esnext.
std::string TypeScriptEngine::commandLineNameForModule(std::int64_t raw) {
    switch (raw) {
        case 0: return "commonjs";
        case 4: return "es2015";
        case 6: return "node16";
        case 7: return "nodenext";
        case 8: return "preserve";
        case 9: return "node18";
        case 10: return "node20";
        case 2020: return "es2020";
        case 2022: return "es2022";
        default: return "esnext";
    }
}

// Builds the request without launching it. The order of the early checks decides which message is
// shown when several things are missing: paths first, then the compiler, then an unsuitable input.
EngineStepPlan TypeScriptEngine::makePlan(const LPFileTS& file, const std::string& writingTo,
                                          const BuildTaskGroup& group, const StandardResult& result) {
    LPProject* project = file.parentProject();
    // Each link of this chain may be null for a file without a complete project; the single test
    // below covers them all, so settings can be used freely after it.
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    const auto input = file.inputFullPath();
    if (!settings || !root || !input) return EngineStepPlan::failure(missingPathsMessage);
    if (pathToTSCompiler().empty())
        return EngineStepPlan::failure(
            BundledTools::missingComponentText(BundledTools::typeScriptCompilerDescription));
    // A declaration file holds only types, and the compiler emits no JavaScript for it.
    if (OutputRules::isTypeScriptDeclarationFileName(fs::path(*input).filename().string()))
        return EngineStepPlan::failure(declarationFileMessage);
    const std::string& I = *input;
    const std::string& R = *root;
    const std::string& W = writingTo;

    const std::string tsconfig = (fs::path(R) / "tsconfig.json").string();
    // M serves both as --rootDir and as the base for every outputFolder call. The two must stay
    // the same folder, or the path the compiler mirrors would differ from the one cut off here.
    const std::string M = OutputRules::mirrorRootFolder(I, settings, R);

    ToolRunner::Request request;
    request.executablePath = pathToTSCompiler();
    request.workingDirectory = R;
    request.environment = group.launchEnvironment();
    // A colon-separated search list: the node_modules next to the file comes before the project's.
    // A NODE_PATH already in the environment is put in front of both, so its entries win.
    std::string nodePath = (fs::path(I).parent_path() / "node_modules").string() + ":" + R + "/node_modules";
    if (auto existing = request.environment.find("NODE_PATH"); existing != request.environment.end())
        nodePath = existing->second + ":" + nodePath;
    request.environment["NODE_PATH"] = nodePath;
    request.outputFolderToCreate = fs::path(W).parent_path().string();

    if (settings->tsConfigFileHandlingTypeOr(TSConfigFileHandling::perFileOptions) ==
        TSConfigFileHandling::projectConfigFile) {
        std::error_code ec;
        // The path must be an existing file; a folder of that name, or one that cannot be
        // examined, is refused here with a clear message instead of failing in the compiler.
        if (!fs::exists(tsconfig, ec) || fs::is_directory(tsconfig, ec))
            return EngineStepPlan::failure(missingTsconfigMessage);
        if (file.bundleFormatOr(BundleFormat::none) != BundleFormat::none)
            return EngineStepPlan::failure(tsconfigBundleMessage);
        // No source file is added, because the compiler rejects -p together with files on the
        // command line. "-p" must stay the first argument, as readsProjectConfigFile recognises
        // the mode by it.
        request.arguments = {"-p", tsconfig};
        // The project's configuration says where the compiler writes: into
        // the project, where version control's folders and the project's
        // settings stay as they are.
        request.writesInto.push_back(R);
        return EngineStepPlan::run(std::move(request));
    }

    // It writes by path: what it writes in the file's output folder goes
    // through the folder opened for it (the outputs it writes for the
    // modules the file imports, in their own folders, still go by path).
    request.outputFolderPath = *request.outputFolderToCreate;

    // --ignoreConfig keeps a tsconfig.json in the project from interfering with a run configured
    // by options alone, and --allowJs admits JavaScript sources.
    std::vector<std::string>& a = request.arguments;
    // --noEmitOnError: a file with errors must not replace the last good
    // output.
    a = {"--allowJs", "--disableSizeLimit", "--ignoreConfig", "--noEmitOnError"};
    // An empty string counts as unset; otherwise the option would be passed with an empty value.
    if (const auto factory = settings->tsJSXFactory(); factory && !factory->empty()) {
        a.emplace_back("--jsxFactory");
        a.push_back(*factory);
    }
    if (const auto factory = settings->tsJSXFragmentFactory(); factory && !factory->empty()) {
        a.emplace_back("--jsxFragmentFactory");
        a.push_back(*factory);
    }
    if (const std::string types = tidiedCommaList(settings->tsTypesString()); !types.empty()) {
        a.emplace_back("--types");
        a.push_back(types);
    }
    // The length limit is checked on the tidied list, so blanks and empty entries do not count
    // towards it.
    if (const std::string lib = tidiedCommaList(settings->tsLibString()); !lib.empty()) {
        // One argument may not be much longer: the launch would fail.
        if (lib.size() > kLongestTypeScriptLibList) return EngineStepPlan::failure(libListTooLongMessage);
        a.emplace_back("--lib");
        a.push_back(lib);
    }
    // These settings can only turn an option on, see appendSwitch.
    appendSwitch(a, settings->tsAllowArbitraryExtensions(), "--allowArbitraryExtensions");
    appendSwitch(a, settings->tsAllowImportingTSExtensions(), "--allowImportingTsExtensions");
    appendSwitch(a, settings->tsAllowUMDGlobalAccess(), "--allowUmdGlobalAccess");
    appendSwitch(a, settings->tsAllowUnreachableCode(), "--allowUnreachableCode");
    appendSwitch(a, settings->tsAllowUnusedLabels(), "--allowUnusedLabels");
    appendSwitch(a, settings->tsEmitBOM(), "--emitBOM");
    appendSwitch(a, settings->tsEmitDecoratorMetadata(), "--emitDecoratorMetadata");
    appendSwitch(a, settings->tsExactOptionalPropertyTypes(), "--exactOptionalPropertyTypes");
    appendSwitch(a, settings->tsExperimentalDecorators(), "--experimentalDecorators");
    appendSwitch(a, settings->tsForceConsistentCasingInFileNames(), "--forceConsistentCasingInFileNames");
    appendSwitch(a, settings->tsIsolatedModules(), "--isolatedModules");
    appendSwitch(a, settings->tsImportHelpers(), "--importHelpers");
    appendSwitch(a, settings->tsNoEmitHelpers(), "--noEmitHelpers");
    appendSwitch(a, settings->tsNoFallthroughCasesInSwitch(), "--noFallthroughCasesInSwitch");
    appendSwitch(a, settings->tsNoImplicitOverride(), "--noImplicitOverride");
    appendSwitch(a, settings->tsNoImplicitReturns(), "--noImplicitReturns");
    appendSwitch(a, settings->tsNoLib(), "--noLib");
    appendSwitch(a, settings->tsNoPropertyAccessFromIndexSignature(), "--noPropertyAccessFromIndexSignature");
    appendSwitch(a, settings->tsNoResolve(), "--noResolve");
    appendSwitch(a, settings->tsNoUncheckedIndexAccess(), "--noUncheckedIndexedAccess");
    appendSwitch(a, settings->tsNoUnusedLocals(), "--noUnusedLocals");
    appendSwitch(a, settings->tsNoUnusedParameters(), "--noUnusedParameters");
    appendSwitch(a, settings->tsPreserveConstEnums(), "--preserveConstEnums");
    appendSwitch(a, settings->tsPreserveSymlinks(), "--preserveSymlinks");
    appendSwitch(a, settings->tsResolveJsonModule(), "--resolveJsonModule");
    appendSwitch(a, settings->tsSkipDefaultLibCheck(), "--skipDefaultLibCheck");
    appendSwitch(a, settings->tsSkipLibCheck(), "--skipLibCheck");
    appendSwitch(a, settings->tsStripInternal(), "--stripInternal");
    appendSwitch(a, settings->tsUseDefineForClassFields(), "--useDefineForClassFields");
    appendSwitch(a, settings->tsVerbatimModuleSyntax(), "--verbatimModuleSyntax");

    // The strict checks are passed one by one with their value, so the result does not hang on the
    // compiler's default for them. Unset means true, except for --noUncheckedSideEffectImports,
    // where it means false.
    appendExplicitBoolean(a, "--noImplicitAny", settings->tsNoImplicitAny().value_or(true));
    appendExplicitBoolean(a, "--noImplicitThis", settings->tsNoImplicitThis().value_or(true));
    appendExplicitBoolean(a, "--strictBindCallApply", settings->tsStrictBindCallApply().value_or(true));
    appendExplicitBoolean(a, "--strictFunctionTypes", settings->tsStrictFunctionTypes().value_or(true));
    appendExplicitBoolean(a, "--strictNullChecks", settings->tsStrictNullChecks().value_or(true));
    appendExplicitBoolean(a, "--strictPropertyInitialization",
                          settings->tsStrictPropertyInitialization().value_or(true));
    appendExplicitBoolean(a, "--useUnknownInCatchVariables", settings->tsUseUnknownInCatchVariables().value_or(true));
    appendExplicitBoolean(a, "--noUncheckedSideEffectImports",
                          settings->tsNoUncheckedSideEffectImports().value_or(false));

    // For a bundled file with a known final output, the declaration folder is derived from that
    // output rather than from W, falling back to the output's own folder. In the other cases it is
    // derived from W, falling back to M, beside the sources.
    if (file.createDeclarationFile().value_or(false)) {
        std::string declarations;
        const auto finalOutput = group.outputPathFor(file);
        if (file.bundleFormatOr(BundleFormat::none) != BundleFormat::none && finalOutput)
            declarations = outputFolder(*finalOutput, I, M, fs::path(*finalOutput).parent_path().string());
        else
            declarations = outputFolder(W, I, M, M);
        a.emplace_back("--declaration");
        a.emplace_back("--declarationDir");
        a.push_back(declarations);
        request.writesInto.push_back(declarations);
    }
    if (file.removeComments().value_or(false)) a.emplace_back("--removeComments");

    // An unknown stored number asks for source maps.
    if (boolValue(file.sourceMapStyleOr(EnvironmentalBool::never, EnvironmentalBool::always),
                  result.buildEnvironment()))
        a.emplace_back("--sourceMap");

    // An unset target counts as 2022 and an unset module type as 5, which the name functions turn
    // into es2022 and esnext.
    a.emplace_back("--target");
    a.push_back(commandLineNameForTarget(file.targetECMAVersion().value_or(2022)));
    a.emplace_back("--module");
    a.push_back(commandLineNameForModule(file.moduleType().value_or(5)));

    a.emplace_back("--jsx");
    switch (file.jsxMode().value_or(0)) {
        case 1: a.emplace_back("preserve"); break;
        case 2: a.emplace_back("react-native"); break;
        case 3: a.emplace_back("react-jsx"); break;
        case 4: a.emplace_back("react-jsxdev"); break;
        default: a.emplace_back("react"); break;
    }
    // 5, also used when unset, adds nothing and lets the compiler derive the resolution from
    // --module. Unknown numbers ask for bundler.
    switch (file.moduleResolutionType().value_or(5)) {
        case 5: break;
        case 2: a.insert(a.end(), {"--moduleResolution", "node16"}); break;
        case 3: a.insert(a.end(), {"--moduleResolution", "nodenext"}); break;
        default: a.insert(a.end(), {"--moduleResolution", "bundler"}); break;
    }
    a.emplace_back("--moduleDetection");
    switch (file.moduleDetectionType().value_or(0)) {
        case 1: a.emplace_back("force"); break;
        case 2: a.emplace_back("legacy"); break;
        default: a.emplace_back("auto"); break;
    }
    a.emplace_back("--rootDir");
    a.push_back(M);
    a.emplace_back("--outDir");
    // With W /p/out/a/b.js and M /p/src this is /p/out, and the compiler adds a/b.js again. If W
    // does not mirror the source, the output goes beside the source instead, and compile reports
    // success only if W is that very file.
    a.push_back(outputFolder(W, I, M, M));
    // The outputs of the modules the file imports go below it too.
    request.writesInto.push_back(a.back());
    // The source must be the last argument: compile and declarationWrittenBy read it back from
    // there.
    a.push_back(I);
    return EngineStepPlan::run(std::move(request));
}

// Status 0 counts as success only with wroteOutput; any other status is a failure, whatever was
// written.
EngineOutcome TypeScriptEngine::outcomeFor(const ToolRunner::Result& result, bool wroteOutput,
                                           const std::string& expectedOutput,
                                           const std::string& workingFolder) {
    if (result.terminationStatus == 0) {
        if (!wroteOutput)
            return EngineOutcome::failure(
                "Compiling failed because the TypeScript compiler finished without writing the output file \"" +
                expectedOutput +
                "\". Check that the output path mirrors the file's place in the project and that the project's "
                "options do not turn off emitting.");
        return EngineOutcome::withResult(LPCompilerResultType::success, {"Compiled successfully."});
    }
    // The compiler prints its diagnostics to standard output, so that comes first; standard error
    // is used only when there is no such text, as after a crash.
    std::optional<std::string> text = result.trimmedStandardOutput();
    if (!text) text = result.trimmedStandardError();
    if (text) {
        EngineOutcome outcome = EngineOutcome::failure("Compiling failed with this error: " + *text);
        std::size_t total = 0;
        const std::vector<CompilerMessages::Place> errors =
            CompilerMessages::typeScriptErrors(*text, workingFolder, CompilerMessages::kMaximumListedErrors, &total);
        // Text in which no error places are recognised still gives a failure with the full text,
        // only without a syntax report.
        if (!errors.empty()) outcome.syntaxReport = CompilerMessages::reportFor(errors, total);
        return outcome;
    }
    return EngineOutcome::failure("Compiling failed because an unknown error occurred.");
}

// Depends on makePlan's order: a request built from per-file options starts with --allowJs, never
// with "-p".
bool TypeScriptEngine::readsProjectConfigFile(const ToolRunner::Request& request) {
    return !request.arguments.empty() && request.arguments.front() == "-p";
}

Task<EngineOutcome> TypeScriptEngine::compile(ToolRunner::Request request,
                                              std::optional<std::string> expectedOutput) {
    // Must be taken before the launch, as it is the only evidence afterwards that this run wrote
    // the file.
    const std::optional<FileState> before =
        expectedOutput ? std::optional(stateOf(*expectedOutput)) : std::nullopt;
    // The folders, the declaration path and the source are copied out first, because the request
    // is moved into the launch below and cannot be read after that.
    const std::string folder = request.outputFolderToCreate.value_or("");
    const std::string workingFolder = request.workingDirectory.value_or("");
    // The declaration file a run with declarations writes, and what was
    // there before; the source it is for.
    const std::optional<std::string> declaration =
        expectedOutput ? declarationWrittenBy(request) : std::nullopt;
    const FileStamp declarationBefore =
        declaration ? FileStamp::of(*declaration, FileStamp::Links::dontFollow) : FileStamp{};
    // For a "-p" request this is the tsconfig path, but such a run has no expected output and
    // returns before the value is used.
    const std::string source = request.arguments.empty() ? std::string() : request.arguments.back();
    ToolRunner::Result result;
    try {
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const ToolRunner::Failure& failure) {
        // This kind gets its own message naming the folder, since the user can act on it; other
        // failures share the general launch text.
        if (failure.kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed)
            co_return EngineOutcome::failure("Compiling failed because this output folder could not be created: \"" +
                                             folder + "\" Check permissions and try again.");
        co_return EngineOutcome::failure(ToolRunner::failureMessage(
            failure, "The TypeScript compiler failed to launch and threw this exception: "));
    } catch (const std::exception& error) {
        co_return EngineOutcome::failure(ToolRunner::failureMessage(
            error, "The TypeScript compiler failed to launch and threw this exception: "));
    }
    // The project's own tsconfig.json decides where the compiler writes: a
    // run that ended well is a success wherever its files went.
    if (!expectedOutput) co_return outcomeFor(result, true, {}, workingFolder);
    // before has a value here, as it was filled under the same condition. An output rewritten with
    // identical content still counts as written, because its modification time has moved.
    const FileState after = stateOf(*expectedOutput);
    EngineOutcome outcome =
        outcomeFor(result, after.exists && !(after == *before), *expectedOutput, workingFolder);
    // A failed run leaves the record and the old declaration alone: with --noEmitOnError the last
    // good files stay in place, and the declaration still belongs to them.
    if (outcome.resultType != LPCompilerResultType::error && !source.empty()) {
        if (declaration) {
            const FileStamp written = FileStamp::of(*declaration, FileStamp::Links::dontFollow);
            // Only a file that appeared or changed during this run is recorded. One left untouched
            // keeps whatever entry it had, so a file from elsewhere is not claimed as written
            // here.
            if (written.exists && !(written == declarationBefore))
                writtenDeclarations().wrote(source, *declaration, written);
        } else {
            // A declaration an earlier run wrote is no longer made.
            writtenDeclarations().removeIfAsWritten(source, workingFolder);
        }
    }
    co_return outcome;
}

// The step's output path becomes W here, and run later checks the step's output path for a new
// file.
EngineStepPlan TypeScriptEngine::makePlan(const StepContext& context) {
    return makePlan(context.fileAs<LPFileTS>(), context.step.outputPath, context.liveGroup(), context.result);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> TypeScriptEngine::run(ToolRunner::Request request, ResolvedStep step) {
    // Must be read before the request is moved into compile. A run on the project's configuration
    // passes no expected output, because its files may go anywhere.
    const bool ownConfig = readsProjectConfigFile(request);
    return compile(std::move(request),
                   ownConfig ? std::nullopt : std::optional<std::string>(step.outputPath));
}

}  // namespace pelorin
