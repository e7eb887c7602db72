/*
 * Turns the text of a Range header into sorted, non-overlapping spans of a content of known
 * length, or into a verdict to ignore it or call it unsatisfiable. evaluate() checks the unit,
 * splits the list at commas and hands each piece to readSpec(), which reads both sides of the dash
 * with readField(). One malformed piece discards the whole header, while a piece beyond the
 * content is merely dropped.
 */
#include "preview/ByteRangeSet.h"

#include "platform/AsciiCase.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace pelorin {

namespace {

std::string_view trimmed(std::string_view text) {
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

struct Field {
    enum class Kind { value, absent, invalid };
    Kind kind = Kind::absent;
    std::uint64_t value = 0;
};

// Keeps an empty side apart from a bad one, because "500-" and "-200" are valid forms while "+1-2"
// is not. Only decimal digits count, so signs and inner spaces are invalid.
Field readField(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return {Field::Kind::absent};
    std::uint64_t value = 0;
    constexpr auto maximum = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        if (c < '0' || c > '9') return {Field::Kind::invalid};
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the value cannot wrap. After 1844674407370955161 a final 5
        // still fits, giving the 64-bit maximum, but a 6 is refused.
        if (value > (maximum - digit) / 10) return {Field::Kind::invalid};
        value = value * 10 + digit;
    }
    return {Field::Kind::value, value};
}

enum class SpecKind { span, invalid, unsatisfiable };

// Writes to span only when it returns SpecKind::span; on the other results the caller must not use
// it.
SpecKind readSpec(std::string_view text, std::uint64_t length, ByteRangeSet::Span& span) {
    text = trimmed(text);
    auto dash = text.find('-');
    if (dash == std::string_view::npos) return SpecKind::invalid;
    Field first = readField(text.substr(0, dash));
    Field last = readField(text.substr(dash + 1));
    if (first.kind == Field::Kind::invalid || last.kind == Field::Kind::invalid) return SpecKind::invalid;
    if (first.kind == Field::Kind::absent && last.kind == Field::Kind::absent) return SpecKind::invalid;
    if (first.kind == Field::Kind::absent) {
        // The last n bytes.
        std::uint64_t n = last.value;
        if (n == 0 || length == 0) return SpecKind::unsatisfiable;
        // With 1000 bytes, "-200" starts at 800, and "-5000" starts at 0 and covers everything
        // instead of underflowing.
        std::uint64_t start = n < length ? length - n : 0;
        span = {start, length - start};
        return SpecKind::span;
    }
    if (last.kind == Field::Kind::absent) {
        if (first.value >= length) return SpecKind::unsatisfiable;
        span = {first.value, length - first.value};
        return SpecKind::span;
    }
    // Comes before the check against the length, so a reversed range is malformed even when it
    // lies beyond the content.
    if (last.value < first.value) return SpecKind::invalid;
    if (first.value >= length) return SpecKind::unsatisfiable;
    // The length is at least 1 here because first.value is below it, so the subtraction cannot
    // wrap. For "0-1999" of 1000 bytes the end becomes 999 and the span 1000 bytes long.
    std::uint64_t end = std::min(last.value, length - 1);
    span = {first.value, end - first.value + 1};
    return SpecKind::span;
}

}  // namespace

ByteRangeSet::Outcome ByteRangeSet::evaluate(std::string_view header, std::uint64_t contentLength) {
    Outcome ignore{Outcome::Kind::ignore, {}};
    auto equals = header.find('=');
    if (equals == std::string_view::npos) return ignore;
    if (!equalsIgnoringASCIICase(trimmed(header.substr(0, equals)), "bytes")) return ignore;

    std::string_view list = trimmed(header.substr(equals + 1));
    std::vector<std::string_view> pieces;
    while (true) {
        auto comma = list.find(',');
        // Without a comma, substr takes all that is left, so there is always at least one piece.
        // An empty list or a trailing comma yields an empty piece, which has no dash and makes the
        // header ignored.
        pieces.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
        // Ends the splitting at the eleventh piece, so a very long list does not fill the vector.
        // The check after the loop catches an eleventh piece that is also the last.
        if (pieces.size() > maximumSpanCount) return ignore;
    }
    if (pieces.size() > maximumSpanCount) return ignore;

    std::vector<Span> spans;
    for (std::string_view piece : pieces) {
        Span span;
        switch (readSpec(piece, contentLength, span)) {
            case SpecKind::invalid:
                return ignore;
            case SpecKind::unsatisfiable:
                // Leaves only the switch: "0-9,2000-3000" of 1000 bytes still serves its first
                // range.
                break;
            case SpecKind::span:
                spans.push_back(span);
                break;
        }
    }
    if (spans.empty()) return {Outcome::Kind::unsatisfiable, {}};
    std::stable_sort(spans.begin(), spans.end());
    // After sorting by start, comparing neighbours is enough to find any overlap. Ranges that
    // merely touch pass: 0-9 and 10-19 compare 9 with 10, whereas 0-10 and 10-19 share byte 10.
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i - 1].endInclusive() >= spans[i].start) return ignore;
    return {Outcome::Kind::satisfiable, std::move(spans)};
}

}  // namespace pelorin
