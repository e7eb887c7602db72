// One blocking HTTP/1.1 exchange with the application over its agent socket.
#pragma once

#include "agent/wire/AgentSocketPath.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace pelorin {

struct AgentSocketResponse {
    int statusCode = 0;
    std::string body;
    bool operator==(const AgentSocketResponse&) const = default;
};

class AgentSocketClientError : public std::runtime_error {
public:
    enum class Case {
        notRunning,
        notListening,
        accessDenied,
        connectFailed,
        pathTooLong,
        writeFailed,
        readFailed,
        malformedResponse,
        servedByAnotherUser,
        replyTooLarge
    };

    static AgentSocketClientError notRunning(const std::string& path);
    static AgentSocketClientError notListening(const std::string& path);
    static AgentSocketClientError accessDenied(const std::string& path, const std::string& reason);
    static AgentSocketClientError connectFailed(const std::string& path, int code, const std::string& reason);
    static AgentSocketClientError pathTooLong(const std::string& path, int limit);
    static AgentSocketClientError writeFailed();
    static AgentSocketClientError readFailed();
    static AgentSocketClientError malformedResponse();
    static AgentSocketClientError servedByAnotherUser(const std::string& path, unsigned uid);
    static AgentSocketClientError replyTooLarge(std::size_t limit);

    Case which() const { return which_; }
    std::string message() const { return what(); }
    // Whether starting the application may cure the failure.
    bool isRemediedByLaunching() const { return which_ == Case::notRunning || which_ == Case::notListening; }

private:
    AgentSocketClientError(Case which, const std::string& message) : std::runtime_error(message), which_(which) {}
    Case which_;
};

struct AgentSocketClient {
    static constexpr int maximumPathLength = AgentSocketPath::maximumPathLength;

    // Connects, checks that the server is a process of this user, writes the
    // request, reads until the server closes, parses.
    static AgentSocketResponse send(const std::string& method, const std::string& path, const std::string& body,
                                    const std::string& socketPath, double timeoutSeconds);
    static bool isListening(const std::string& socketPath);

    // The steps, each usable on its own.
    // Nothing is sent to a server that runs as another user: its socket is
    // refused (servedByAnotherUser) before connect() returns.
    static int connect(const std::string& socketPath, double timeoutSeconds);
    static std::string request(const std::string& method, const std::string& path, const std::string& body);
    static void write(const std::string& bytes, int fd);
    // Reads until the server closes; a reply whose head is longer than
    // AgentMessageLimits::maximumHeadBytes, or that is longer than that and
    // maximumReplyBodyBytes together, is refused (replyTooLarge) as soon as
    // that is known, not held.
    static std::string readToEnd(int fd);
    static AgentSocketResponse parse(const std::string& data);
    static AgentSocketClientError connectionError(int code, const std::string& path);
};

} // namespace pelorin
