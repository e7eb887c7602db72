#pragma once
// Running a child process without a shell: posix_spawn with an argument
// vector, an optional environment and working folder, optional standard
// input; standard output and standard error are drained concurrently.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeptOutput.h"

namespace pelorin {

struct ProcessOptions {
    // Path of the program. A name without "/" is looked up in PATH (the
    // child's PATH when an environment is given).
    std::string executable;
    // Arguments after the program name (argv[1...]).
    std::vector<std::string> arguments;
    // The child's whole environment; nullopt inherits ours.
    std::optional<std::map<std::string, std::string>> environment;
    // Working folder; empty keeps ours.
    std::string workingDirectory;
    // An open folder the child gets as its descriptor 3 (kept open by the
    // caller until run() returns); -1: none, and the child holds only its
    // three standard streams.
    int folderDescriptor = -1;
    // The child starts in the folder `folderDescriptor` is open on, wherever
    // that folder is by then and whatever stands at its old path;
    // `workingDirectory` then only names it in messages.
    bool startInFolderDescriptor = false;
    // Bytes written to the child's standard input, then closed; nullopt
    // connects standard input to /dev/null.
    std::optional<std::string> standardInput;
    // Zero means no limit. When the limit passes the child gets SIGTERM, and
    // SIGKILL one second later if it is still running.
    std::chrono::milliseconds timeout{0};
    // After the child has exited, a descendant that inherited its output
    // pipes may keep them open. Zero: reading stops once both pipes are quiet
    // for 100 ms, two seconds after the exit at most. Otherwise reading goes
    // on while bytes keep coming: every interval after the exit the bytes
    // read so far are counted, and reading stops at the first count (from the
    // second on) that equals the one before, or when the time limit passes.
    std::chrono::milliseconds quietCheckAfterExit{0};
    // Called with each chunk as it arrives (on the thread that runs the
    // process). The chunk is also kept in the result unless
    // keepStreamedOutput is false.
    std::function<void(const std::string&)> onStandardOutput;
    std::function<void(const std::string&)> onStandardError;
    bool keepStreamedOutput = true;
    // What the result keeps of each stream (the callbacks see every chunk).
    OutputBound standardOutputBound;
    OutputBound standardErrorBound;
};

struct ProcessResult {
    bool launched = false;       // false: the program could not be started
    std::string launchError;     // why, when not launched
    int pid = 0;
    // The exit code, or 128 + the signal number when a signal ended the
    // child; -1 when not launched.
    int terminationStatus = -1;
    int terminationSignal = 0;   // the signal that ended the child, else 0
    bool timedOut = false;
    bool cancelled = false;      // ended through Process::terminate()
    std::string standardOutput;
    std::string standardError;
    // Bytes of each stream left out of what was kept (see OutputBound).
    std::uint64_t standardOutputLeftOut = 0;
    std::uint64_t standardErrorLeftOut = 0;

    bool succeeded() const { return launched && terminationStatus == 0; }
};

// One run of a child process. Safe to terminate() from any thread while
// run() is in progress on another.
class Process {
public:
    explicit Process(ProcessOptions options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Runs to the end, blocking the calling thread. Call once.
    ProcessResult run();

    // Sends the signal to the running child (SIGTERM by default) and to
    // what it started (each child leads a process group of its own), and
    // marks the result cancelled. Does nothing when the child is not running.
    void terminate(int signal = 15);

    // Ends the running child as a time limit does: SIGTERM to it and what
    // it started, SIGKILL a second later if it still runs. Marks the result
    // cancelled (not timed out); a child not started yet never starts.
    void stop();

    // The running child's pid, 0 before launch and after exit.
    int pid() const;

    // Sends the signal to every child of this process still running, and
    // to what each started; gives how many there were.
    static std::size_t signalEveryChild(int signal);

    // The launcher program (pelorin-child) through which children are
    // started from now on: it stays beside the child, and when the thread
    // that started it ends, the process killed outright included, it kills
    // the child and everything in the child's process group. Empty: started
    // directly. Set once at start-up, before any child.
    static void setChildLauncher(std::string path);
    // That launcher; empty when there is none.
    static const std::string& childLauncherPath();

    // Convenience: runs the options to the end on this thread.
    static ProcessResult runSync(ProcessOptions options);

    // Runs on a new background thread and calls completion there with the
    // result. The returned handle can terminate the child; dropping it does
    // not stop the run.
    static std::shared_ptr<Process> runAsync(
        ProcessOptions options, std::function<void(ProcessResult)> completion);

    // Finds a program by name in the given PATH text (colon-separated);
    // empty when not found. A name containing "/" is returned as is.
    static std::string findExecutable(const std::string& name,
                                      const std::string& searchPath);

    // Our environment as a map (to extend for a child).
    static std::map<std::string, std::string> currentEnvironment();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace pelorin
