/*
 * Builds the plan that rewrites a page's references, then carries it out on a worker thread.
 * makePlan copies what it needs from the file and its project into plain strings; the plan's
 * lambda later passes them to process, which hands the blocking work to the shared worker pool
 * through processNow. There the page is read, checked, rewritten in memory and written out, in
 * that order, so a page that cannot be read leaves the output untouched. Failures found on the way
 * come back as an outcome carrying a message.
 */
#include "pipeline/CacheBusterEngine.h"

#include <filesystem>

#include "model/Entities.h"
#include "pipeline/CacheBustScanner.h"
#include "pipeline/OutputPlacement.h"
#include "pipeline/StepContext.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace {

constexpr const char* unreadableMessage =
    "Cache-busting this file failed. Ensure that it's not malformed and uses UTF-8 text encoding.";
// Ends with a colon and a space because the reason is appended directly to it.
constexpr const char* unwritableMessage =
    "Cache-busting this file failed because Pelorin could not write the result to the file's output path. The "
    "error encountered was: ";

}  // namespace

std::optional<std::string> CacheBusterEngine::webRootPath(const LPFilesystemItem& file) {
    LPProject* project = file.parentProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt;
    if (!path) return std::nullopt;
    LPProjectSettings* settings = project->settings();
    std::optional<std::string> relative = settings ? settings->websiteRelativeRoot() : std::nullopt;
    // An unset or empty setting means the project's folder itself is the web root.
    if (relative && !relative->empty()) {
        // Slashes at both ends are stripped so that the join below has exactly one: "/public/"
        // becomes "public" and gives the root path plus "/public". A setting of "/" strips down to
        // nothing and falls through to the plain root path.
        std::string component = *relative;
        while (!component.empty() && component.front() == '/') component.erase(component.begin());
        while (!component.empty() && component.back() == '/') component.pop_back();
        if (!component.empty()) return *path + "/" + component;
    }
    return path;
}

EngineStepPlan CacheBusterEngine::makePlan(const LPFilesystemItem& file, const std::string& inputPath,
                                           const std::string& outputPath) {
    std::optional<std::string> root = webRootPath(file);
    LPProject* project = file.parentProject();
    LPProjectRootFolder* projectFolder = project ? project->rootFolder() : nullptr;
    // This is the project's folder without the website setting, so a web root in a subfolder does
    // not narrow which files may be read for their hash.
    std::optional<std::string> readable = projectFolder ? projectFolder->inputFullPath() : std::nullopt;
    // References are read by the browser from the page as written, so
    // relative addresses start from the output's folder (with a build
    // folder, the sibling outputs there, not the sources).
    const std::string page = file.outputFullPath().value_or(outputPath);
    // The lambda captures strings by value and not the file, because it runs after this call has
    // returned.
    return EngineStepPlan::runInProcess(
        [inputPath, outputPath, page, root, readable]() -> Task<EngineOutcome> {
            Task<EngineOutcome> running = process(inputPath, outputPath, page, root, readable);
            co_return co_await running;
        });
}

Task<EngineOutcome> CacheBusterEngine::process(std::string inputPath, std::string outputPath,
                                               std::string pagePath, std::optional<std::string> webRootPath,
                                               std::optional<std::string> readableRoot) {
    // The parameters are moved into the worker's lambda, so they must not be used after this
    // statement.
    auto working =
        runOn(WorkerPool::shared(), [inputPath = std::move(inputPath), outputPath = std::move(outputPath),
                                     pagePath = std::move(pagePath), webRootPath = std::move(webRootPath),
                                     readableRoot = std::move(readableRoot)] {
            return processNow(inputPath, outputPath, pagePath, webRootPath, readableRoot);
        });
    co_return co_await working;
}

EngineOutcome CacheBusterEngine::processNow(const std::string& inputPath, const std::string& outputPath,
                                            const std::string& pagePath,
                                            const std::optional<std::string>& webRootPath,
                                            const std::optional<std::string>& readableRoot) {
    std::optional<std::string> page = AtomicFile::read(inputPath);
    if (!page || !isValidUtf8(*page))
        return EngineOutcome::withResult(LPCompilerResultType::warning, {unreadableMessage});
    const std::string busted = CacheBustScanner::bust(*page, pagePath, webRootPath, readableRoot);
    std::error_code ec;
    // symlink_status looks at the path itself, so a link that points to a folder does not count as
    // a folder here. A path that does not exist yet is not a folder either and goes on to be
    // written.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(outputPath, ec)))
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {std::string(unwritableMessage) + "a folder is at that path."});
    const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
    // A bare file name has no parent, so there is nothing to create. Passing the error code keeps
    // this from throwing; the write below decides the outcome.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::string error;
    if (!OutputPlacement::write(outputPath, busted, false, &error))
        return EngineOutcome::withResult(LPCompilerResultType::warning, {std::string(unwritableMessage) + error});
    return EngineOutcome::withResult(LPCompilerResultType::success, {"Cache-busted successfully."});
}

// The context must still have its live file, as it is dereferenced here.
EngineStepPlan CacheBusterEngine::makePlan(const StepContext& context) {
    return makePlan(*context.liveFile(), context.step.inputPath, context.step.outputPath);
}

}  // namespace pelorin
