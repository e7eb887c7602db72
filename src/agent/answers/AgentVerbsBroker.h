#pragma once
// The agent commands that act on files, packages and the preview rather
// than on settings: optimize, check, packages and preview. Each checks its
// request against the model first (unknown paths, files of the wrong kind,
// nothing named, npm without package names) and answers with the verb's own
// error; work this build of the application cannot do yet is refused with
// a clear "not available" error, before anything has started. optimize hands
// the images to the build pipeline and reports what the log gained. The check
// verb lints the named scripts without writing output and reports what the
// log gained; a file whose check found problems counts as an error of the
// report, since finding them is what the verb was asked to do. The packages
// verb hands an npm action to the application and (unless told not to)
// waits for it, answering with what the log gained meanwhile. The preview
// verb answers with the address of the running preview server. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/wire/AgentVerbRequests.h"
#include "agent/wire/AgentWorkReport.h"
#include "platform/Task.h"

namespace pelorin {

class AgentActivityMonitor;
class AgentAppOperations;
class AgentLogRing;
class LPFile;
class ModelController;

// A verb's refusal: a stable code, a message for people and its HTTP status.
class AgentVerbError : public std::runtime_error {
public:
    enum class Case {
        wrongKindOfFile,
        nothingNamed,
        packagesRequired,
        npmDirectoryUnknown,
        serverNotRunning
    };

    static AgentVerbError wrongKindOfFile(std::vector<std::string> paths, const std::string& wanted);
    static AgentVerbError nothingNamed();
    static AgentVerbError packagesRequired();
    static AgentVerbError npmDirectoryUnknown();
    static AgentVerbError serverNotRunning();

    Case which() const { return which_; }
    std::string code() const;
    std::string errorDescription() const { return what(); }
    int httpStatus() const;

private:
    AgentVerbError(Case which, const std::string& message) : std::runtime_error(message), which_(which) {}
    Case which_;
};

class AgentVerbsBroker {
public:
    static constexpr const char* imageWanted = "an image";
    static constexpr const char* scriptWanted =
        "a Javascript file; for other languages, process the file and read the problems from the reply";

    // Without operations there is no preview to answer with, and without a
    // log ring and monitor no work to report on. The application behind
    // `operations` outlives the broker.
    explicit AgentVerbsBroker(ModelController& modelController, AgentAppOperations* operations = nullptr,
                              AgentLogRing* logRing = nullptr, AgentActivityMonitor* monitor = nullptr);

    Task<AgentWorkReport> optimize(AgentOptimizeRequest request);
    Task<AgentWorkReport> checkSyntax(AgentSyntaxCheckRequest request);
    Task<AgentWorkReport> performPackageAction(AgentPackageRequest request);
    AgentPreviewOutcome preview(const AgentPreviewRequest& request);

    // Files a verb accepts: images (SVG included) for optimize, JavaScript
    // files for check.
    static bool isOptimizable(const LPFile& file);
    static bool isCheckable(const LPFile& file);

private:
    // The named files, checked in request order: an unknown path fails at
    // once, then every file of the wrong kind, then an empty request.
    std::vector<LPFile*> chooseFiles(const std::vector<std::string>& paths, bool (*accepts)(const LPFile&),
                                     const char* wanted);

    // The shared path of the verbs that hand files to the pipeline: settle
    // a build of their project first, note the log's cursor, submit, wait
    // for quiet when asked, and report what the log gained.
    Task<AgentWorkReport> run(std::vector<LPFile*> files, std::vector<std::string> requestedPaths, bool wait,
                              std::int64_t settleMilliseconds, double timeoutSeconds,
                              std::function<bool(const std::set<LPFile*>&)> submit);

    ModelController& model_;
    AgentAppOperations* operations_;
    AgentLogRing* ring_;
    AgentActivityMonitor* monitor_;
};

}  // namespace pelorin
