// Decodes an agent request from a stream of bytes the way an agent
// connection does, up to the end of the input, and writes the answer of
// every command it decodes.
#include <cstddef>
#include <cstdint>

#include "FuzzChunks.h"
#include "agent/AgentHTTPHandler.h"

using namespace pelorin;

namespace {

bool finished(const AgentHTTPHandler::Step& step) {
    return step.kind != AgentHTTPHandler::Step::Kind::needMore;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AgentHTTPHandler handler;
    bool answered = false;
    fuzzing::deliverInPieces(data, size, [&](std::string_view piece) {
        answered = finished(handler.receive(piece));
        return !answered;
    });
    if (!answered) (void)handler.endOfInput();
    return 0;
}
