// How large a message on the agent socket may be, in either direction.
// Shared by the application, which refuses a larger request, and the
// command-line client, which refuses a larger reply: neither holds more of
// what the other side sends than this.
#pragma once

#include <cstddef>

namespace pelorin {

struct AgentMessageLimits {
    // The head of a request or a reply (start line and headers).
    static constexpr std::size_t maximumHeadBytes = 65536;
    // The body of a request.
    static constexpr std::size_t maximumRequestBodyBytes = 1048576;
    // The body of a reply: a listing comes in pages and the log keeps a
    // bounded number of entries, so a real reply stays far below this.
    static constexpr std::size_t maximumReplyBodyBytes = std::size_t{64} * 1048576;
};

}  // namespace pelorin
