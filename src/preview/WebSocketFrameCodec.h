#pragma once
// The frames of the WebSocket protocol (RFC 6455) without any I/O: received
// bytes go in, and out come whole messages (fragments joined), pings, pongs,
// close requests, or the one violation that ends the connection with its
// close status. Frames are also encoded here, for either side.
//
// A server reads frames that must be masked, a client frames that must not
// be. Limits apply to the payload of one frame, to an assembled message and
// to the number of fragments of one message; a frame's length is judged from
// its header, before its payload is buffered.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class WebSocketFrameCodec {
  public:
    enum Opcode : std::uint8_t {
        continuation = 0x0,
        text = 0x1,
        binary = 0x2,
        close = 0x8,
        ping = 0x9,
        pong = 0xA,
    };

    // Close statuses this code sends or judges.
    static constexpr std::uint16_t normalClosure = 1000;
    static constexpr std::uint16_t goingAway = 1001;
    static constexpr std::uint16_t protocolError = 1002;
    static constexpr std::uint16_t noStatusReceived = 1005;  // never sent
    static constexpr std::uint16_t abnormalClosure = 1006;   // never sent
    static constexpr std::uint16_t invalidPayload = 1007;
    static constexpr std::uint16_t messageTooBig = 1009;

    // Whose frames are read: a server reads a client's (masked) frames.
    enum class Role { server, client };

    struct Limits {
        std::size_t maximumFrameSize = 16384;      // payload bytes of one frame
        std::size_t maximumMessageSize = 1048576;  // bytes of one assembled message
        std::size_t maximumFragmentCount = 128;    // frames of one message
    };

    struct Event {
        enum class Kind {
            message,  // `opcode` text or binary, `payload` the whole message
            ping,     // `payload` to be echoed in a pong
            pong,
            close,    // `status` as received (1005 when the frame had none), `payload` the reason
            failure,  // the peer broke the protocol or a limit: close with `status`
        };
        Kind kind = Kind::message;
        std::uint8_t opcode = 0;
        std::string payload;
        std::uint16_t status = 0;
    };

    using MaskKey = std::array<std::uint8_t, 4>;

    WebSocketFrameCodec(Role role, Limits limits);

    // Adds received bytes; next() works through them.
    void receive(std::string_view bytes);
    // The next event, or nothing until more bytes arrive. After a close or a
    // failure the codec reads nothing more and gives nothing more.
    std::optional<Event> next();
    bool isFinished() const { return finished_; }

    // One frame. With a mask key the payload is masked (a client's frame).
    static std::string encodeFrame(std::uint8_t opcode, std::string_view payload, bool final = true,
                                   const std::optional<MaskKey>& mask = std::nullopt);
    // A close frame carrying the status (1005 and 1006 become 1000).
    static std::string encodeClose(std::uint16_t status, std::string_view reason = {},
                                   const std::optional<MaskKey>& mask = std::nullopt);
    // Whether a status may appear in a close frame on the wire.
    static bool isValidCloseStatus(std::uint16_t status);

  private:
    Event fail(std::uint16_t status);

    Role role_;
    Limits limits_;
    std::string buffer_;
    std::size_t offset_ = 0;
    bool finished_ = false;

    // A fragmented message being assembled.
    bool assembling_ = false;
    std::uint8_t messageOpcode_ = 0;
    std::string message_;
    std::size_t fragmentCount_ = 0;
};

}  // namespace pelorin
