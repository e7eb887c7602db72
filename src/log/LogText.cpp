#include "log/LogText.h"

#include <algorithm>
#include <vector>

namespace pelorin {

namespace {

bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsCharacter));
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

// The text's lines, without their line breaks.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A line that underlines the one above it: only spaces, gutter bars and
// marks, with at least one "^" or "~".
bool isMarkerLine(std::string_view line) {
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
    const std::vector<std::string_view> lines = split(text);
    std::string out;
    out.reserve(std::min(text.size(), kMaximumLength));
    bool first = true;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (!first) out += '\n';
        first = false;
        const std::string_view line = lines[index];
        if (line.size() <= kMaximumLineLength || characterCount(line) <= kMaximumLineLength) {
            out += line;
            continue;
        }
        const std::size_t length = characterCount(line);
        const bool underlined = index + 1 < lines.size() && isMarkerLine(lines[index + 1]);
        if (!underlined) {
            out += lineAroundColumn(line, isMarkerLine(line) ? markColumn(line) : 0);
            continue;
        }
        const std::string_view marker = lines[index + 1];
        const std::size_t gutter = gutterLength(line);
        const std::size_t room =
            std::max(kMaximumLineLength, gutter + kLeastWindow + 2) - gutter - 2;
        const std::size_t column = std::max(markColumn(marker), gutter);
        const auto [start, end] = window(length, std::min(column, length), gutter, room);
        const std::size_t markerLength = characterCount(marker);

        out += characters(line, 0, gutter);
        if (start > gutter) out += kEllipsis;
        out += characters(line, start, end);
        if (end < length) out += kEllipsis;
        out += '\n';
        // The marker line keeps its own character where the source line
        // shows "…", so that the marks stay under what they mark.
        out += characters(marker, 0, std::min(gutter, markerLength));
        if (start > gutter && start - 1 < markerLength) out += characters(marker, start - 1, start);
        // A mark just past the line's end (a missing character at its end)
        // stays when the line's end is shown.
        if (start < markerLength) out += characters(marker, start, end < length ? std::min(end, markerLength) : markerLength);
        ++index;
    }
    return out;
}

std::string LogText::bounded(std::string_view text, std::size_t limit) {
    std::string cut = withLongLinesCut(text);
    if (cut.size() <= limit) return cut;
    const std::string note =
        "\n\n" + std::string(kEllipsis) + " (The rest was cut: the whole text is " +
        std::to_string(characterCount(text)) + " characters long.)";
    std::size_t end = limit > note.size() ? limit - note.size() : 0;
    // At a line's end when one is near, else between two characters.
    const std::size_t lineEnd = end == 0 ? std::string::npos : cut.rfind('\n', end);
    if (lineEnd != std::string::npos && end - lineEnd <= 4096) {
        end = lineEnd;
    } else {
        while (end > 0 && !startsCharacter(cut[end])) --end;
    }
    cut.resize(end);
    while (!cut.empty() && (cut.back() == '\n' || cut.back() == ' ' || cut.back() == '\t')) cut.pop_back();
    return cut + note;
}

}  // namespace pelorin
