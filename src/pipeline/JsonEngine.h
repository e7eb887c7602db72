#pragma once
// The JSON step: parses a JSON file (a lone string, number, true, false or
// null counts too) and writes it back minified or pretty-printed, with
// object keys sorted or in the order of the source. In-process; the work
// runs off the main thread. The output is written atomically beside its
// final place, so a failed run leaves the last good output where it was.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/EntityEnums.h"
#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "platform/Task.h"

namespace pelorin {

class LPFileJSON;
struct ResolvedStep;
class StepContext;

class JsonEngine {
public:
    // Larger inputs are refused.
    static constexpr std::uint64_t maxInputSize = 256ull * 1024 * 1024;

    // Called on the main thread with the output path just before an
    // existing output is replaced.
    using WillReplaceFile = std::function<void(const std::string& outputPath)>;

    // The plan for one file: a failure when the input or output path is
    // missing, else the in-process job that compiles `inputPath` to
    // `outputPath` with the file's style and ordering.
    static EngineStepPlan makePlan(const LPFileJSON& file, const std::optional<std::string>& inputPath,
                                   const std::optional<std::string>& outputPath,
                                   WillReplaceFile willReplaceFile);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);

    // Never throws: every failure is an outcome of severity 3 with one
    // message. Start it on the main thread; it resumes there.
    static Task<EngineOutcome> compile(std::string inputPath, std::string outputPath,
                                       JSONOutputStyle outputStyle, bool shouldOrderOutput,
                                       WillReplaceFile willReplaceFile);

    // The text the step writes for the JSON text, or nothing (and why in
    // `error`) when it is not valid JSON. Numbers keep the digits they were
    // written with, however many; slashes in strings are escaped; pretty
    // output is indented by two spaces with a blank on each side of every
    // colon.
    static std::optional<std::string> reformat(const std::string& json, bool minified, bool sortKeys,
                                               std::string* error = nullptr);
};

}  // namespace pelorin
