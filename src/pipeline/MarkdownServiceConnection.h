#pragma once
// The application's end of the Markdown service: the program
// pelorin-markdown, started on first use with one end of a private socket
// pair as its descriptor 3, asked one request at a time. A service that
// died (or was stopped) is started again for the next request; one that
// does not answer within the time limit is killed, and the request fails.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace pelorin {

class MarkdownServiceConnection {
  public:
    enum class Failure { none, launchFailed, died, timedOut };
    struct Answer {
        std::optional<std::string> reply;  // the reply frame, when there is one
        Failure failure = Failure::none;
        std::string detail;  // why the launch failed
    };

    explicit MarkdownServiceConnection(std::string servicePath);
    // Closes the socket and waits briefly for the service to end, then
    // kills it.
    ~MarkdownServiceConnection();
    MarkdownServiceConnection(const MarkdownServiceConnection&) = delete;
    MarkdownServiceConnection& operator=(const MarkdownServiceConnection&) = delete;

    // Sends one request and waits for its reply; blocks the calling thread.
    // Calls from several threads take turns.
    Answer call(const std::string& request, std::chrono::milliseconds timeLimit);

    // Kills the running service (any thread); a call in progress fails as
    // `died`.
    void stop();

    // The running service's process id, 0 when none runs.
    int pid() const;

  private:
    bool ensureRunning(std::string& why);
    void endService(bool kill);

    const std::string servicePath_;
    std::mutex callMutex_;
    mutable std::mutex stateMutex_;
    int pid_ = 0;
    int fd_ = -1;
};

}  // namespace pelorin
