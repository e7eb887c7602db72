// Decodes a stream of WebSocket frames as the server and as a client, and
// checks that a decoded message encodes to frames that decode to it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzChunks.h"
#include "preview/WebSocketFrameCodec.h"

using namespace pelorin;

namespace {

// Sends a decoded message through encodeFrame and a fresh codec, and aborts unless kind, opcode
// and payload all come back unchanged. Other kinds of event are not compared.
void reencode(const WebSocketFrameCodec::Event& event) {
    if (event.kind != WebSocketFrameCodec::Event::Kind::message) return;
    WebSocketFrameCodec::Limits roomy;
    // One byte above the payload, so that the limits cannot be what stops the message; an empty
    // payload still gets a limit of 1.
    roomy.maximumFrameSize = event.payload.size() + 1;
    roomy.maximumMessageSize = event.payload.size() + 1;
    WebSocketFrameCodec reader(WebSocketFrameCodec::Role::server, roomy);
    // The reader takes the server's role, and frames sent to a server must be masked, hence the
    // key.
    reader.receive(WebSocketFrameCodec::encodeFrame(event.opcode, event.payload, true,
                                                    WebSocketFrameCodec::MaskKey{1, 2, 3, 4}));
    auto again = reader.next();
    if (!again || again->kind != event.kind || again->opcode != event.opcode || again->payload != event.payload)
        std::abort();
}

void decode(WebSocketFrameCodec::Role role, const std::uint8_t* data, std::size_t size) {
    WebSocketFrameCodec::Limits limits;
    // Limits this low are within reach of small inputs: four full frames of 4096 bytes already
    // make up the 16384 of a message.
    limits.maximumFrameSize = 4096;
    limits.maximumMessageSize = 16384;
    limits.maximumFragmentCount = 16;
    WebSocketFrameCodec codec(role, limits);
    fuzzing::deliverInPieces(data, size, [&](std::string_view piece) {
        codec.receive(piece);
        // One piece may complete several frames or none, so events are drained before the next
        // piece. After a failure or a close, false ends the delivery.
        while (auto event = codec.next()) {
            reencode(*event);
            if (event->kind == WebSocketFrameCodec::Event::Kind::failure ||
                event->kind == WebSocketFrameCodec::Event::Kind::close)
                return false;
        }
        return !codec.isFinished();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decode(WebSocketFrameCodec::Role::server, data, size);
    decode(WebSocketFrameCodec::Role::client, data, size);
    return 0;
}
