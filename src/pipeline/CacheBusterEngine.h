#pragma once
// The cache-busting step of a page: reads the page, rewrites its references
// (CacheBustScanner) and writes the result to the step's output atomically.
// Its problems are warnings: a page is never failed by it.
#include <optional>
#include <string>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "platform/Task.h"

namespace pelorin {

class LPFilesystemItem;
struct ResolvedStep;
class StepContext;

class CacheBusterEngine {
public:
    // Main thread: the web root is taken from the file's project now.
    static EngineStepPlan makePlan(const LPFilesystemItem& file, const std::string& inputPath,
                                   const std::string& outputPath);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    // The project's root folder with its "website relative root" setting
    // appended when that is set; nothing without a root folder.
    static std::optional<std::string> webRootPath(const LPFilesystemItem& file);
    // Off the main thread. Relative addresses start from the folder of
    // `pagePath`, where the page is finally written (the step may read and
    // write intermediate copies elsewhere). Only files inside
    // `readableRoot` (the project's folder), when given, are read for
    // their hash.
    static Task<EngineOutcome> process(std::string inputPath, std::string outputPath, std::string pagePath,
                                       std::optional<std::string> webRootPath,
                                       std::optional<std::string> readableRoot = std::nullopt);
    // The same work, blocking the calling thread.
    static EngineOutcome processNow(const std::string& inputPath, const std::string& outputPath,
                                    const std::string& pagePath,
                                    const std::optional<std::string>& webRootPath,
                                    const std::optional<std::string>& readableRoot = std::nullopt);
};

}  // namespace pelorin
