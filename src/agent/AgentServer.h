// The agent interface's Unix-domain socket server: binds the socket with mode
// 0600, serves only peers of our own user, runs its own event-loop threads
// and hands each decoded command to the executor it was made with.
#pragma once

#include "agent/AgentCommandExecutor.h"
#include "agent/AgentServerError.h"

#include <memory>
#include <optional>
#include <string>

namespace pelorin {

class AgentServer {
public:
    static constexpr int threadCount = 2;
    static constexpr int listenBacklog = 64;
    // A connection that sends nothing for this long is closed.
    static constexpr int idleTimeoutSeconds = 30;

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

    // The idle time-out, shortened by tests.
    void setIdleTimeoutForTesting(int seconds);

private:
    struct Runtime;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pelorin
