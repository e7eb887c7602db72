#pragma once
// Keeps what the log shows readable and bounded, whatever a tool printed: a
// source line of a minified file is cut around the place at fault (as
// compilers show it, with "…" where it was cut), and a whole text keeps
// its beginning and end within a fixed length, with a line saying how much
// was left out between. Plain functions on UTF-8 text; cuts fall between
// characters, never inside one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class LogText {
  public:
    LogText() = delete;

    // A source line that a marker line underlines is cut to about this many
    // characters around the marks.
    static constexpr std::size_t kMaximumLineLength = 240;
    // Any other line is cut only when longer than this many bytes (a whole
    // minified file, say): sentences and lists of any usual length stay
    // whole.
    static constexpr std::size_t kHugeLineLength = std::size_t{16} * 1024;
    // A text longer than this many bytes is cut (a log entry's message, a
    // finding's reason).
    static constexpr std::size_t kMaximumLength = std::size_t{64} * 1024;
    static constexpr std::string_view kEllipsis = "…";

    // The line cut to about `width` characters around the character at
    // `column` (counted from 0), with "…" where something was left out. A
    // line no longer than `width` comes back as it is.
    static std::string lineAroundColumn(std::string_view line, std::size_t column,
                                        std::size_t width = kMaximumLineLength);

    // The text with its long lines cut. A line longer than
    // kMaximumLineLength followed by a marker line (spaces and "^", "~", "-"
    // under the place at fault, as compilers underline a source line) is cut
    // around the marks, and the marker line with it at the same characters,
    // so that they still line up; a gutter at their front ("12 │ ",
    // "   3| ") is kept. Any other line longer than kHugeLineLength keeps its
    // beginning and its end (a lone marker line: its marks).
    static std::string withLongLinesCut(std::string_view text);

    // The text with its long lines cut and then, when still longer than
    // `limit` bytes, its beginning and its end with one line between them,
    // the line a tool's kept output has (KeptOutput::leftOutLine), saying
    // how many bytes were left out there: those cut here and those that
    // such lines in the part cut said were left out already. The cuts fall
    // at a line's end when one is near, else between two characters.
    static std::string bounded(std::string_view text, std::size_t limit = kMaximumLength);
};

}  // namespace pelorin
