/*
 * Plays the part of the connection: feeds bytes to a handler, whole or in pieces, and checks the
 * step that comes back, without any socket. A handler answers once, so each request that expects
 * an answer of its own gets a new one. The size limits are tried both at the last accepted value
 * and beyond it.
 */
#include "agent/AgentHTTPHandler.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Kind = AgentHTTPHandler::Step::Kind;

// Sends Content-Length even for an empty body, and takes it from the body itself so that the two
// agree.
std::string request(const std::string& method, const std::string& target, const std::string& body) {
    return method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

TEST(AgentHTTPHandler, RoutesOneRequest) {
    AgentHTTPHandler handler;
    auto step = handler.receive(request("GET", "/v1/status", ""));
    ASSERT_EQ(step.kind, Kind::execute);
    EXPECT_EQ(step.command->kind, AgentCommandKind::status);
    EXPECT_FALSE(step.omitBody);
    // A second request on the connection gets nothing.
    EXPECT_EQ(handler.receive(request("GET", "/v1/projects", "")).kind, Kind::close);
}

TEST(AgentHTTPHandler, ArrivingByteByByte) {
    AgentHTTPHandler handler;
    std::string bytes = request("POST", "/v1/process", R"({"paths":["/a"]})");
    AgentHTTPHandler::Step step;
    // Each call overwrites the step, so only the one for the last byte is checked. Had the handler
    // answered any earlier, the bytes after it would have turned the step into close.
    for (char c : bytes) step = handler.receive(std::string_view(&c, 1));
    ASSERT_EQ(step.kind, Kind::execute);
    EXPECT_EQ(step.command->record<AgentProcessRequest>().paths, std::vector<std::string>{"/a"});
}

TEST(AgentHTTPHandler, BodyLimitAcrossChunks) {
    const std::size_t limit = AgentRequestRouter::maximumBodyBytes;
    for (std::size_t size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        AgentHTTPHandler handler;
        // The JSON around the value takes 11 bytes, 9 before it and 2 after, so the body is
        // exactly `size` bytes long.
        std::string body = "{\"path\":\"" + std::string(size - 11, 'a') + "\"}";
        std::string bytes = request("POST", "/v1/settings", body);
        AgentHTTPHandler::Step step;
        // Stops at a response, since one more call would replace it with close. For limit + 1 the
        // announced length already brings the 413 with the first piece; the body of exactly the
        // limit has to arrive in full.
        for (std::size_t offset = 0; offset < bytes.size() && step.kind != Kind::respond; offset += 4096)
            step = handler.receive(std::string_view(bytes).substr(offset, 4096));
        if (size == limit) {
            EXPECT_EQ(step.kind, Kind::execute);
        } else {
            ASSERT_EQ(step.kind, Kind::respond);
            EXPECT_NE(step.response.find("HTTP/1.1 413 Payload Too Large\r\n"), std::string::npos);
            EXPECT_NE(step.response.find(
                          R"({"ok":false,"error":{"code":"bodyTooLarge","message":"A request body may be at most 1048576 bytes."}})"),
                      std::string::npos);
        }
    }
}

// A body announced larger than the limit is refused with the head alone:
// the peer need not send it, nor the handler wait for it.
TEST(AgentHTTPHandler, AnAnnouncedOversizedBodyIsRefusedAtItsHead) {
    AgentHTTPHandler handler;
    const AgentHTTPHandler::Step step =
        handler.receive("POST /v1/settings HTTP/1.1\r\nHost: localhost\r\nContent-Length: 52428800\r\n\r\n{");
    ASSERT_EQ(step.kind, Kind::respond);
    EXPECT_NE(step.response.find("HTTP/1.1 413 Payload Too Large\r\n"), std::string::npos);
    EXPECT_EQ(handler.receive("more").kind, Kind::close);

    // A chunked body is refused once its chunks pass the limit, before its
    // last chunk.
    AgentHTTPHandler chunked;
    AgentHTTPHandler::Step chunkedStep = chunked.receive(
        "POST /v1/settings HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n");
    // 0x100000 is 1048576, exactly the body limit: the first chunk still fits and the second
    // passes it. The loop's bound of three only keeps a handler that never refuses from running
    // on.
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'a') + "\r\n";
    for (int i = 0; i < 3 && chunkedStep.kind == Kind::needMore; ++i) chunkedStep = chunked.receive(chunk);
    ASSERT_EQ(chunkedStep.kind, Kind::respond);
    EXPECT_NE(chunkedStep.response.find("HTTP/1.1 413 Payload Too Large\r\n"), std::string::npos);
}

TEST(AgentHTTPHandler, HeadKeepsHeadersAndDropsTheBody) {
    AgentReply reply = AgentReply::failure(AgentTransportErrorCode::methodNotAllowed, std::string("no"));
    std::string get = AgentHTTPHandler::responseBytes(reply, false);
    std::string head = AgentHTTPHandler::responseBytes(reply, true);
    EXPECT_EQ(get, head + reply.body);
    EXPECT_NE(head.find("Content-Length: " + std::to_string(reply.body.size()) + "\r\n"), std::string::npos);
    // rfind from position 0 matches at the start or not at all, so this checks how the head
    // begins.
    EXPECT_EQ(head.rfind("HTTP/1.1 405 Method Not Allowed\r\nContent-Type: application/json; charset=utf-8\r\n", 0), 0u);
    EXPECT_NE(head.find("Connection: close\r\n\r\n"), std::string::npos);

    AgentHTTPHandler handler;
    // The router refuses this request, so the handler writes the response itself and must end it
    // at the blank line. The accepted HEAD below has no response yet and carries omitBody instead.
    auto step = handler.receive(request("HEAD", "/v1/log", ""));
    ASSERT_EQ(step.kind, Kind::respond);
    EXPECT_EQ(step.response.substr(step.response.size() - 4), "\r\n\r\n");
    AgentHTTPHandler other;
    EXPECT_TRUE(other.receive(request("HEAD", "/v1/status", "")).omitBody);
}

TEST(AgentHTTPHandler, GarbageAndOversizedHeadsGetAnEmpty400) {
    // The three inputs fail in different ways, as no request line, an unknown HTTP version and a
    // head over the cap, yet must give the same bytes.
    const std::string oversized = "GET /v1/status HTTP/1.1\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n";
    for (const std::string& bytes : {std::string("garbage\r\n\r\n"), std::string("GET /v1/status HTTP/9\r\n\r\n"), oversized}) {
        AgentHTTPHandler handler;
        auto step = handler.receive(bytes);
        ASSERT_EQ(step.kind, Kind::respond);
        EXPECT_EQ(step.response, AgentHTTPHandler::badRequestBytes());
    }
    // A head of just under the cap is served.
    AgentHTTPHandler handler;
    std::string head = "GET /v1/status HTTP/1.1\r\nX-Pad: ";
    // The 4 leaves room for the closing "\r\n\r\n", which brings the head to exactly
    // maximumHeadBytes, the longest that is accepted.
    head += std::string(AgentHTTPHandler::maximumHeadBytes - head.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(head.size(), AgentHTTPHandler::maximumHeadBytes);
    EXPECT_EQ(handler.receive(head).kind, Kind::execute);
}

TEST(AgentHTTPHandler, PeerClosingEarlyRoutesNothing) {
    AgentHTTPHandler handler;
    // Only 4 of the 10 announced bytes arrive, so the handler waits; when the peer then closes, it
    // gets no response, not even a 400.
    EXPECT_EQ(handler.receive("POST /v1/process HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"pa").kind, Kind::needMore);
    EXPECT_EQ(handler.endOfInput().kind, Kind::close);
}

} // namespace
} // namespace pelorin
