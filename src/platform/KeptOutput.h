#pragma once
// Keeping a stream of bytes within a bound: all of it, or, past the bound,
// its first bytes and its last, with a line between them that says how many
// were left out there.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

// How much of one stream is kept. Both zero: all of it. Otherwise a stream
// of more than head + tail bytes keeps its first `head` bytes and its last
// `tail`, cut where a UTF-8 character begins, with a line between them that
// says how many bytes were left out there.
struct OutputBound {
    std::size_t head = 0;
    std::size_t tail = 0;
    bool keepsEverything() const { return head == 0 && tail == 0; }
};

// Appends to `kept` within `bound`: the head at once, the latest bytes
// beyond it aside, and at finish() the tail after the head.
class KeptOutput {
public:
    KeptOutput(std::string& kept, OutputBound bound) : kept_(kept), bound_(bound) {}

    void append(const char* data, std::size_t size);
    void append(const std::string& bytes) { append(bytes.data(), bytes.size()); }

    // Puts the tail in place (once); the bytes left out.
    std::uint64_t finish();

    // The line put where bytes were left out, with a blank line on each
    // side.
    static std::string leftOutLine(std::uint64_t bytes);
    // The bytes a line of that form says were left out; nothing for any
    // other line. Whoever cuts the text again counts them into its own line,
    // so that one line tells all that is missing there.
    static std::optional<std::uint64_t> leftOutBytesIn(std::string_view line);

private:
    std::string& kept_;
    const OutputBound bound_;
    std::string tail_;
    std::uint64_t total_ = 0;
};

}  // namespace pelorin
