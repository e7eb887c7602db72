#pragma once
// The one place where build steps start outside programs. A request says
// exactly what to start (no shell), in which folder, with which environment
// and input; the result holds the exit status and both outputs as bytes.
// Engines map a result to their outcome themselves.
//
// Every run has a time limit: a program still running when it passes is
// stopped (SIGTERM, then SIGKILL a second later) and the run fails with a
// message that says so. A run whose request carries a stop token is ended
// the same way when a stop is requested (its file was saved again, say).
//
// What a program writes is kept within bounds: text (standard error, and
// standard output unless the request calls it the product) keeps its first
// and last `keptTextHalf` bytes with a line between them that says how many
// were left out; a product is kept whole up to `productOutputLimit`, and a
// program that writes more fails the run, so that no output is ever cut
// short without a word. Standard input is /dev/null unless the request gives
// bytes; both output pipes are read at once, so a program never stalls on a
// full pipe; descriptors are close-on-exec, so a program inherits only its
// three standard streams.
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Task.h"

namespace pelorin {

class BeneathFolder;

// Settings of the runner itself (tests shorten the watchdog).
struct ToolRunnerOptions {
    // After a program has exited, how often the watchdog looks whether a
    // descendant that holds the output pipes open still writes to them.
    std::chrono::milliseconds quietCheckInterval{std::chrono::seconds(3)};
};

class ToolRunner {
public:
    // How long a tool may run unless its request says otherwise.
    static constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::minutes(10)};
    // How much is kept of each end of a stream of text: enough that a
    // compiler's report of an error in a minified file of a few megabytes
    // (its one line printed whole, and the marks under it) comes whole to
    // the step, which reads the place at fault and cuts the line around it.
    // The log keeps far less of a message, and its cut counts what was left
    // out here (LogText::bounded).
    static constexpr std::size_t keptTextHalf = std::size_t{4} * 1024 * 1024;
    // The most a product on standard output may hold.
    static constexpr std::size_t productOutputLimit = std::size_t{128} * 1024 * 1024;

    // What the program's standard output is: text for the messages, or the
    // step's product (an image's bytes, a report to parse).
    enum class StandardOutputUse { text, product };

    struct Request {
        std::string executablePath;
        std::vector<std::string> arguments;
        // The program's current folder; the application's own when absent.
        std::optional<std::string> workingDirectory;
        // The program's whole environment: nothing else is inherited.
        std::map<std::string, std::string> environment;
        // A folder made (with its parents) before the program starts.
        std::optional<std::string> outputFolderToCreate;
        // The folder the program writes its output into, opened before it
        // starts (below the project's folder, without following a link; see
        // StagedOutput), so that a link swapped in for the folder while the
        // program runs leads its writes nowhere: the program gets it as its
        // descriptor 3; with `startsInOutputFolder` it starts in it (its
        // arguments then name its output relative to it), and a node tool's
        // writes to files directly in `outputFolderPath` (what its arguments
        // call the folder) go through the descriptor
        // (engines/templates/outputFolder.js). Such a run makes no folder
        // and never runs warm.
        std::shared_ptr<const BeneathFolder> outputFolder;
        std::string outputFolderPath;
        bool startsInOutputFolder = false;
        // A tool kept to its project's rules writes only into these folders,
        // `outputFolderToCreate`, `outputFolderPath` and a scratch folder of
        // its run's own, made for it and removed after it (see
        // ProjectToolRules::narrow).
        std::vector<std::string> writesInto;
        // Bytes written to the program's standard input; /dev/null when absent.
        std::optional<std::string> standardInput;
        // The program is stopped when it runs longer; zero or less means no
        // limit.
        std::chrono::milliseconds timeLimit = standardTimeLimit();
        // The request runs the engines' node with a step script (`-e`) that
        // loads nothing but the engines' packages and what a project's
        // configuration names: run() may give it to a warm node
        // (NodeWorkerPool) instead of starting one, with the same result.
        bool mayRunWarm = false;
        // The project folder whose scripts the warm node that runs this one
        // serves: a warm node runs the scripts of one project only, so that
        // nothing one project's code left in it reaches another's outputs.
        // A request without one never runs warm.
        std::string warmWorkerOwner;
        StandardOutputUse standardOutputUse = StandardOutputUse::text;
        // Ends the run when a stop is requested: the run then fails with
        // Failure::Kind::stopped.
        std::stop_token stop;

        bool operator==(const Request&) const = default;
    };

    struct Result {
        int terminationStatus = 0;
        std::string standardOutput;
        std::string standardError;
        // The signal that ended the program, 0 when it exited by itself
        // (terminationStatus is then 128 + the signal).
        int terminationSignal = 0;

        std::optional<std::string> trimmedStandardOutput() const;
        std::optional<std::string> trimmedStandardError() const;

        bool operator==(const Result&) const = default;
    };

    // Why a run did not give a result. errorDescription() is the text for the
    // user (also what()).
    class Failure : public std::runtime_error {
    public:
        enum class Kind {
            outputFolderCreationFailed,
            outputFolderBehindLink,
            launchFailed,
            timedOut,
            stopped,
            outputTooLarge
        };

        static Failure outputFolderCreationFailed(const std::string& path, const std::string& reason);
        // A symbolic link stands on the way to the output's folder below the
        // project's folder: nothing is written through it.
        static Failure outputFolderBehindLink(const std::string& path);
        static Failure launchFailed(const std::string& reason);
        // `partial` is what the program wrote before it was stopped.
        static Failure timedOut(const std::string& toolName, std::chrono::milliseconds limit, Result partial);
        // A stop was requested while the program ran (or before it started).
        static Failure stopped(const std::string& toolName);
        // A product on standard output grew past productOutputLimit.
        static Failure outputTooLarge(const std::string& toolName);

        Kind kind() const { return kind_; }
        std::string errorDescription() const { return what(); }
        // For timedOut: the output read before the program was stopped.
        const Result& partialResult() const { return partial_; }

    private:
        Failure(Kind kind, const std::string& description, Result partial);
        Kind kind_;
        Result partial_;
    };

    using Options = ToolRunnerOptions;

    // Runs the request to its end and resumes the awaiting coroutine on the
    // main thread; the program runs and its pipes are read on a thread of
    // its own, so the main thread never waits for a tool. Throws Failure.
    // A non-zero exit status is not an error here.
    static Task<Result> run(Request request, Options options = {});

    // Runs the request: `judge(result)` once the tool ended, or
    // `failed(error, the folder its output was to go into)` when it could
    // not be started.
    template <class Judge, class Failed>
    static auto runJudged(Request request, Judge judge, Failed failed)
        -> Task<std::invoke_result_t<Judge&, const Result&>> {
        const std::string folder = request.outputFolderToCreate.value_or("");
        Result result;
        try {
            Task<Result> running = run(std::move(request));
            result = co_await running;
        } catch (const std::exception& error) {
            co_return failed(error, folder);
        }
        co_return judge(result);
    }

    // Opens the folder `path` (made with its parents when missing): below
    // the project's folder it lies in (BeneathFolder::writeRootOf) without
    // following any link, else where its path leads. Throws Failure
    // (outputFolderBehindLink, outputFolderCreationFailed). Any thread.
    static std::shared_ptr<const BeneathFolder> openOutputFolder(const std::string& path);

    // The same, blocking the calling thread (for worker threads).
    static Result runBlocking(const Request& request, Options options = {});

    // Throws Failure (launchFailed) for a request with no program, or with
    // node and an empty script: what a lookup that found nothing gives.
    // Both ways of running call it first.
    static void refuseMissingTool(const Request& request);

    // How messages name the program a request starts: the script node runs,
    // else the program's file name.
    static std::string toolName(const Request& request);

    // The message of a run that gave no result, for a step whose launch
    // failures read `launchFailurePrefix` + the reason: a run that was
    // stopped (its time limit, a stop, an output too large) ran, so its
    // message stands alone.
    static std::string failureMessage(const std::exception& error, const std::string& launchFailurePrefix);

    // The time limit of runs unless a request says otherwise:
    // defaultTimeLimit, or $PELORIN_TOOL_TIME_LIMIT_MS when set (tests).
    static std::chrono::milliseconds standardTimeLimit();

    // The decoded text without white space and line breaks at both ends;
    // nothing when the bytes are empty, not valid UTF-8, or only white space.
    static std::optional<std::string> trimmedString(std::string_view bytes);
};

}  // namespace pelorin
