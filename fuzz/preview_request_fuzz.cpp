// Reads requests from a stream of bytes the way a preview connection does:
// every step until more bytes are needed, and every request's target and
// Host header through the checks that come before routing.
#include <cstddef>
#include <cstdint>

#include "FuzzChunks.h"
#include "preview/PreviewHTTPHandler.h"
#include "preview/RequestTarget.h"

using namespace pelorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PreviewHTTPHandler handler(1 << 16);
    fuzzing::deliverInPieces(data, size, [&](std::string_view piece) {
        handler.receive(piece);
        for (;;) {
            auto step = handler.next();
            using Kind = PreviewHTTPHandler::Step::Kind;
            switch (step.kind) {
                case Kind::needMore:
                    return true;
                case Kind::sendContinue:
                case Kind::head:  // heads and body pieces are not announced
                case Kind::body:  // unless asked for; take the next step
                    continue;
                case Kind::refuse:
                    return false;
                case Kind::request: {
                    const RequestTarget target(step.request->target);
                    (void)target.decodedPath();
                    (void)target.targetWithTrailingSlash();
                    if (auto host = step.request->header("Host")) (void)PreviewHTTPHandler::isValidHost(*host);
                    (void)handler.isBetweenRequests();
                    // The server closes after a request that keeps nothing
                    // alive.
                    if (!step.request->keepAlive) return false;
                    continue;
                }
            }
        }
    });
    return 0;
}
