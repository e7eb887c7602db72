#pragma once
// The Markdown step. The application does not render Markdown itself: it
// sends each file to the Markdown service (the program pelorin-markdown,
// see MarkdownServiceConnection), which reads the file, writes the output
// and answers with the result. Each file renders in a process of its own, so
// compile requests are spread over a few services and run side by side (the
// build's cost budget bounds how many files are in flight); they are taken in
// the order they asked. Text rendered for display goes to a service of its
// own and waits for no file.
//
// One engine serves the whole run. Planning, the turn and the outcomes live
// on the main thread; the wait for the service happens on a worker thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "platform/Task.h"

namespace pelorin {

class LPFileMARKDOWN;
struct ResolvedStep;
class StepContext;

struct MarkdownCompileRequest {
    std::string inputPath;
    std::string outputPath;
    std::int32_t outputFormat = 0;  // the service's format number
    std::int64_t optionsFlag = 0;   // the service's option bits
    std::string projectFolder;      // files are transcluded only from inside it

    friend bool operator==(const MarkdownCompileRequest&, const MarkdownCompileRequest&) = default;
};

class MarkdownEngine {
public:
    static constexpr const char* missingPathsMessage =
        "Compiling failed because this file's input path or output path was missing.";
    static constexpr const char* fatalErrorMessage =
        "The Markdown compiler encountered a fatal error while processing this file. Make sure the file is not "
        "malformed.";
    static constexpr const char* failedToLaunchMessage =
        "The Markdown compiler service failed to launch. Restarting Pelorin may solve this. If the issue persists, "
        "please contact me.";
    static constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::minutes(3)};

    // `servicePath` is the program to start; a request that gets no answer
    // within `timeLimit` fails and its service is killed. At most
    // `compileServices` requests (at least 1) are compiled at once, each by a
    // service of its own, started on first use.
    explicit MarkdownEngine(const std::string& servicePath = defaultServicePath(),
                            std::chrono::milliseconds timeLimit = defaultTimeLimit,
                            int compileServices = defaultCompileServiceCount());
    ~MarkdownEngine();
    MarkdownEngine(const MarkdownEngine&) = delete;
    MarkdownEngine& operator=(const MarkdownEngine&) = delete;

    // $PELORIN_MARKDOWN_SERVICE when set, else pelorin-markdown beside the
    // running program.
    static std::string defaultServicePath();
    // The processors this process may use, between 1 and 8.
    static int defaultCompileServiceCount();

    // The step's plan: a failure when a path is missing, else an in-process
    // job that sends the file's request (and gives no result when the
    // engine is gone by then). Main thread.
    // Writes to `outputPath` (absent: the file's stored output path).
    EngineStepPlan makePlan(const LPFileMARKDOWN& file,
                            const std::optional<std::string>& outputPath = std::nullopt);
    // The step of the engine table, with the compiler's engine (the
    // context's services).
    static EngineStepPlan makePlan(const StepContext& context);

    // One file, once a compile service is free. Main thread.
    Task<EngineOutcome> compile(MarkdownCompileRequest request);

    // The text as HTML for showing inside the application; absent on any
    // failure. Main thread.
    Task<std::optional<std::string>> renderForDisplay(std::string markdown);

    // The service's format number for a file's output format.
    static std::int32_t serviceFormat(std::optional<std::int64_t> outputFormat);
    // The service's option bits for a file's settings.
    static std::int64_t parserExtensions(const LPFileMARKDOWN& file);

    // The process id of the `index`th compile service, 0 when none runs.
    int compileServicePid(int index = 0) const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace pelorin
