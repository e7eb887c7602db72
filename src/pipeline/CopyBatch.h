#pragma once
// Items set to be copied go through one batch per task group: a result for
// every item, one request per result that has an output path, the copying
// done off the main thread in one call, and the copier's verdict applied to
// each result.
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "platform/Task.h"

namespace pelorin {

class AppMessageEntry;
class BuildTaskGroup;
class StandardResult;

// One item to copy.
struct BatchCopyRequest {
    std::size_t resultIndex = 0;  // position of the item's result in the batch
    std::string sourcePath;
    std::string outputPath;
    // The folder below which the copy writes without following any link
    // (the project's); empty: the output's own folder.
    std::string writeRoot;
    friend bool operator==(const BatchCopyRequest&, const BatchCopyRequest&) = default;
};

// The copier's verdict on one request: handled (the outcome says how), or
// the source no longer exists and the result does not count for the group.
struct BatchCopyOmitFromLog {
    friend bool operator==(const BatchCopyOmitFromLog&, const BatchCopyOmitFromLog&) = default;
};
using BatchCopyResult = std::variant<EngineOutcome, BatchCopyOmitFromLog>;

// One verdict per request, in request order.
using CopyBatchFunction = std::function<Task<std::vector<BatchCopyResult>>(std::vector<BatchCopyRequest>)>;

struct CopyBatch {
    // In the order of the group's copy list; items for which no result could
    // be made are missing.
    std::vector<std::shared_ptr<StandardResult>> results;
    // One for every result that has an output path, in the same order.
    std::vector<BatchCopyRequest> requests;
    // "Invalid Data" messages for the items that were skipped.
    std::vector<std::shared_ptr<AppMessageEntry>> skippedItemMessages;
};

// Builds the batch from the group's copy list (main thread): results join
// the group's result nodes, except those without an output path.
CopyBatch prepareCopyBatch(BuildTaskGroup& group);

// Applies the verdicts to the batch's results (main thread): an outcome
// raises the result, an omitted source leaves the group's result nodes.
void applyCopyVerdicts(CopyBatch& batch, const std::vector<BatchCopyResult>& verdicts, BuildTaskGroup& group);

// "Copying Files" with the progress suffix of the group (or its build).
std::string copyingFilesFinishedMessage(const BuildTaskGroup& group);

// The copier: each source copied to its output path atomically (a temporary
// file in the output's folder, then a rename), so a failed copy leaves the
// last good output in place. Missing parent folders are created; a folder at
// the output path is never replaced. Writes go through descriptors that
// follow no link below the request's write root; a copied folder's links
// are copied as links when they lead inside it, else left out with a
// message. Blocking; runs off the main thread.
class AtomicCopier {
  public:
    static BatchCopyResult copyOne(const BatchCopyRequest& request);
    static std::vector<BatchCopyResult> copyAll(const std::vector<BatchCopyRequest>& requests);
    // copyAll on a worker thread, resuming on the main loop.
    static Task<std::vector<BatchCopyResult>> copyBatch(std::vector<BatchCopyRequest> requests);
};

}  // namespace pelorin
