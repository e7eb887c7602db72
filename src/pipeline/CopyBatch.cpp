#include "pipeline/CopyBatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
#include "platform/BeneathFolder.h"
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
constexpr const char* kIntoItself =
    "This folder's output path lies inside the folder itself, so it was not copied (the copy would hold "
    "copies of itself without end). Choose an output path outside the folder.";
constexpr const char* kCopied = "Successfully copied this item to its output path.";

// Where a copy writes: below `top` (the project's folder, or the folder of
// an output place outside it the user confirmed), through descriptors that
// follow no link on the way.
struct CopyTarget {
    std::optional<BeneathFolder> parent;
    std::string name;
};

CopyTarget openTarget(const BatchCopyRequest& request, bool create) {
    CopyTarget target;
    const fs::path output(request.outputPath);
    std::error_code ec;
    if (request.writeRoot.empty()) {
        const fs::path parent = output.parent_path();
        if (parent.empty()) return target;
        if (create) fs::create_directories(parent, ec);
        target.parent = BeneathFolder::open(parent.string(), ec);
        target.name = output.filename().string();
        return target;
    }
    const std::optional<BeneathFolder> root = BeneathFolder::open(request.writeRoot, ec);
    if (root)
        target.parent = BeneathFolder::openParentOf(*root, request.writeRoot, request.outputPath, create,
                                                    target.name, ec);
    return target;
}

// Whether a link at `linkFolder` (its folder's components below the copied
// folder) whose text is `text` leads to a place inside the copied folder,
// as its copy would lead inside the copy. A ".." after a name is not taken:
// that name may itself be a link, from whose target ".." climbs elsewhere.
bool staysInside(std::vector<std::string> linkFolder, const std::string& text) {
    if (text.empty() || text.front() == '/') return false;
    bool named = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t slash = text.find('/', start);
        const std::string part =
            text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (linkFolder.empty() || named) return false;
            linkFolder.pop_back();
        } else if (!part.empty() && part != ".") {
            linkFolder.push_back(part);
            named = true;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// Puts a link with `text` at `name` in `folder`, replacing a file or link
// there (a folder there stops the copy).
bool placeLink(const BeneathFolder& folder, const std::string& name, const std::string& text) {
    if (const std::optional<struct stat> there = folder.statAt(name); there && S_ISDIR(there->st_mode))
        return false;
    const std::string temporary = AtomicFile::temporaryNamePrefix(name) + "link";
    ::unlinkat(folder.fd(), temporary.c_str(), 0);
    if (::symlinkat(text.c_str(), folder.fd(), temporary.c_str()) != 0) return false;
    std::error_code ec;
    if (!folder.renameTo(temporary, folder, name, ec)) {
        ::unlinkat(folder.fd(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

struct FolderCopy {
    // Links left out because they lead out of the copied folder, by their
    // path below it.
    std::vector<std::string> leftOut;
};

// Copies the contents of `source` into `target`, depth first; every file
// is written atomically, a link that stays inside what is copied is copied
// as a link, one that leads out is left out. A folder in the way of a file
// or a link, or a file or a link in the way of a folder, stops the copy.
// Nothing is ever followed for a write.
bool copyFolderContents(const BeneathFolder& source, const BeneathFolder& target,
                        std::vector<std::string>& below, FolderCopy& copy) {
    std::error_code listingError;
    std::optional<std::vector<std::string>> listed = source.entryNames(listingError);
    if (!listed) return false;
    std::vector<std::string> names = std::move(*listed);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::optional<struct stat> st = source.statAt(name);
        if (!st) continue;  // gone meanwhile
        std::error_code ec;
        if (S_ISLNK(st->st_mode)) {
            std::string text(static_cast<std::size_t>(st->st_size) + 1, '\0');
            const ssize_t length = ::readlinkat(source.fd(), name.c_str(), text.data(), text.size());
            if (length < 0) return false;
            text.resize(static_cast<std::size_t>(length));
            std::string shown;
            for (const std::string& part : below) shown += part + "/";
            shown += name;
            if (!staysInside(below, text)) {
                copy.leftOut.push_back(shown);
                continue;
            }
            if (!placeLink(target, name, text)) return false;
        } else if (S_ISDIR(st->st_mode)) {
            if (const std::optional<struct stat> there = target.statAt(name);
                there && !S_ISDIR(there->st_mode))
                return false;
            const std::optional<BeneathFolder> from = BeneathFolder::openBelow(source, name, false, ec);
            const std::optional<BeneathFolder> to = BeneathFolder::openBelow(target, name, true, ec);
            if (!from || !to) return false;
            below.push_back(name);
            const bool copied = copyFolderContents(*from, *to, below, copy);
            below.pop_back();
            if (!copied) return false;
        } else if (S_ISREG(st->st_mode)) {
            if (const std::optional<struct stat> there = target.statAt(name);
                there && S_ISDIR(there->st_mode))
                return false;
            if (!target.copyFileFrom(source, name, name, ec)) return false;
        }
        // Sockets, pipes and devices are not copied.
    }
    return true;
}

std::string leftOutMessage(const std::vector<std::string>& leftOut) {
    std::string names;
    for (std::size_t i = 0; i < leftOut.size() && i < 5; ++i)
        names += (i ? ", " : "") + ("\"" + leftOut[i] + "\"");
    if (leftOut.size() > 5) names += " and " + std::to_string(leftOut.size() - 5) + " more";
    return "Left out " + std::to_string(leftOut.size()) +
           (leftOut.size() == 1 ? " symbolic link that leads" : " symbolic links that lead") +
           " outside the copied folder: " + names + ".";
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
    if (auto* file = dynamic_cast<LPFile*>(&item))
        if (std::optional<std::string> replaced = OutputRules::replacedProjectFile(file, destination->path))
            return refuse(*replaced);
    return destination->path;
}

// The folder below which the copy of `item` to `output` writes: the
// project's, or the output's own folder for a place outside the project the
// user confirmed.
std::string writeRootFor(LPFilesystemItem& item, const std::string& output) {
    LPProject* project = item.parentProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    const std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (rootPath && ProjectPaths::isInsideOrEqual(output, *rootPath)) return *rootPath;
    return {};
}

}  // namespace

BatchCopyResult AtomicCopier::copyOne(const BatchCopyRequest& request) {
    std::error_code ec;
    const fs::path source(request.sourcePath);
    const auto sourceStatus = fs::status(source, ec);
    if (ec || !fs::exists(sourceStatus)) return BatchCopyOmitFromLog{};
    if (request.sourcePath == request.outputPath)
        return EngineOutcome::withResult(LPCompilerResultType::success, {kSamePaths});

    const bool sourceIsFolder = fs::is_directory(sourceStatus);
    if (sourceIsFolder && ProjectPaths::isInsideOrEqual(request.outputPath, request.sourcePath))
        return EngineOutcome::failure(kIntoItself);
    CopyTarget target = openTarget(request, true);
    if (!target.parent) return EngineOutcome::failure(kCannotCreateFolder);
    const std::optional<struct stat> there = target.parent->statAt(target.name);
    // What stands at the output path is replaced only by its own kind: a
    // file by a file (atomically), a folder's contents merged into a folder.
    // Anything else there (a link among them) may be the user's and is left
    // alone.
    if (there && (S_ISDIR(there->st_mode) != sourceIsFolder || (sourceIsFolder && S_ISLNK(there->st_mode))))
        return EngineOutcome::failure(kCannotReplace);
    std::vector<std::string> messages{kCopied};
    const std::optional<BeneathFolder> sourceParent = BeneathFolder::open(source.parent_path().string(), ec);
    if (!sourceParent) return EngineOutcome::failure(kCopyFailed);
    if (sourceIsFolder) {
        const std::optional<BeneathFolder> from = BeneathFolder::open(request.sourcePath, ec);
        const std::optional<BeneathFolder> to =
            BeneathFolder::openBelow(*target.parent, target.name, true, ec);
        if (!from || !to) return EngineOutcome::failure(kCopyFailed);
        FolderCopy copy;
        std::vector<std::string> below;
        if (!copyFolderContents(*from, *to, below, copy)) return EngineOutcome::failure(kCopyFailed);
        if (!copy.leftOut.empty()) messages.push_back(leftOutMessage(copy.leftOut));
    } else {
        // The source's own name may be a link the project holds: what it
        // leads to is read, as the item's contents are.
        const std::optional<std::string> bytes = AtomicFile::read(source);
        if (!bytes ||
            !target.parent->writeFile(target.name, *bytes, ec,
                                      static_cast<mode_t>(fs::status(source, ec).permissions()) & 0777))
            return EngineOutcome::failure(kCopyFailed);
    }
    return EngineOutcome::withResult(LPCompilerResultType::success, std::move(messages));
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
            batch.requests.push_back(BatchCopyRequest{batch.results.size() - 1,
                                                      result->fullPathOfProcessedFile(), *output,
                                                      writeRootFor(*item, *output)});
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
