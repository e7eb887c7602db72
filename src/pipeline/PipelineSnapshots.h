#pragma once
// Making the value copies that planning and the steps read instead of the
// model: a file's snapshot with its per-file switches, its project's
// snapshot with the hooks that match it, and the intent of its task group.
// Also the extensions of ordinary web assets. Main thread.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pipeline/FileSnapshot.h"
#include "pipeline/PlanIntent.h"
#include "pipeline/ProjectSnapshot.h"

namespace pelorin {

class LPFile;
class LPFileJS;
class LPHook;
class StandardResult;

// Lower-case extensions (without the dot) of files that are plain web
// assets: pages, fonts, images without steps of their own, media and
// documents.
struct WebAssetExtensions {
    static const std::set<std::string>& pages();
    static const std::set<std::string>& fonts();
    static const std::set<std::string>& images();
    static const std::set<std::string>& media();
    static const std::set<std::string>& documents();
    static const std::set<std::string>& all();

    // Whether the path's extension, in lower case, is a web asset's.
    static bool isKnownWebAsset(std::string_view path);
};

class PipelineSnapshots {
  public:
    PipelineSnapshots() = delete;

    // Nothing for a file of no kind, of several kinds, HTML or the project
    // configuration file, or without an input path.
    static std::optional<FileSnapshot> makeFileSnapshot(const LPFile* file);

    // Nothing when the file's project has no root folder path. The matching
    // hooks are the result's hook indexes into `sortedProjectHooks`.
    static std::optional<ProjectSnapshot> makeProjectSnapshot(const LPFile* file,
                                                              const std::vector<LPHook*>& sortedProjectHooks,
                                                              int buildEnvironment,
                                                              const StandardResult& result);

    // The intent of a task group of the given type.
    static PlanIntent planIntent(int taskGroupType);

    // (modern import statements, legacy prepend or append statements).
    static std::pair<bool, bool> typesOfImportsInJSFile(const LPFileJS* file);

    // The identifier by which the hook is named as a step.
    static std::string toolIdentifier(const LPHook* hook);
};

}  // namespace pelorin
