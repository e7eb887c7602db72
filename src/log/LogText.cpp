#include "log/LogText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/KeptOutput.h"

namespace pelorin {

namespace {

bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char byte) { return startsCharacter(byte); }));
}

// The byte offset of the character at `index` (the text's size past its end).
std::size_t byteOffset(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!startsCharacter(text[at])) continue;
        if (seen == index) return at;
        ++seen;
    }
    return text.size();
}

// Characters [from, to) of the text.
std::string_view characters(std::string_view text, std::size_t from, std::size_t to) {
    const std::size_t begin = byteOffset(text, from);
    const std::size_t end = to <= from ? begin : begin + byteOffset(text.substr(begin), to - from);
    return text.substr(begin, end - begin);
}

// A line that underlines the one above it: only spaces, gutter bars and
// marks, with at least one "^" or "~" (not a line of tildes alone, which
// fences a block of text).
bool isMarkerLine(std::string_view line) {
    if (line.starts_with('~')) return false;
    bool marked = false;
    for (std::size_t at = 0; at < line.size();) {
        if (line.substr(at).starts_with("│")) {
            at += std::string_view("│").size();
            continue;
        }
        const char c = line[at++];
        if (c == '^' || c == '~') marked = true;
        else if (c != ' ' && c != '\t' && c != '-' && c != '|') return false;
    }
    return marked;
}

// The character index of the first mark of a marker line.
std::size_t markColumn(std::string_view line) {
    const std::size_t caret = line.find_first_of("^~");
    return characterCount(line.substr(0, caret));
}

// The characters of a source line's gutter: spaces, a line number, spaces,
// a bar and one space ("12 │ ", "   3| "); 0 when it has none.
std::size_t gutterLength(std::string_view line) {
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos) return 0;
    const std::size_t digits = line.find_first_not_of("0123456789", at);
    if (digits == at || digits == std::string_view::npos) return 0;
    at = line.find_first_not_of(' ', digits);
    if (at == std::string_view::npos) return 0;
    std::size_t barLength = 0;
    if (line.substr(at).starts_with("│")) barLength = std::string_view("│").size();
    else if (line[at] == '|') barLength = 1;
    if (barLength == 0) return 0;
    at += barLength;
    if (at < line.size() && line[at] == ' ') ++at;
    const std::size_t length = characterCount(line.substr(0, at));
    return length <= 16 ? length : 0;
}

// The window [start, end) of `width` characters around `column` in a line
// of `length` characters, not before `floor`.
std::pair<std::size_t, std::size_t> window(std::size_t length, std::size_t column, std::size_t floor,
                                           std::size_t width) {
    std::size_t start = column > floor + width / 2 ? column - width / 2 : floor;
    const std::size_t end = std::min(length, start + width);
    if (end - start < width) start = std::max(floor, end > width ? end - width : 0);
    return {start, end};
}

constexpr std::size_t kLeastWindow = 16;

}  // namespace

std::string LogText::lineAroundColumn(std::string_view line, std::size_t column, std::size_t width) {
    const std::size_t length = characterCount(line);
    if (length <= width) return std::string(line);
    const std::size_t room = std::max(width, kLeastWindow + 2) - 2;
    const auto [start, end] = window(length, std::min(column, length), 0, room);
    std::string cut;
    if (start > 0) cut += kEllipsis;
    cut += characters(line, start, end);
    if (end < length) cut += kEllipsis;
    return cut;
}

std::string LogText::withLongLinesCut(std::string_view text) {
    // Most texts have no long line: only look closer when one might be.
    if (text.size() <= kMaximumLineLength) return std::string(text);
    std::string out;
    out.reserve(std::min(text.size(), kMaximumLength));
    const auto lineAt = [&](std::size_t start) {
        const std::size_t end = text.find('\n', start);
        return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    };
    for (std::size_t start = 0; start <= text.size();) {
        if (start > 0) out += '\n';
        const std::string_view line = lineAt(start);
        const std::size_t next = start + line.size() + 1;  // past the text's end after its last line
        if (line.size() <= kMaximumLineLength) {
            out += line;
            start = next;
            continue;
        }
        const std::optional<std::string_view> marker =
            next <= text.size() ? std::optional(lineAt(next)) : std::nullopt;
        const std::size_t length = characterCount(line);
        if (!marker || length <= kMaximumLineLength || !isMarkerLine(*marker)) {
            if (line.size() <= kHugeLineLength) out += line;
            else if (isMarkerLine(line)) out += lineAroundColumn(line, markColumn(line));
            else {
                out += characters(line, 0, kMaximumLineLength / 2 - 1);
                out += kEllipsis;
                out += characters(line, length - kMaximumLineLength / 2, length);
            }
            start = next;
            continue;
        }
        const std::size_t gutter = gutterLength(line);
        const std::size_t room = std::max(kMaximumLineLength, gutter + kLeastWindow + 2) - gutter - 2;
        const std::size_t column = std::max(markColumn(*marker), gutter);
        const auto [from, to] = window(length, std::min(column, length), gutter, room);
        const std::size_t markerLength = characterCount(*marker);

        out += characters(line, 0, gutter);
        if (from > gutter) out += kEllipsis;
        out += characters(line, from, to);
        if (to < length) out += kEllipsis;
        out += '\n';
        // The marker line keeps its own character where the source line
        // shows "…", so that the marks stay under what they mark.
        out += characters(*marker, 0, std::min(gutter, markerLength));
        if (from > gutter && from - 1 < markerLength) out += characters(*marker, from - 1, from);
        // A mark just past the line's end (a missing character at its end)
        // stays when the line's end is shown.
        if (from < markerLength)
            out += characters(*marker, from, to < length ? std::min(to, markerLength) : markerLength);
        start = next + marker->size() + 1;
    }
    return out;
}

namespace {

// Where a cut that should begin at `at` begins: at the end of the line
// before, when one is near, else where a character begins.
std::size_t cutBeginning(std::string_view text, std::size_t at) {
    const std::size_t lineEnd = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    if (lineEnd != std::string_view::npos && at - lineEnd <= 4096) return lineEnd;
    while (at > 0 && !startsCharacter(text[at])) --at;
    return at;
}

// Where a cut that should end at `at` ends: after the end of a line, when
// one is near, else where a character begins.
std::size_t cutEnd(std::string_view text, std::size_t at) {
    const std::size_t lineEnd = text.find('\n', at);
    if (lineEnd != std::string_view::npos && lineEnd - at <= 4096) return lineEnd + 1;
    while (at < text.size() && !startsCharacter(text[at])) ++at;
    return at;
}

// A line that says how many bytes were left out at its place.
struct LeftOutLine {
    std::size_t begin = 0;  // of the line, in the text
    std::size_t end = 0;    // its line break, or the text's end
    std::uint64_t bytes = 0;
};

std::vector<LeftOutLine> leftOutLines(std::string_view text) {
    std::vector<LeftOutLine> found;
    for (std::size_t at = text.find("[... "); at != std::string_view::npos; at = text.find("[... ", at + 1)) {
        if (at > 0 && text[at - 1] != '\n') continue;
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (const std::optional<std::uint64_t> bytes = KeptOutput::leftOutBytesIn(text.substr(at, end - at)))
            found.push_back({at, end, *bytes});
    }
    return found;
}

}  // namespace

std::string LogText::bounded(std::string_view text, std::size_t limit) {
    std::string cut = withLongLinesCut(text);
    if (cut.size() <= limit) return cut;
    const std::size_t lineRoom = KeptOutput::leftOutLine(std::numeric_limits<std::uint64_t>::max()).size();
    const std::size_t room = limit > lineRoom ? limit - lineRoom : 0;
    std::size_t from = cutBeginning(cut, room / 2);
    std::size_t to = std::max(from, cutEnd(cut, cut.size() - (room - room / 2)));
    // A line of what was left out before goes whole or stays whole, and
    // what it counted is counted in the one line that takes its place.
    const std::vector<LeftOutLine> earlier = leftOutLines(cut);
    for (bool widened = true; widened;) {
        widened = false;
        for (const LeftOutLine& line : earlier) {
            if (line.end < from || line.begin > to || (line.begin >= from && line.end <= to)) continue;
            from = std::min(from, line.begin);
            to = std::max(to, line.end);
            widened = true;
        }
    }
    std::uint64_t leftOut = to - from;
    for (const LeftOutLine& line : earlier) {
        if (line.begin < from || line.end > to) continue;
        leftOut = leftOut - (line.end - line.begin) + line.bytes;
    }
    std::string_view head = std::string_view(cut).substr(0, from);
    while (!head.empty() && (head.back() == '\n' || head.back() == ' ' || head.back() == '\t')) head.remove_suffix(1);
    std::string_view tail = std::string_view(cut).substr(to);
    while (tail.starts_with('\n')) tail.remove_prefix(1);
    std::string bounded = std::string(head) + KeptOutput::leftOutLine(leftOut) + std::string(tail);
    while (bounded.ends_with('\n')) bounded.pop_back();
    return bounded;
}

}  // namespace pelorin
