/*
 * Turns one file of a build group into a run that is ready to execute, and manages the private
 * scratch folders such runs use. `prepare` takes snapshots of the file and project, has the chain
 * planned, settles and vets the output path, resolves the plan and, where several steps write the
 * output, redirects them to a staged file. Problems go into the caller's result as messages with a
 * severity, and an empty return means there is nothing to run. Scratch folders sit under one
 * per-user root that is shared by the process and guarded by a mutex; each early return after one
 * is made discards it.
 */
#include "pipeline/PipelineRuns.h"

#include "pipeline/ImportGraphWalks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "log/StandardResult.h"
#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/ChainPlanner.h"
#include "pipeline/OutputPlacement.h"
#include "pipeline/PipelinePlanError.h"
#include "pipeline/PipelineSnapshots.h"
#include "pipeline/StagedOutput.h"
#include "platform/BeneathFolder.h"
#include "platform/StagedFileName.h"
#include "platform/Uuid.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;

// Severity only climbs, which relies on the enum values being ordered from mild to severe: a
// warning added after an error leaves the result an error.
void raise(StandardResult& result, LPCompilerResultType type) {
    if (result.resultType() < type) result.setResultType(type);
}

void fail(StandardResult& result, std::string message) {
    result.addResultMessage(std::move(message));
    raise(result, LPCompilerResultType::error);
}

}  // namespace

// Checks for settings that contradict each other, in CoffeeScript and JavaScript files only. A
// syntax check is left out because it produces no output for these settings to affect.
void PipelineRuns::reportSettingsConflicts(const FileSnapshot& file, const PlanIntent& intent,
                                           StandardResult& result) {
    if (intent.kind == PlanIntent::Kind::syntaxCheckOnly) return;
    const FileProcessingSettings& s = file.settings;
    if (file.fileType == LPFileTypeCoffeeScript || file.fileType == LPFileTypeLiterateCoffeeScript) {
        // The minifier setting depends on the build environment, so the same file may warn in one
        // environment and not in another.
        if (boolValue(s.minifierStyle, result.buildEnvironment()) &&
            s.coffeeTranspiler != CoffeeTranspilerStyle::babel) {
            result.addResultMessage(
                "Warning: CoffeeScript output must be transpiled before it can be minified. Minification "
                "will be "
                "skipped. (To fix this, select the file and choose \"Babel\" for \"Transpile Output "
                "With\".)");
            raise(result, LPCompilerResultType::warning);
        }
    } else if (file.fileType == LPFileTypeJavaScript) {
        // A JavaScript file not set to be processed is left alone by these two kinds of build, so
        // its import style does not matter there. Other intents, such as a forced compile, still
        // check it.
        const bool ordinary =
            intent.kind == PlanIntent::Kind::process || intent.kind == PlanIntent::Kind::optimizeImages;
        if (file.outputAction != OutputAction::process && ordinary) return;
        // Having both import styles is an error whatever the bundle format. Legacy statements
        // alone are a problem only when bundling is on, and then just a warning.
        if (s.hasES6Imports && s.hasLegacyImports) {
            fail(result,
                 "This file contains both modern 'import' statements and legacy '// @pelorin-prepend/append' "
                 "statements. It cannot be processed with both.\n\nRecommendation: refactor the files to use "
                 "modern "
                 "import statements instead of the legacy ones.");
        } else if (s.hasLegacyImports && s.jsBundleFormat != BundleFormat::none) {
            result.addResultMessage(
                "Warning: This file is set to bundle its imports but also contains legacy "
                "\"@pelorin-prepend/append\" "
                "statements. The legacy statements were ignored. Either disable bundling for this file or "
                "remove the "
                "legacy statements.");
            raise(result, LPCompilerResultType::warning);
        }
    }
}

// Returns a run or nothing. Nothing comes with an error in the result when something is wrong, but
// without one when the planned chain or resolved plan is empty. Checks that can refuse the file
// stand before the scratch folder is made where possible; those after it must discard the folder
// before returning.
std::optional<PreparedRun> PipelineRuns::prepare(LPFile* file, BuildTaskGroup& group,
                                                 StandardResult& result) {
    std::optional<FileSnapshot> snapshot = PipelineSnapshots::makeFileSnapshot(file);
    // The project snapshot is attempted only once the file snapshot exists, and it may add
    // messages of its own to the result.
    std::optional<ProjectSnapshot> project =
        snapshot ? PipelineSnapshots::makeProjectSnapshot(file, group.sortedProjectHooks(),
                                                          group.buildEnvironment(), result)
                 : std::nullopt;
    if (!snapshot || !project) {
        fail(result,
             "This file could not be processed because Pelorin does not recognize its type, or information "
             "about it "
             "is missing. Refresh the Project and try again.");
        return std::nullopt;
    }
    const PlanIntent intent = PipelineSnapshots::planIntent(static_cast<int>(group.groupType()));

    // Injecting changes into an open page is ruled out for the whole group by a single file that
    // is not a stylesheet. JavaScript is exempt when this build only checks it or leaves it
    // unprocessed. The flag is only ever cleared here, so the order of files does not matter.
    if (!isFileTypeAStylesheet(snapshot->fileType)) {
        const bool exempt =
            snapshot->fileType == LPFileTypeJavaScript &&
            (intent.kind == PlanIntent::Kind::syntaxCheckOnly ||
             (snapshot->outputAction != OutputAction::process &&
              (intent.kind == PlanIntent::Kind::process || intent.kind == PlanIntent::Kind::optimizeImages)));
        if (!exempt) group.setBrowserRefreshCanUseInjection(false);
    }
    reportSettingsConflicts(*snapshot, intent, result);

    // A named pipe or device among what the file pulls in would hold the
    // tool reading it until its time limit.
    if (std::optional<std::string> odd = ImportGraphWalks::nonRegularFileInImports(file)) {
        fail(result, "This file was not processed because \"" + *odd +
                         "\", which it is or imports, is not a regular file (a named pipe, device, socket or "
                         "folder cannot be read as a source file).");
        return std::nullopt;
    }

    std::vector<PipelineStep> chain = ChainPlanner::defaultChain(*snapshot, *project, intent);
    if (chain.empty()) return std::nullopt;

    // Warns only when a lone copy is all that came of a request to process the file. A hook in the
    // chain makes it longer or changes its engine, so no warning appears then.
    if (snapshot->fileType == LPFileTypeOther && !WebAssetExtensions::isKnownWebAsset(snapshot->inputPath) &&
        chain.size() == 1 && chain[0].engine == EngineID::copy &&
        (intent.kind == PlanIntent::Kind::forcedCompile || snapshot->outputAction == OutputAction::process)) {
        result.addResultMessage(
            "Warning: this file's Output Action is set to \"Process\", but Pelorin does not recognize this "
            "type of "
            "file and no Hook in this Project targets it, so it was copied to the output path "
            "unchanged.\n\nIf a "
            "Hook was meant to handle it, check that the Hook's rules match this file. If the file only "
            "needs to "
            "reach the output folder, set its Output Action to \"Copy\".");
        raise(result, LPCompilerResultType::warning);
    }

    // Outputs go where the output rules allow: inside the project (or its
    // build folder) unless the user confirmed a place outside it.
    std::optional<std::string> outputPath;
    if (std::optional<OutputRules::BuildDestination> destination = OutputRules::destinationForBuild(file)) {
        outputPath = destination->path;
        if (destination->usesAutomaticPath) {
            result.addResultMessage("Warning: " + destination->reason);
            raise(result, LPCompilerResultType::warning);
        }
    }
    // Stored before the fallback further down, so the snapshot stays without an output path for
    // chains that only read. Later steps test the snapshot, not the local variable, to learn
    // whether there is a real output.
    snapshot->outputPath = outputPath;
    if (outputPath) {
        // A place outside the project comes back from the rules only once
        // the user confirmed it; inside, links must not lead out of it.
        const bool confirmedOutside = !ProjectPaths::isInsideOrEqual(*outputPath, project->rootFolderPath);
        if (std::optional<std::string> refused =
                OutputPlacement::refusal(*outputPath, project->rootFolderPath, confirmedOutside)) {
            fail(result, *refused);
            return std::nullopt;
        }
        if (std::optional<std::string> replaced = OutputRules::replacedProjectFile(file, *outputPath)) {
            fail(result, *replaced);
            return std::nullopt;
        }
        // A step that writes a source map puts it beside the output.
        group.addAssociatedOutputPath(*outputPath + ".map");
    }
    if (!outputPath) {
        // These two engines write no file, so a chain made up of them can run without an output
        // path. The chain is known not to be empty here, so all_of cannot be true for want of
        // steps.
        const bool readsOnly = std::all_of(chain.begin(), chain.end(), [](const PipelineStep& step) {
            return step.engine == EngineID::esLint || step.engine == EngineID::webP;
        });
        if (!readsOnly) {
            fail(result,
                 "This file could not be processed because it has no output path. Refresh the Project, check "
                 "the "
                 "file's output settings, then try again.");
            return std::nullopt;
        }
        // resolve needs some path, so the input stands in for it; since these steps only report,
        // nothing is written there.
        outputPath = snapshot->inputPath;
    }
    result.setFullPathOfOutputFile(snapshot->outputPath);

    std::optional<fs::path> scratch;
    std::optional<std::string> intermediatePath;
    // One folder serves the whole run, so the search ends at the first step that emits an
    // intermediate. If the folder cannot be made, the path stays empty and resolve sends that step
    // to the normal output instead.
    for (const PipelineStep& step : chain) {
        if (!step.emitsIntermediate) continue;
        scratch = makeScratchFolder();
        if (scratch) intermediatePath = intermediateEmitPath(file, *snapshot, *scratch);
        break;
    }

    PipelinePlan plan;
    try {
        plan = PipelinePlan::resolve(chain, snapshot->fileType, snapshot->inputPath, *outputPath,
                                     intermediatePath);
    } catch (const PipelinePlanError& e) {
        // No PreparedRun exists yet to carry the folder, so it has to be removed here. The call
        // does nothing if none was made.
        discardScratchFolder(scratch);
        fail(result, std::string("This file could not be processed: ") + e.what());
        return std::nullopt;
    }
    if (plan.steps.empty()) {
        discardScratchFolder(scratch);
        return std::nullopt;
    }
    for (ResolvedStep& step : plan.steps) step.projectRoot = project->rootFolderPath;
    BeneathFolder::addWriteRoot(project->rootFolderPath);
    // Several steps writing the output one after another work on a staged
    // copy beside it, which becomes the output only when the last of them is
    // done: an interrupted or failed chain never leaves half its work at the
    // output's name.
    std::shared_ptr<StagedOutput> staged;
    if (snapshot->outputPath) {
        if (std::optional<std::size_t> count = plan.stageableStepCount()) {
            // The suffix ends in the output's own extension, so for "site.min.css" the staged name
            // still ends in ".css".
            staged = std::make_shared<StagedOutput>(
                *snapshot->outputPath,
                std::string(StagedFileName::marker) + fs::path(*snapshot->outputPath).extension().string(),
                project->rootFolderPath);
            if (staged->folderUnreachable()) {
                discardScratchFolder(scratch);
                fail(result,
                     "Pelorin did not write to \"" + *snapshot->outputPath +
                         "\" because a symbolic link now stands on the way to its folder, and outputs are "
                         "never written through one.");
                return std::nullopt;
            }
            // Done only after the folder check, so the plan is never pointed at a staged file that
            // could not be placed.
            plan.stage(staged->stagedPath(), *count);
        }
    }
    // Every step of the run writes there, not to the stored output path.
    if (staged)
        group.setPlannedOutputPath(snapshot->inputPath, *snapshot->outputPath, staged->stagedPath());
    else if (snapshot->outputPath)
        group.setPlannedOutputPath(snapshot->inputPath, *snapshot->outputPath);
    // The snapshots, the scratch folder path and the staged output pass to the run here, so
    // nothing after this line may use the locals.
    return PreparedRun{std::move(plan), std::move(*snapshot), std::move(*project), std::move(scratch),
                       std::move(staged)};
}

namespace {

// A real folder (not a link) of this user that nobody else may enter.
bool isPrivateFolder(const fs::path& folder, bool tighten) {
    // lstat looks at the entry itself, so a symbolic link to a folder fails the directory test
    // instead of being followed.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    // The mask covers the group and other bits: 0700 leaves 0 and passes, while 0755 leaves 055
    // and passes only if `tighten` is set and chmod succeeds.
    return (st.st_mode & 077) == 0 || (tighten && ::chmod(folder.c_str(), 0700) == 0);
}

}  // namespace

// Prefers a fixed name per user, so user 1000 gets "PelorinIntermediate-1000" again on the next
// launch. The result of mkdir is ignored because the folder often exists already; the check after
// it decides whether it can be used.
fs::path PipelineRuns::scratchFolderRootIn(const fs::path& temporary) {
    fs::path mine = temporary / ("PelorinIntermediate-" + std::to_string(::geteuid()));
    ::mkdir(mine.c_str(), 0700);
    if (isPrivateFolder(mine, true)) return mine;
    // Someone else's, a link or a file: never written into.
    std::string pattern = (temporary / "PelorinIntermediate-XXXXXX").string();
    // mkdtemp replaces the X's inside `pattern` itself and creates the folder for this user alone,
    // so the string must be modifiable and holds the real name afterwards.
    if (::mkdtemp(pattern.data())) return fs::path(pattern);
    std::cerr << "Could not make a private intermediate folder for compiling in " << temporary.string()
              << std::endl;
    // An empty path signals failure, and callers have to test for it before appending anything.
    return {};
}

fs::path PipelineRuns::scratchFolderRoot() {
    static const fs::path temporary = [] {
        std::error_code ec;
        fs::path folder = fs::temp_directory_path(ec);
        if (ec) folder = "/tmp";
        // Links are resolved once up front so that the root has one stable spelling, which
        // `runFolderOf` relies on when it compares paths as text. If that fails, the unresolved
        // folder is used.
        fs::path resolved = fs::canonical(folder, ec);
        return ec ? folder : resolved;
    }();
    // Checked again on each use: the temporary folder may be cleaned out
    // while the application runs.
    static std::mutex mutex;
    static fs::path root;
    // Covers both the check and the replacement, so two threads cannot set up different roots. The
    // path is returned by value and can be used after the lock is released.
    std::lock_guard lock(mutex);
    if (root.empty() || !isPrivateFolder(root, false)) root = scratchFolderRootIn(temporary);
    return root;
}

std::optional<fs::path> PipelineRuns::makeScratchFolder() {
    const fs::path root = scratchFolderRoot();
    if (root.empty()) return std::nullopt;
    fs::path folder = root / makeUuidString();
    std::error_code ec;
    // mkdir fails if the name already exists, so two runs never share a folder. errno is read at
    // once, before another call can change it.
    if (::mkdir(folder.c_str(), 0700) != 0) ec = std::error_code(errno, std::generic_category());
    if (ec) {
        std::cerr << "Could not create an intermediate folder for compiling: " << ec.message() << std::endl;
        return std::nullopt;
    }
    return folder;
}

// Finds the run folder a path lies in: with root "/tmp/r", "/tmp/r/U/js/a.js" gives "/tmp/r/U".
// The root itself, the bare run folder "/tmp/r/U" and paths elsewhere give nothing. The comparison
// is purely textual, so the path must spell the root the same way, and the file need not exist.
std::optional<fs::path> PipelineRuns::runFolderOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const fs::path root = scratchFolderRoot();
    if (root.empty()) return std::nullopt;
    // Normalising first folds ".." parts, so "/tmp/r/U/../../x" is seen as outside the root.
    const fs::path inside = fs::path(path).lexically_normal().lexically_relative(root);
    if (inside.empty() || *inside.begin() == ".." || *inside.begin() == "." ||
        std::distance(inside.begin(), inside.end()) < 2)
        return std::nullopt;
    return root / *inside.begin();
}

void PipelineRuns::discardScratchFolder(const std::optional<fs::path>& folder) {
    if (!folder) return;
    std::error_code ec;
    // A folder that is already gone is not an error. Other failures are only logged, since
    // leftover scratch files do not change the build's result.
    fs::remove_all(*folder, ec);
    if (ec)
        std::cerr << "Could not remove the intermediate folder " << folder->string() << ": " << ec.message()
                  << std::endl;
}

// Mirrors the source's place below the mirror root: with "/p/src" as that root,
// "/p/src/app/main.ts" becomes "app/main.js" in the scratch folder. Keeping the subfolders stops
// files of the same name from colliding.
std::string PipelineRuns::intermediateEmitPath(LPFile* file, const FileSnapshot& snapshot,
                                               const fs::path& scratchFolder) {
    LPProject* project = file ? file->parentProject() : nullptr;
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    // Without project settings or a root path there is nothing to mirror, so the file name alone
    // is used.
    if (!settings || !rootPath) return (scratchFolder / fs::path(snapshot.inputPath).filename()).string();
    const std::string mirror = OutputRules::mirrorRootFolder(snapshot.inputPath, settings, *rootPath);
    std::string relative = isPathAChildOfPath(snapshot.inputPath, mirror)
                               ? ProjectPaths::strip(snapshot.inputPath, mirror)
                               : "/" + fs::path(snapshot.inputPath).filename().string();
    // Joined as text on purpose: `relative` starts with a slash, and the path operator "/" would
    // take it as absolute and drop the scratch folder.
    fs::path path = scratchFolder.string() + relative;
    path.replace_extension("js");
    return path.string();
}

}  // namespace pelorin
