#include "pipeline/CopyBatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <system_error>

#include "indexing/OutputRules.h"
#include "indexing/ProjectPaths.h"
#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/FileResultFactory.h"
#include "pipeline/OutputPlacement.h"
#include "platform/AtomicFile.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSamePaths =
    "This file's Output Action is set to \"Copy\", but its input and output paths are the same. No copying "
    "occurred.";
constexpr const char* kCannotReplace =
    "Unable to remove the existing file or folder at this item's output path. Verify that you have "
    "permission to "
    "write to that location and that the existing item is not in use by another app, then try again.";
constexpr const char* kCannotCreateFolder =
    "Unable to create the folder to which this item was to be copied. Verify that you have permission to "
    "write to "
    "that location and try again.";
constexpr const char* kCopyFailed =
    "Failed to copy this item to its output path. Verify that you have permission to write to that location, "
    "then "
    "try again.";
constexpr const char* kCopied = "Successfully copied this item to its output path.";

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (std::size_t i = 0; i < AtomicFile::kRandomSuffixLength; ++i) s += chars[rng() % 36];
    return s;
}

// Copies the file's bytes to a temporary file beside `target`, syncs it and
// renames it over `target`: the old target stays whole until the rename.
bool copyFileAtomically(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    const fs::path temporary =
        target.parent_path() / (AtomicFile::temporaryNamePrefix(target.filename().string()) + randomSuffix());
    if (!fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(temporary, ec);
        return false;
    }
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (synced) {
        fs::rename(temporary, target, ec);
        synced = !ec;
    }
    if (!synced) fs::remove(temporary, ec);
    return synced;
}

// Copies the folder's contents into `target`, depth first; every file is
// written atomically. A folder in the way of a file, or a file or a link in
// the way of a folder, stops the copy.
bool copyFolderContents(const fs::path& source, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec || !fs::is_directory(target, ec)) return false;
    fs::recursive_directory_iterator it(source, fs::directory_options::none, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::path relative = fs::relative(it->path(), source, ec);
        if (ec) return false;
        const fs::path destination = target / relative;
        const bool isFolder = it->is_directory(ec);
        if (ec) return false;
        // A link standing in the output folder would take the copy
        // wherever it leads.
        if (isFolder) {
            if (fs::is_symlink(fs::symlink_status(destination, ec))) return false;
            ec.clear();
            fs::create_directories(destination, ec);
            if (ec || !fs::is_directory(destination, ec)) return false;
        } else {
            if (fs::is_directory(fs::symlink_status(destination, ec))) return false;
            if (!copyFileAtomically(it->path(), destination)) return false;
        }
    }
    return true;
}

// Where the item may be copied: where the output rules let a build write
// (a stored place outside the project is used only once the user confirmed
// it here, else the automatic place), and only where no link leads the copy
// out of the project or stands at the output's name. Nothing, and the
// result says why, when the item may not be copied anywhere.
std::optional<std::string> copyDestination(LPFilesystemItem& item, StandardResult& result) {
    const auto refuse = [&](std::string message) -> std::optional<std::string> {
        result.addResultMessage(std::move(message));
        if (result.resultType() < LPCompilerResultType::error) result.setResultType(LPCompilerResultType::error);
        return std::nullopt;
    };
    LPProject* project = item.parentProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    const std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath) return refuse("This item was not copied because the folder of its project is unknown. Refresh "
                                 "the Project, then try again.");
    const std::optional<OutputRules::BuildDestination> destination = OutputRules::destinationForBuild(&item);
    if (!destination)
        return refuse("This item was not copied because its output path lies outside the project folder and has "
                      "not been confirmed on this computer.");
    if (destination->usesAutomaticPath) {
        result.addResultMessage("Warning: " + destination->reason);
        if (result.resultType() < LPCompilerResultType::warning) result.setResultType(LPCompilerResultType::warning);
    }
    const bool confirmedOutside = !ProjectPaths::isInsideOrEqual(destination->path, *rootPath);
    if (std::optional<std::string> refused = OutputPlacement::refusal(destination->path, *rootPath, confirmedOutside))
        return refuse(*refused);
    return destination->path;
}

}  // namespace

BatchCopyResult AtomicCopier::copyOne(const BatchCopyRequest& request) {
    std::error_code ec;
    const fs::path source(request.sourcePath);
    const fs::path output(request.outputPath);
    const auto sourceStatus = fs::status(source, ec);
    if (ec || !fs::exists(sourceStatus)) return BatchCopyOmitFromLog{};
    if (request.sourcePath == request.outputPath)
        return EngineOutcome::withResult(LPCompilerResultType::success, {kSamePaths});

    const bool sourceIsFolder = fs::is_directory(sourceStatus);
    const auto outputStatus = fs::symlink_status(output, ec);
    const bool outputExists = !ec && fs::exists(outputStatus);
    // What stands at the output path is replaced only by its own kind: a
    // file by a file (atomically), a folder's contents merged into a folder.
    // Anything else there may be the user's and is left alone.
    if (outputExists && fs::is_directory(outputStatus) != sourceIsFolder)
        return EngineOutcome::failure(kCannotReplace);
    if (!outputExists) {
        const fs::path parent = output.parent_path();
        if (parent.empty()) return EngineOutcome::failure(kCannotCreateFolder);
        fs::create_directories(parent, ec);
        if (ec || !fs::is_directory(parent, ec)) return EngineOutcome::failure(kCannotCreateFolder);
    }
    const bool copied =
        sourceIsFolder ? copyFolderContents(source, output) : copyFileAtomically(source, output);
    if (!copied) return EngineOutcome::failure(kCopyFailed);
    return EngineOutcome::withResult(LPCompilerResultType::success, {kCopied});
}

std::vector<BatchCopyResult> AtomicCopier::copyAll(const std::vector<BatchCopyRequest>& requests) {
    std::vector<BatchCopyResult> results;
    results.reserve(requests.size());
    for (const auto& request : requests) results.push_back(copyOne(request));
    return results;
}

Task<std::vector<BatchCopyResult>> AtomicCopier::copyBatch(std::vector<BatchCopyRequest> requests) {
    auto job = runOn(WorkerPool::shared(), [requests = std::move(requests)] { return copyAll(requests); });
    co_return co_await job;
}

CopyBatch prepareCopyBatch(BuildTaskGroup& group) {
    CopyBatch batch;
    for (LPFilesystemItem* item : group.itemsToCopy()) {
        if (!group.isLive(item)) continue;  // gone from the model: nothing to copy or report
        auto result = makeFileResult(*item, group.buildEnvironment());
        if (!result) {
            LPProject* project = item->parentProject();
            auto entry =
                makeLogNode<AppMessageEntry>("Invalid Data",
                                             "While attempting to copy this item, critical data about it was "
                                             "missing (e.g. the item's path on "
                                             "disk). It has been skipped. Restart Pelorin or refresh this "
                                             "Project to solve the problem. Item: " +
                                                 item->inputFullPath().value_or("Unknown Item"),
                                             project ? project->displayValue().value_or("Unknown Project")
                                                     : std::string("Unknown Project"));
            entry->setResultType(LPCompilerResultType::error);
            batch.skippedItemMessages.push_back(std::move(entry));
            continue;
        }
        batch.results.push_back(result);
        group.appendResultNode(result);
        if (!result->fullPathOfOutputFile()) {
            group.removeResultNode(result.get());
            continue;
        }
        if (std::optional<std::string> output = copyDestination(*item, *result)) {
            result->setFullPathOfOutputFile(*output);
            group.setPlannedOutputPath(result->fullPathOfProcessedFile(), *output);
            batch.requests.push_back(
                BatchCopyRequest{batch.results.size() - 1, result->fullPathOfProcessedFile(), *output});
        }
    }
    return batch;
}

void applyCopyVerdicts(CopyBatch& batch, const std::vector<BatchCopyResult>& verdicts,
                       BuildTaskGroup& group) {
    for (std::size_t i = 0; i < batch.requests.size() && i < verdicts.size(); ++i) {
        const std::size_t index = batch.requests[i].resultIndex;
        if (index >= batch.results.size()) continue;
        StandardResult& result = *batch.results[index];
        if (const auto* outcome = std::get_if<EngineOutcome>(&verdicts[i]))
            outcome->apply(result);
        else
            group.removeResultNode(&result);
    }
}

std::string copyingFilesFinishedMessage(const BuildTaskGroup& group) {
    return group.messageWithProgress("Copying Files");
}

}  // namespace pelorin
