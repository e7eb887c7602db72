#pragma once
// The copy step of a file's chain: the file reaches its output path
// unchanged, written atomically (the last good output stays until the new
// copy is complete). In-process; the copying runs off the main thread.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "platform/Task.h"

namespace pelorin {

class StepContext;
struct ResolvedStep;

class CopyEngine {
public:
    CopyEngine() = delete;

    static EngineStepPlan makePlan(const std::string& inputPath, const std::string& outputPath);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    static Task<EngineOutcome> copy(std::string from, std::string to);

    // Copies everything inside `source` (hidden files too) into
    // `destination`, creating folders as needed: a file the source also has
    // is replaced (atomically), every other file of the destination stays.
    // Symbolic links are copied as links. A folder where a file is to go is
    // not removed: that stops the copy. Nothing is written when an item of
    // the source cannot be read. Throws DeepCopyError with a text for the
    // user at the first failure; what was copied before it stays. Any
    // thread.
    class DeepCopyError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };
    static void deepCopyContentsOfFolder(const std::filesystem::path& source,
                                         const std::filesystem::path& destination);
};

}  // namespace pelorin
