#pragma once
// The byte-level rules of the Kit page language: where an HTML comment
// starts and ends, whether it is a Kit statement ("<!--" then optional
// white space, then "@" or "$" and an ASCII letter), how its keyword and its
// argument text (the predicate) are read, how line breaks are counted, and
// the white-space helpers the compiler applies around statements (removing
// the line a declaration stood on, measuring a statement's indentation,
// re-indenting inserted text).
//
// Positions are byte offsets into the UTF-8 bytes of the file. Only ASCII
// bytes mean anything here; every other byte is ordinary text. Nothing here
// reads files, keeps state or reports errors.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelorin {

class KitScanner {
  public:
    KitScanner() = delete;

    static constexpr char newline = '\n';
    static constexpr char carriageReturn = '\r';
    static constexpr char space = ' ';
    static constexpr char tab = '\t';
    static constexpr char dollar = '$';
    static constexpr char atSign = '@';
    static constexpr char hyphen = '-';
    static constexpr char equals = '=';
    static constexpr char colon = ':';
    static constexpr char lessThan = '<';
    static constexpr char greaterThan = '>';
    static constexpr char bang = '!';

    static constexpr bool isBlank(char c) { return c == tab || c == space; }
    static constexpr bool isWhitespace(char c) {
        return c == tab || c == newline || c == carriageReturn || c == space;
    }
    static constexpr bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    // A half-open range of byte positions.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    struct Statement {
        // The sigil and the name after it, lower-cased; absent when no sigil
        // was found.
        std::optional<std::string> keyword;
        // The argument text as written (trailing white space removed);
        // absent when there is none.
        std::optional<std::string> predicate;
    };

    // The next "<!--" at or after `from` (a negative start counts as 0).
    static std::optional<std::size_t> indexOfCommentStart(std::string_view bytes, std::ptrdiff_t from);
    // Whether the comment opened at `commentStart` is a Kit statement.
    static bool isKitStatement(std::string_view bytes, std::size_t commentStart);
    // The next "-->" at or after `from` (a negative start counts as 0).
    static std::optional<std::size_t> indexOfCommentEnd(std::string_view bytes, std::ptrdiff_t from);
    // Reads the statement spanning `range` (from its "<!--" to the end of
    // its "-->", or to the end of the file when it is never closed).
    static Statement parseStatement(std::string_view bytes, Range range);
    // The predicate read from `from` up to `upTo` (exclusive).
    static std::optional<std::string> parsePredicate(std::string_view bytes, std::size_t from, std::size_t upTo);
    // Line breaks in the range: LF, CR LF and a lone CR each count once.
    static std::size_t newlineCount(std::string_view bytes, Range range);

    // After a declaration followed by a single LF (`suffix`): removes the
    // declaration's line from `output` when nothing else stood on it, so
    // that the preceding line keeps exactly one line break.
    static void removeBlankLine(std::string& output, std::string_view suffix);
    // The indentation in front of a statement, measured on the output so
    // far; `statementBoundary` is where the text after the previous
    // statement began in the output (0 for the first statement).
    static std::string_view trailingIndent(const std::string& output, std::size_t statementBoundary);
    // Appends `bytes` to `output`, writing `indent` after each LF.
    static void appendReindented(std::string_view bytes, std::string_view indent, std::string& output);

    // Full Unicode lower-casing of UTF-8 text (ASCII without ICU).
    static std::string lowercased(std::string_view text);
};

}  // namespace pelorin
