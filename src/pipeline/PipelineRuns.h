#pragma once
// Preparing one file's run on the main thread: its snapshots, the intent of
// its task group, warnings about contradictory settings, its chain of steps,
// where its output may be written, a private scratch folder when a step
// writes an intermediate file, and the resolved plan. What goes wrong is
// written into the file's result; no run is then started.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pipeline/FileSnapshot.h"
#include "pipeline/PipelinePlan.h"
#include "pipeline/PlanIntent.h"
#include "pipeline/ProjectSnapshot.h"

namespace pelorin {

class BuildTaskGroup;
class LPFile;
class StagedOutput;
class StandardResult;

struct PreparedRun {
    PipelinePlan plan;
    FileSnapshot file;
    ProjectSnapshot project;
    std::optional<std::filesystem::path> scratchFolder;
    // The staging of the output when several steps write it (see
    // PipelinePlan::stage).
    std::shared_ptr<StagedOutput> stagedOutput;
};

class PipelineRuns {
  public:
    PipelineRuns() = delete;

    static std::optional<PreparedRun> prepare(LPFile* file, BuildTaskGroup& group, StandardResult& result);

    // Adds warnings or an error for script settings that contradict each
    // other (nothing for a syntax check).
    static void reportSettingsConflicts(const FileSnapshot& file, const PlanIntent& intent,
                                        StandardResult& result);

    // A folder only this user can reach in the temporary folder (which all
    // users share): "PelorinIntermediate-<uid>", or, when something else
    // already holds that name, a new "PelorinIntermediate-XXXXXX" of this
    // process (empty when neither could be made). Each run's folder is below
    // it, named by a new UUID.
    static std::filesystem::path scratchFolderRoot();
    static std::filesystem::path scratchFolderRootIn(const std::filesystem::path& temporary);
    static std::optional<std::filesystem::path> makeScratchFolder();
    // The scratch folder of the run (one made by makeScratchFolder) that
    // `path` lies in; nothing for a path outside every run's.
    static std::optional<std::filesystem::path> runFolderOf(const std::string& path);
    static void discardScratchFolder(const std::optional<std::filesystem::path>& folder);
    // Where the first intermediate file of the run goes: the input's place
    // below the project's mirror root, inside the scratch folder, with the
    // extension "js".
    static std::string intermediateEmitPath(LPFile* file, const FileSnapshot& snapshot,
                                            const std::filesystem::path& scratchFolder);
};

}  // namespace pelorin
