#pragma once
// The byte ranges of an HTTP "Range" header, read against the length of the
// content they address: serve them, ignore the header, or answer 416.
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelorin {

class ByteRangeSet {
  public:
    struct Span {
        std::uint64_t start = 0;
        std::uint64_t length = 0;  // at least 1
        std::uint64_t endInclusive() const { return start + length - 1; }
        friend bool operator==(const Span&, const Span&) = default;
        friend auto operator<=>(const Span&, const Span&) = default;
    };

    struct Outcome {
        enum class Kind { satisfiable, ignore, unsatisfiable };
        Kind kind = Kind::ignore;
        std::vector<Span> spans;  // only for satisfiable
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // More range specs than this and the header is ignored.
    static constexpr std::size_t maximumSpanCount = 10;

    ByteRangeSet() = default;
    explicit ByteRangeSet(std::vector<Span> spans) : spans_(std::move(spans)) {}

    const std::vector<Span>& spans() const { return spans_; }
    bool isSingleRange() const { return spans_.size() == 1; }

    // Reads `header` (the value of "Range") for content of `contentLength`
    // bytes. Malformed, overlapping or too many ranges: ignore. Every range
    // beyond the content: unsatisfiable. Spans come back sorted.
    static Outcome evaluate(std::string_view header, std::uint64_t contentLength);

    friend bool operator==(const ByteRangeSet&, const ByteRangeSet&) = default;

  private:
    std::vector<Span> spans_;
};

}  // namespace pelorin
