#pragma once
// The frames the application and the Markdown service exchange over their
// socket pair: a 4-byte big-endian length, then that many bytes of JSON.
// One request frame is answered by one reply frame.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pelorin {

class MarkdownWire {
  public:
    MarkdownWire() = delete;

    // Frames larger than this are refused by both sides.
    static constexpr std::uint32_t maximumFrameSize = 256u * 1024u * 1024u;

    enum class Status { ok, closed, timedOut, failed };

    // Writes one frame; never raises SIGPIPE. `closed` when the peer is gone.
    static Status writeFrame(int fd, const std::string& payload);

    // Reads one frame into `payload`, waiting at most until `deadline`
    // (forever when absent). `closed` when the peer closed the socket
    // before a whole frame arrived.
    static Status readFrame(int fd, std::string& payload,
                            std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
};

}  // namespace pelorin
