#pragma once
// The messages spoken with Dart Sass started as `--embedded`: each message
// is a varint of its length, then a varint compilation id, then the protobuf
// message (InboundMessage to the compiler, OutboundMessage from it). Only
// the fields Pelorin uses are written and read; any other field read is
// skipped by its wire type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

class SassEmbeddedWire {
  public:
    // A compilation of a file on disk.
    struct CompileRequest {
        std::string path;
        bool compressed = false;
        bool sourceMap = false;
        bool charset = true;
        bool quietDeps = false;
        bool silent = false;  // no warnings and no @debug output
        std::vector<std::string> loadPaths;
    };

    // A message from the compiler.
    struct Outbound {
        enum class Kind { compileResponse, logEvent, protocolError, other };
        Kind kind = Kind::other;
        std::uint32_t compilationId = 0;
        // compileResponse
        bool succeeded = false;
        std::string css;
        std::string sourceMap;
        bool failureHasSpan = false;
        // compileResponse (failure) and logEvent: the text the command line
        // prints; protocolError: its message.
        std::string formatted;
        // logEvent: 0 warning, 1 deprecation warning, 2 debug.
        int logType = 0;
    };

    // The whole framed message for a compile request.
    static std::string encodeCompileRequest(std::uint32_t compilationId, const CompileRequest& request);

    // Takes the first whole message off the front of `buffer`: nothing when
    // more bytes are needed; `malformed` is set when the bytes cannot be a
    // message (the stream is then unusable).
    static std::optional<Outbound> takeMessage(std::string& buffer, bool& malformed);

    // The OutboundMessage protobuf (without length and id); nothing when
    // malformed.
    static std::optional<Outbound> decodeOutbound(std::string_view message);

    static void appendVarint(std::string& out, std::uint64_t value);
};

}  // namespace pelorin
