/*
 * Runs a command-line tool for one request and returns its exit status and captured output, or
 * throws a Failure saying why there is no usable result. runBlocking and run take the same path:
 * refuse a missing tool, open or make the output folder, check for a stop, narrow the environment,
 * start the process and let resultOf judge its end. Before starting a process, run may offer the
 * job to a node that is already warm. A stop request is looked at before the start, acted on by a
 * callback while the process runs, and checked once more in resultOf.
 */
#include "pipeline/ToolRunner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "indexing/ScannerSupport.h"
#include "pipeline/BundledTools.h"
#include "pipeline/NodeWorkerPool.h"
#include "pipeline/PipelineRuns.h"
#include "pipeline/ProjectToolRules.h"
#include "platform/AsyncProcess.h"
#include "platform/BeneathFolder.h"
#include "platform/EnvironmentDelay.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/WorkerPool.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// White space and line breaks, Unicode's as well as ASCII's.
bool isBlank(std::uint32_t c) {
    // The zero-width space U+200B and the byte order mark U+FEFF are not in the list, so trimming
    // leaves them in place.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point of valid UTF-8 that starts at `i`, and its length.
std::uint32_t codePointAt(std::string_view text, std::size_t i, std::size_t* length) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length, and the bytes after it are read without a bounds
    // check, so the text must have been validated first. Example: E2 80 A8 has length 3; 0xE2 &
    // 0x0F is 2, and two shifts by six bits that take in 0x00 and 0x28 give 0x2028.
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    *length = n;
    return cp;
}

// Uses the largest unit that divides the limit evenly: 120000 ms is "2 minutes", 90000 ms is "90
// seconds" and 1500 ms is "1.5 seconds".
std::string durationText(std::chrono::milliseconds limit) {
    const long long ms = limit.count();
    auto plural = [](long long n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    // Tested before seconds, because whole minutes divide evenly by 1000 as well.
    if (ms % 60000 == 0) return plural(ms / 60000, "minute");
    if (ms % 1000 == 0) return plural(ms / 1000, "second");
    char text[32];
    std::snprintf(text, sizeof text, "%.1f seconds", static_cast<double>(ms) / 1000.0);
    return text;
}

// Makes the output folder the request asks for; an existing folder is left
// alone, anything else in its place is a failure.
void createOutputFolder(const ToolRunner::Request& request) {
    if (!request.outputFolderToCreate || request.outputFolder) return;
    // The opened folder is let go at once; only its creation, and the failure thrown when that
    // does not work, matter here.
    ToolRunner::openOutputFolder(*request.outputFolderToCreate);
}

// Opens the folder the request names for its output.
void openRequestedOutputFolder(ToolRunner::Request& request) {
    // A folder the caller has already opened is kept, even when a path is given too.
    if (request.outputFolder || request.outputFolderPath.empty()) return;
    request.outputFolder = ToolRunner::openOutputFolder(request.outputFolderPath);
}

}  // namespace

// Returns the folder opened, making it where needed, or throws. A path under a write root is
// reached from that root, any other path directly; in both cases an empty "opened" means failure,
// with the reason in "error".
std::shared_ptr<const BeneathFolder> ToolRunner::openOutputFolder(const std::string& path) {
    std::error_code error;
    std::optional<BeneathFolder> opened;
    if (const std::optional<std::string> root = BeneathFolder::writeRootOf(path + "/.")) {
        // With the root "/a/b" and the path "/a/b/c/d" this leaves "/c/d", and the loop below
        // makes it "c/d". A path no longer than the root leaves an empty string, which stands for
        // the root itself.
        std::string relative = path.size() > root->size() ? path.substr(root->size()) : std::string();
        while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
        if (std::optional<BeneathFolder> top = BeneathFolder::open(*root, error))
            opened = BeneathFolder::openBelow(*top, relative, true, error);
    } else {
        // A folder that exists already passes here, and the open that follows decides whether the
        // path can be used.
        fs::create_directories(path, error);
        opened = BeneathFolder::open(path, error);
    }
    if (!opened) {
        // These two errors are taken to mean a symbolic link on the way. They get a failure of
        // their own, since the advice to check permissions would not help there.
        const bool throughLink =
            error == std::errc::too_many_symbolic_link_levels || error == std::errc::cross_device_link;
        if (throughLink) throw Failure::outputFolderBehindLink(path);
        throw Failure::outputFolderCreationFailed(path, error.message());
    }
    return std::make_shared<const BeneathFolder>(std::move(*opened));
}

namespace {

// Translates a request into the settings of one process. The folder's descriptor is only borrowed
// from the request, so the request must stay alive until the process has ended.
ProcessOptions processOptions(const ToolRunner::Request& request, const ToolRunner::Options& options) {
    ProcessOptions o;
    o.executable = request.executablePath;
    o.arguments = request.arguments;
    o.environment = request.environment;
    if (request.workingDirectory) o.workingDirectory = *request.workingDirectory;
    o.standardInput = request.standardInput;
    if (request.outputFolder) {
        o.folderDescriptor = request.outputFolder->fd();
        o.startInFolderDescriptor = request.startsInOutputFolder;
        // Changes the copy of the environment assigned above, not the request's own. The optional
        // is dereferenced without a check because that assignment has filled it.
        if (!request.outputFolderPath.empty())
            BundledTools::writeThroughOpenedFolder(*o.environment, BundledTools::enginesFolder(),
                                                   request.outputFolderPath, 3);
    }
    // A negative limit is passed on as zero.
    o.timeout = request.timeLimit.count() > 0 ? request.timeLimit : std::chrono::milliseconds(0);
    const OutputBound text{ToolRunner::keptTextHalf, ToolRunner::keptTextHalf};
    // Output that is the tool's product is of use only whole, so it gets one large bound, and
    // resultOf refuses it when anything was left out. Text meant for messages may lose a part and
    // still be shown.
    o.standardOutputBound = request.standardOutputUse == ToolRunner::StandardOutputUse::product
                                ? OutputBound{ToolRunner::productOutputLimit, 0}
                                : text;
    o.standardErrorBound = text;
    // Zero or a negative interval falls back to the default of ToolRunnerOptions.
    o.quietCheckAfterExit =
        options.quietCheckInterval.count() > 0 ? options.quietCheckInterval : ToolRunnerOptions{}.quietCheckInterval;
    return o;
}

// The private scratch folder of one run of a tool kept to its rules, made
// fresh for it and removed with everything in it once the run is over.
class RunScratch {
public:
    // Changes the request's environment, so it has to be built before processOptions copies that
    // environment. Without the rules variable it does nothing, and no scratch folder is made.
    explicit RunScratch(ToolRunner::Request& request) {
        if (!request.environment.contains(ToolRules::kVariable)) return;
        folder_ = PipelineRuns::makeScratchFolder();
        // Gathers the folders this run may write into: those the request lists, and its output
        // folder under either of the two fields that can name it.
        std::vector<std::string> folders = request.writesInto;
        if (request.outputFolderToCreate) folders.push_back(*request.outputFolderToCreate);
        if (!request.outputFolderPath.empty()) folders.push_back(request.outputFolderPath);
        // When no scratch folder could be made, an empty path is passed in its place.
        ProjectToolRules::narrow(request.environment, folders, folder_.value_or(std::filesystem::path()));
    }
    ~RunScratch() { PipelineRuns::discardScratchFolder(folder_); }
    // Two copies would both discard the same folder, the first while the other may still be in
    // use.
    RunScratch(const RunScratch&) = delete;
    RunScratch& operator=(const RunScratch&) = delete;

private:
    std::optional<std::filesystem::path> folder_;
};

// Turns a finished process into a result or a Failure. A non-zero exit status is not a Failure
// here: it is returned, and the caller judges it.
ToolRunner::Result resultOf(const ToolRunner::Request& request, ProcessResult&& r) {
    // Tested first, so that a process ended by a stop is reported as stopped and not as a launch
    // failure or timeout. A run that finished just as the stop came in is dropped too.
    if (r.cancelled || request.stop.stop_requested()) throw ToolRunner::Failure::stopped(ToolRunner::toolName(request));
    if (!r.launched) throw ToolRunner::Failure::launchFailed(r.launchError);
    ToolRunner::Result result;
    result.terminationStatus = r.terminationStatus;
    result.terminationSignal = r.terminationSignal;
    result.standardOutput = std::move(r.standardOutput);
    result.standardError = std::move(r.standardError);
    // Comes after the result has been filled, because the failure carries along what the tool had
    // written up to its time limit.
    if (r.timedOut)
        throw ToolRunner::Failure::timedOut(ToolRunner::toolName(request), request.timeLimit, std::move(result));
    // Only a product is refused for being cut short; other output passes with a part missing.
    if (request.standardOutputUse == ToolRunner::StandardOutputUse::product && r.standardOutputLeftOut > 0)
        throw ToolRunner::Failure::outputTooLarge(ToolRunner::toolName(request));
    return result;
}

// Whole megabytes are shortened and everything else is written out: 2097152 gives "2 MB", 1500
// gives "1500 bytes".
std::string byteCountText(std::size_t bytes) {
    constexpr std::size_t megabyte = std::size_t{1024} * 1024;
    return bytes % megabyte == 0 ? std::to_string(bytes / megabyte) + " MB"
                                 : std::to_string(bytes) + " bytes";
}

}  // namespace

// --- Failure ---

ToolRunner::Failure::Failure(Kind kind, const std::string& description, Result partial)
    : std::runtime_error(description), kind_(kind), partial_(std::move(partial)) {}

ToolRunner::Failure ToolRunner::Failure::outputFolderCreationFailed(const std::string& path,
                                                                    const std::string& reason) {
    return Failure(Kind::outputFolderCreationFailed,
                   "The output folder \"" + path +
                       "\" could not be created. Check that you have permission to write to that location, "
                       "then try again.\n\n" +
                       reason,
                   Result{});
}

ToolRunner::Failure ToolRunner::Failure::outputFolderBehindLink(const std::string& path) {
    return Failure(
        Kind::outputFolderBehindLink,
        "Pelorin did not write into the folder \"" + path +
            "\" because a symbolic link now stands on the way to it, and outputs are never written "
            "through one.",
        Result{});
}

ToolRunner::Failure ToolRunner::Failure::launchFailed(const std::string& reason) {
    return Failure(Kind::launchFailed,
                   "Pelorin could not launch the tool needed to process this file.\n\n" + reason, Result{});
}

// The partial result keeps the output written before the limit. When a warm node ran out of time
// there is none, and run passes an empty one.
ToolRunner::Failure ToolRunner::Failure::timedOut(const std::string& toolName, std::chrono::milliseconds limit,
                                                  Result partial) {
    return Failure(Kind::timedOut,
                   "Pelorin stopped the tool \"" + toolName + "\" because it was still running after " +
                       durationText(limit) +
                       ", its time limit. A tool that runs this long is most likely stuck: check the file and its "
                       "settings, then try again.",
                   std::move(partial));
}

ToolRunner::Failure ToolRunner::Failure::stopped(const std::string& toolName) {
    return Failure(Kind::stopped,
                   "Pelorin stopped the tool \"" + toolName +
                       "\" before it finished, because its work was no longer needed (the file was saved again, "
                       "or its project was removed).",
                   Result{});
}

// The size in the message comes from the same constant that processOptions sets as the bound, so
// the two cannot drift apart.
ToolRunner::Failure ToolRunner::Failure::outputTooLarge(const std::string& toolName) {
    return Failure(Kind::outputTooLarge,
                   "The tool \"" + toolName + "\" wrote more than " + byteCountText(productOutputLimit) +
                       " to its standard output, more than Pelorin takes from a tool, so its output was not used.",
                   Result{});
}

// --- Naming and messages ---

std::string ToolRunner::toolName(const Request& request) {
    std::string program = lastPathComponent(request.executablePath);
    // A runtime is named by what it runs: a script, or a snapshot.
    if ((program == "node" || program == "dart") && !request.arguments.empty() &&
        !request.arguments.front().empty() && request.arguments.front().front() != '-') {
        // For node with ".../bin/terser" as its first argument the name is "terser". When the
        // first argument starts with "-" it is an option, and the runtime's own name is used.
        std::string script = lastPathComponent(request.arguments.front());
        // Nine is the length of ".snapshot", so "tool.snapshot" becomes "tool".
        if (script.ends_with(".snapshot")) script.resize(script.size() - 9);
        return script;
    }
    return program;
}

// The first four kinds carry messages that stand by themselves, so the prefix about launching
// would be wrong in front of them. The other two kinds, and exceptions of other types, get the
// prefix.
std::string ToolRunner::failureMessage(const std::exception& error, const std::string& launchFailurePrefix) {
    if (const auto* failure = dynamic_cast<const Failure*>(&error)) {
        switch (failure->kind()) {
            case Failure::Kind::outputFolderBehindLink:
            case Failure::Kind::timedOut:
            case Failure::Kind::stopped:
            case Failure::Kind::outputTooLarge:
                return failure->errorDescription();
            case Failure::Kind::outputFolderCreationFailed:
            case Failure::Kind::launchFailed:
                break;
        }
    }
    return launchFailurePrefix + error.what();
}

std::chrono::milliseconds ToolRunner::standardTimeLimit() {
    // The environment variable is read once, at the first call; later changes to it have no effect
    // in this process.
    static const std::chrono::milliseconds limit = delayFromEnvironment("PELORIN_TOOL_TIME_LIMIT_MS", defaultTimeLimit);
    return limit;
}

// --- Result ---

std::optional<std::string> ToolRunner::Result::trimmedStandardOutput() const {
    return trimmedString(standardOutput);
}

std::optional<std::string> ToolRunner::Result::trimmedStandardError() const {
    return trimmedString(standardError);
}

// Gives nothing for empty bytes, invalid UTF-8 or text that is all blanks, so a caller that gets a
// value always has something to show.
std::optional<std::string> ToolRunner::trimmedString(std::string_view bytes) {
    // The decoding check has to come first, because codePointAt relies on complete sequences.
    if (bytes.empty() || !scanning::decodeUtf8(bytes)) return std::nullopt;
    std::size_t begin = 0, end = bytes.size(), length = 0;
    while (begin < end && isBlank(codePointAt(bytes, begin, &length))) begin += length;
    while (end > begin) {
        // Going backwards, the last byte may lie inside a character, so continuation bytes
        // (10xxxxxx) are stepped over to reach its lead byte. For 6F 6B C2 A0 it moves from A0
        // back to C2, finds the no-break space U+00A0 and cuts it, leaving "ok".
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) --start;
        if (!isBlank(codePointAt(bytes, start, &length))) break;
        end = start;
    }
    // Text made only of blanks has already brought begin up to end in the first loop.
    if (begin == end) return std::nullopt;
    return std::string(bytes.substr(begin, end - begin));
}

// --- run ---

void ToolRunner::refuseMissingTool(const Request& request) {
    // A lookup that found nothing leaves an empty path, and node given an
    // empty script runs nothing and exits as if it had succeeded.
    const bool runtime = lastPathComponent(request.executablePath) == "node";
    if (request.executablePath.empty() ||
        (runtime && !request.arguments.empty() && request.arguments.front().empty()))
        throw Failure::launchFailed("The tool is missing from Pelorin's engines folder.");
}

ToolRunner::Result ToolRunner::runBlocking(const Request& given, Options options) {
    refuseMissingTool(given);
    // Works on a copy, because opening the folder and narrowing the environment both change the
    // request.
    Request request = given;
    // Comes before createOutputFolder, which has nothing left to do once a folder is open.
    openRequestedOutputFolder(request);
    createOutputFolder(request);
    if (request.stop.stop_requested()) throw Failure::stopped(toolName(request));
    // Declared before the process and so destroyed after it: the scratch folder stays until the
    // process object is gone.
    const RunScratch scratch(request);
    Process process(processOptions(request, options));
    // Declared last so that it is destroyed first. Its destructor waits for a callback running on
    // another thread, so stop() is not called on a process that no longer exists.
    std::stop_callback onStop(request.stop, [&process] { process.stop(); });
    return resultOf(request, process.run());
}

// The request is taken by value, so it lives in the coroutine's frame and outlasts the waits
// below.
Task<ToolRunner::Result> ToolRunner::run(Request request, Options options) {
    refuseMissingTool(request);
    openRequestedOutputFolder(request);
    createOutputFolder(request);
    if (request.stop.stop_requested()) throw Failure::stopped(toolName(request));
    // A request with an opened output folder gets a process of its own, because the folder's
    // descriptor is handed over when that process is set up.
    if (request.mayRunWarm && !request.outputFolder) {
        NodeWorkerPool* pool = NodeWorkerPool::shared();
        std::optional<NodeWorkerPool::Job> job =
            pool ? NodeWorkerPool::jobFor(request, BundledTools::nodeExecutablePath()) : std::nullopt;
        if (job) {
            // What a warm node could not answer runs in a node of its own;
            // a script that ran out of time there ran long enough.
            auto timedOut = std::make_shared<bool>(false);
            // The wait blocks, so it runs on the pool for tool waits and not on the caller's
            // thread. The lambda holds its own copies of the limit and stop token, and shares
            // ownership of the timedOut flag with this coroutine.
            auto warm = runOn(WorkerPool::toolWaits(),
                              [pool, job = std::move(*job), limit = request.timeLimit, stop = request.stop,
                               timedOut] { return pool->run(job, limit, stop, timedOut.get()); });
            std::optional<Result> answered = co_await warm;
            if (answered) co_return std::move(*answered);
            // No answer has three causes: a stop, a timeout, or a job the warm node could not do.
            // Only the last goes on to a new process; after a timeout, a second run could take the
            // full limit again.
            if (request.stop.stop_requested()) throw Failure::stopped(toolName(request));
            if (*timedOut) throw Failure::timedOut(toolName(request), request.timeLimit, Result{});
        }
    }
    const RunScratch scratch(request);
    AsyncProcess process(processOptions(request, options));
    process.start();
    // If the stop came in after the check above, the callback runs at once, on this thread, so the
    // request is not lost.
    std::stop_callback onStop(request.stop, [&process] { process.stop(); });
    ProcessResult r = co_await process.exited();
    co_return resultOf(request, std::move(r));
}

}  // namespace pelorin
