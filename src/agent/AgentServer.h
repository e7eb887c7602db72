// The agent interface's Unix-domain socket server: binds the socket with mode
// 0600, serves only peers of our own user, runs its own event-loop threads
// and hands each decoded command to the executor it was made with. A peer
// that is one of the application's build tools or was started by one (or,
// when asked, a process of the application's own; see ToolAncestry) is
// answered 403
// ("peerRefused") whatever it asks.
#pragma once

#include "agent/AgentCommandExecutor.h"
#include "agent/AgentServerError.h"

#include <chrono>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelorin {

class AgentServer {
public:
    // Threads answering requests (the status is answered on them, without
    // the main loop), each with an event loop of its own and an accept
    // waiting: connections are spread over them and no two share a
    // scheduler.
    static constexpr int threadCount = 4;
    // Room for a burst of clients that connect faster than they are
    // accepted (the system caps it at net.core.somaxconn).
    static constexpr int listenBacklog = SOMAXCONN;
    // A connection that sends nothing for this long is closed.
    static constexpr int idleTimeoutSeconds = 30;
    // A request must have arrived whole (head and body) this long after its
    // connection was accepted, however slowly it trickles in.
    static constexpr int requestTimeoutSeconds = 10;
    // Connections served at once. One more is answered 503 ("serverBusy")
    // once its request has arrived; beyond a few such answers, it is closed
    // at once. Keeps the server's descriptors well below the process's limit.
    static constexpr int maximumConnections = 256;
    static constexpr int maximumBusyAnswers = 32;
    // With that many open, a new connection closes the one of its thread
    // that has waited longest for its request (head or body still coming),
    // when it has waited at least this long, and takes its place.
    static constexpr int evictableAfterMilliseconds = 1000;
    // When accepting fails for want of descriptors or memory, the server
    // waits this long before it accepts again instead of retrying at once.
    static constexpr int acceptRetryMilliseconds = 100;
    // A running command answers within its own time-out (at least the usual
    // 600 seconds) plus this margin, or its connection gets a 503
    // ("commandTimedOut") and is closed; the command itself goes on.
    static constexpr int commandGraceSeconds = 60;

    explicit AgentServer(std::shared_ptr<AgentCommandExecutor> executor);
    ~AgentServer();  // stops the server
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;

    // Throws AgentServerError. Blocks until the socket listens or the start
    // failed; a failed start leaves no thread and no socket of ours behind.
    void start(const std::string& path);
    // Closes the socket and every connection, joins the threads and removes
    // the socket file when it is still the one this server bound.
    void stop();

    bool isRunning() const;
    std::optional<std::string> socketPath() const;

    // The time a command may run before its connection is answered 503.
    static std::chrono::seconds commandTimeLimit(const AgentCommand& command);
    // The replies of a connection above the limit and of a command that ran
    // out of time.
    static AgentReply busyReply(int maximumConnections);
    static AgentReply timedOutReply(std::chrono::milliseconds limit);

    // Limits shortened by tests; they apply from the next start.
    void setIdleTimeoutForTesting(int seconds);
    void setMaximumConnectionsForTesting(int connections);
    void setCommandTimeLimitForTesting(std::chrono::milliseconds limit);
    void setRequestTimeLimitForTesting(std::chrono::milliseconds limit);
    void setEvictableAfterForTesting(std::chrono::milliseconds wait);

    // Refuses the processes this process started, and what they started, too
    // (the application's own; a test's clients are its children). Set before
    // start.
    void setRefusesOwnProcesses(bool refuses);
    // Called on a server thread with a sentence for the log the first time a
    // refused process connects. Set before start.
    void setRefusalListener(std::function<void(const std::string&)> listener);

private:
    struct Runtime;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pelorin
