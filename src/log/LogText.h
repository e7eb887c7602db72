#pragma once
// Keeps what the log shows readable and bounded, whatever a tool printed: a
// source line of a minified file is cut around the place at fault (as
// compilers show it, with "…" where it was cut), and a whole text is cut
// to a fixed length with a note saying so. Plain functions on UTF-8 text;
// cuts fall between characters, never inside one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class LogText {
  public:
    LogText() = delete;

    // Lines longer than this many characters are cut.
    static constexpr std::size_t kMaximumLineLength = 240;
    // A text longer than this many bytes is cut (a log entry's message, a
    // finding's reason).
    static constexpr std::size_t kMaximumLength = 64 * 1024;
    static constexpr std::string_view kEllipsis = "…";

    // The line cut to about `width` characters around the character at
    // `column` (counted from 0), with "…" where something was left out. A
    // line no longer than `width` comes back as it is.
    static std::string lineAroundColumn(std::string_view line, std::size_t column,
                                        std::size_t width = kMaximumLineLength);

    // Every line longer than kMaximumLineLength cut. A line followed by a
    // marker line (spaces and "^", "~", "-" under the place at fault, as
    // compilers underline a source line) is cut around the marker, and the
    // marker line with it at the same characters, so they still line up; a
    // gutter at their front ("12 │ ", "   3| ") is kept. Any other long line
    // keeps its beginning.
    static std::string withLongLinesCut(std::string_view text);

    // The text with its long lines cut and then, when still longer than
    // `limit` bytes, cut at a line's end (or a character's) before the limit
    // and ended with a note of how long it was.
    static std::string bounded(std::string_view text, std::size_t limit = kMaximumLength);
};

}  // namespace pelorin
