/*
 * Turns a stream of bytes into WebSocket events and builds outgoing frames. receive() appends to
 * one buffer and next() parses from an offset into it, so a caller repeats next() until it returns
 * nothing and only then needs more bytes. Data frames collect in a message that is kept between
 * calls, while control frames are returned at once, even between two fragments. A close or a
 * violation sets the finished flag, after which both methods do nothing. The encoders are static
 * and touch none of this state.
 */
#include "preview/WebSocketFrameCodec.h"

#include "platform/Utf8.h"

namespace pelorin {

namespace {

constexpr std::uint8_t finBit = 0x80;
constexpr std::uint8_t reservedBits = 0x70;
constexpr std::uint8_t opcodeBits = 0x0F;
constexpr std::uint8_t maskBit = 0x80;
// Also the largest length that fits in the second header byte itself, so a control frame that
// passes has no extended length field.
constexpr std::size_t maximumControlPayload = 125;

bool isKnownOpcode(std::uint8_t opcode) {
    switch (opcode) {
        case WebSocketFrameCodec::continuation:
        case WebSocketFrameCodec::text:
        case WebSocketFrameCodec::binary:
        case WebSocketFrameCodec::close:
        case WebSocketFrameCodec::ping:
        case WebSocketFrameCodec::pong:
            return true;
        default:
            return false;
    }
}

}  // namespace

WebSocketFrameCodec::WebSocketFrameCodec(Role role, Limits limits) : role_(role), limits_(limits) {}

void WebSocketFrameCodec::receive(std::string_view bytes) {
    if (finished_) return;
    // Drop what was read before appending, so the buffer holds at most one
    // frame and what follows it.
    if (offset_ > 0) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    buffer_.append(bytes);
}

// Drops the buffer and the partial message and finishes the codec, because frame boundaries after
// a violation can no longer be relied on. Nothing is sent from here: the caller closes with the
// status in the event.
WebSocketFrameCodec::Event WebSocketFrameCodec::fail(std::uint16_t status) {
    finished_ = true;
    buffer_.clear();
    offset_ = 0;
    message_.clear();
    Event event;
    event.kind = Event::Kind::failure;
    event.status = status;
    return event;
}

// The gaps refuse 1004 to 1006 and 1015 to 2999; next() makes its own exception for 1005 and 1006.
bool WebSocketFrameCodec::isValidCloseStatus(std::uint16_t status) {
    if (status >= 1000 && status <= 1003) return true;
    if (status >= 1007 && status <= 1014) return true;
    return status >= 3000 && status <= 4999;
}

// offset_ moves only once a whole frame is present, so returning for lack of bytes leaves the
// frame to be parsed again from its first byte. The loop repeats only after a fragment that does
// not complete its message.
std::optional<WebSocketFrameCodec::Event> WebSocketFrameCodec::next() {
    while (!finished_) {
        const std::size_t available = buffer_.size() - offset_;
        if (available < 2) return std::nullopt;
        const auto* head = reinterpret_cast<const std::uint8_t*>(buffer_.data() + offset_);
        const bool final = (head[0] & finBit) != 0;
        const std::uint8_t opcode = head[0] & opcodeBits;
        const bool masked = (head[1] & maskBit) != 0;
        std::uint64_t length = head[1] & 0x7F;

        // Everything the first two bytes tell is judged before waiting for more.
        if ((head[0] & reservedBits) != 0 || !isKnownOpcode(opcode)) return fail(protocolError);
        // Fails on both mismatches: a clear mask bit read by a server and a set one read by a
        // client.
        if (masked != (role_ == Role::server)) return fail(protocolError);
        const bool control = (opcode & 0x8) != 0;
        // length is still the raw 7-bit value here, so the markers 126 and 127 are refused for
        // control frames as well.
        if (control && (!final || length > maximumControlPayload)) return fail(protocolError);

        std::size_t headerLength = 2;
        if (length == 126) {
            headerLength += 2;
            if (available < headerLength) return std::nullopt;
            // Big-endian: the bytes 01 2C give 1 * 256 + 44 = 300.
            length = (std::uint64_t{head[2]} << 8) | head[3];
        } else if (length == 127) {
            headerLength += 8;
            if (available < headerLength) return std::nullopt;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | head[2 + i];
            if (length >> 63) return fail(protocolError);
        }
        if (!control && length > limits_.maximumFrameSize) return fail(messageTooBig);
        if (opcode == continuation && !assembling_) return fail(protocolError);
        if ((opcode == text || opcode == binary) && assembling_) return fail(protocolError);
        if (opcode == continuation || (!control && !final)) {
            // fragmentCount_ holds the fragments already joined, so the + 1 stands for this frame:
            // at a limit of 128, the 129th sees 128 + 1 and fails. A message sent in a single
            // frame skips this check.
            if (fragmentCount_ + 1 > limits_.maximumFragmentCount) return fail(messageTooBig);
        }
        // Judges the message as it would be after this frame: 600 bytes joined and 600 announced
        // exceed a limit of 1000, though each frame alone would pass.
        if (!control && (assembling_ ? message_.size() : 0) + length > limits_.maximumMessageSize)
            return fail(messageTooBig);

        MaskKey key{};
        if (masked) {
            if (available < headerLength + 4) return std::nullopt;
            for (int i = 0; i < 4; ++i)
                key[static_cast<std::size_t>(i)] = head[headerLength + static_cast<std::size_t>(i)];
            headerLength += 4;
        }
        if (available < headerLength + length) return std::nullopt;

        std::string payload = buffer_.substr(offset_ + headerLength, static_cast<std::size_t>(length));
        // The frame counts as consumed from here on, whether or not it yields an event.
        offset_ += headerLength + static_cast<std::size_t>(length);
        if (masked)
            for (std::size_t i = 0; i < payload.size(); ++i)
                payload[i] = static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ key[i % 4]);

        Event event;
        switch (opcode) {
            case ping:
                event.kind = Event::Kind::ping;
                event.payload = std::move(payload);
                return event;
            case pong:
                event.kind = Event::Kind::pong;
                event.payload = std::move(payload);
                return event;
            case close: {
                // A status takes two bytes, so a payload holds none or at least two.
                if (payload.size() == 1) return fail(protocolError);
                event.kind = Event::Kind::close;
                if (payload.empty()) {
                    event.status = noStatusReceived;
                } else {
                    // Big-endian, and cast to unsigned first so that a byte such as E9 is not
                    // sign-extended: 03 E9 gives 3 * 256 + 233 = 1001.
                    event.status = static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                                              static_cast<std::uint8_t>(payload[1]));
                    // 1005 and 1006 may not go on the wire; one that came is
                    // answered as a close without a status.
                    if (!isValidCloseStatus(event.status) && event.status != noStatusReceived &&
                        event.status != abnormalClosure)
                        return fail(protocolError);
                    event.payload = payload.substr(2);
                    if (!isValidUtf8(event.payload)) return fail(invalidPayload);
                }
                // Set before returning, so frames already buffered behind the close are never
                // parsed.
                finished_ = true;
                return event;
            }
            default:
                break;
        }

        // Data frames.
        if (opcode != continuation) {
            // Only the first frame of a message names its type; continuations leave it alone, and
            // the finished message is reported with it.
            messageOpcode_ = opcode;
            message_.clear();
            fragmentCount_ = 0;
        }
        message_ += payload;
        ++fragmentCount_;
        assembling_ = !final;
        if (!final) continue;

        // Checked on the joined message, because a character may be split between fragments: C3
        // ending one and A9 starting the next are valid only together.
        if (messageOpcode_ == text && !isValidUtf8(message_)) return fail(invalidPayload);
        event.kind = Event::Kind::message;
        event.opcode = messageOpcode_;
        event.payload = std::move(message_);
        // A moved-from string has no guaranteed content, so it is emptied explicitly.
        message_.clear();
        fragmentCount_ = 0;
        return event;
    }
    return std::nullopt;
}

// The opcode is cut to four bits and otherwise taken as given, and the payload length is not
// judged, so a caller sending a ping or pong must keep to 125 bytes itself.
std::string WebSocketFrameCodec::encodeFrame(std::uint8_t opcode, std::string_view payload, bool final,
                                             const std::optional<MaskKey>& mask) {
    std::string frame;
    // The longest header is 14 bytes: 2 fixed, 8 of length and 4 of mask key.
    frame.reserve(payload.size() + 14);
    frame += static_cast<char>((final ? finBit : 0) | (opcode & opcodeBits));
    const std::uint8_t maskFlag = mask ? maskBit : 0;
    const std::uint64_t length = payload.size();
    if (length < 126) {
        frame += static_cast<char>(maskFlag | length);
    } else if (length <= 0xFFFF) {
        frame += static_cast<char>(maskFlag | 126);
        frame += static_cast<char>((length >> 8) & 0xFF);
        frame += static_cast<char>(length & 0xFF);
    } else {
        frame += static_cast<char>(maskFlag | 127);
        // Most significant byte first: 65536 becomes 00 00 00 00 00 01 00 00.
        for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xFF);
    }
    if (!mask) {
        frame.append(payload);
        return frame;
    }
    for (auto byte : *mask) frame += static_cast<char>(byte);
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame += static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^ (*mask)[i % 4]);
    return frame;
}

std::string WebSocketFrameCodec::encodeClose(std::uint16_t status, std::string_view reason,
                                             const std::optional<MaskKey>& mask) {
    // Lets a caller answer a close with the status its event carried, even when that was 1005 for
    // a frame without one.
    if (status == noStatusReceived || status == abnormalClosure) status = normalClosure;
    std::string payload;
    payload += static_cast<char>(status >> 8);
    payload += static_cast<char>(status & 0xFF);
    // The status uses two of the 125 bytes, which leaves 123 for the reason.
    payload.append(reason.substr(0, maximumControlPayload - 2));
    return encodeFrame(close, payload, true, mask);
}

}  // namespace pelorin
