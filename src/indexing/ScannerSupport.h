#pragma once
// What the import scanners share: the statement buffer, byte classes, the
// quoted-path cut and the file kinds they record. Internal to the scanners.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/LPConstants.h"

namespace pelorin::scanning {

// Short names for the file kinds the scanners record.
inline constexpr LPFileType kLess = LPFileTypeLess;
inline constexpr LPFileType kSass = LPFileTypeSass;
inline constexpr LPFileType kScss = LPFileTypeSCSS;
inline constexpr LPFileType kStylus = LPFileTypeStylus;
inline constexpr LPFileType kCss = LPFileTypeCSS;
inline constexpr LPFileType kCoffeeScript = LPFileTypeCoffeeScript;
inline constexpr LPFileType kJavaScript = LPFileTypeJavaScript;
inline constexpr LPFileType kPug = LPFileTypePug;
inline constexpr LPFileType kSlim = LPFileTypeSlim;
inline constexpr LPFileType kKit = LPFileTypeKit;
inline constexpr LPFileType kLiterateCoffeeScript = LPFileTypeLiterateCoffeeScript;
// The kind given to a target whose kind the scanner does not decide.
inline constexpr LPFileType kUndecided = LPFileTypeNotYetKnown;

// The allocation messages most scanners share.
inline constexpr std::string_view kFirstAllocation =
    "Failed to allocate memory for parsing @import statements. Links between some files were not "
    "established.";
inline constexpr std::string_view kGrow =
    "Failed to reallocate additional memory while linking import statements.";

using Byte = unsigned char;

inline bool isControl(Byte c) { return c < 0x20; }
inline bool isBlank(Byte c) { return c <= 0x20; }
inline bool isQuote(Byte c) { return c == '\'' || c == '"'; }

// The text being scanned, NUL-terminated: every read stops at the first NUL,
// so reading one byte past any non-NUL byte is always safe.
struct Text {
    explicit Text(const std::string& bytes) : p(reinterpret_cast<const Byte*>(bytes.c_str())) {}
    const Byte* p;
    Byte operator[](std::size_t i) const { return p[i]; }
    // The bytes at i equal `word` (never reads past a NUL of the text).
    bool matches(std::size_t i, std::string_view word) const {
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (p[i + k] != static_cast<Byte>(word[k])) return false;
        }
        return true;
    }
};

// A statement's text, grown by doubling from its first capacity. Allocation
// failures are reported with the scanner's own messages.
class StatementBuffer {
public:
    StatementBuffer(std::size_t firstCapacity, std::string_view firstAllocationMessage,
                    std::string_view growMessage);
    bool ok() const { return ok_; }
    void clear() { text_.clear(); }
    // false once the buffer could not grow (the message was logged).
    bool push(Byte c);
    const std::string& text() const { return text_; }

private:
    std::string text_;
    std::size_t capacity_;
    std::string_view growMessage_;
    bool ok_ = true;
};

// The bytes of the file to scan, or nothing once the reason it cannot be
// read (not a regular file, too large, unreadable) was logged.
std::optional<std::string> readForScanning(const std::string& path);

// Valid UTF-8 text of the bytes, or nothing.
std::optional<std::string> decodeUtf8(std::string_view bytes);

// The quoted-path rule: at position k holding the opening character, a path
// runs from k+1 to the first `close` byte or control byte. Returns the path
// (when one is taken) and sets `next` to where cutting goes on; `atEnd` is set
// when the statement ends (the terminator was the end of the text).
struct QuotedCut {
    std::optional<std::string> path;  // raw bytes; decode before use
    std::size_t next = 0;
    bool atEnd = false;
};
QuotedCut cutQuoted(const Byte* s, std::size_t k, Byte close);

// Appends the bytes as a path when they are valid UTF-8 (nothing when absent).
void addPath(std::vector<std::string>& paths, const std::optional<std::string>& raw);

// Cuts the quoted path opening at k into `paths` and moves k to where cutting
// goes on. Returns false when the statement ended inside the path.
bool takeQuoted(const Byte* s, std::size_t& k, Byte close, std::vector<std::string>& paths);

// At the "(" at k: a quote right after it is left for the quote rule (k moves
// to the quote); otherwise the path up to ")" is taken as by takeQuoted.
bool takeParenthesized(const Byte* s, std::size_t& k, std::vector<std::string>& paths);

// The lookup joined to the folder of `filePath` when that file exists, else
// joined to the first framework folder where it exists.
std::optional<std::string> firstExistingIn(const std::string& lookup, const std::string& filePath,
                                           const std::vector<std::string>& frameworks);

// Position just past the block comment whose "/*" is at i, or npos when the
// text ends first. The opener's "*" counts, so "/*/" is a whole comment.
std::size_t endOfBlockComment(const Text& t, std::size_t i);

// Position of the next LF or CR at or after i (or of the end of the text).
std::size_t skipToLineBreak(const Text& t, std::size_t i);

// Past the line break at i (CR LF counts as one); i itself when there is none.
std::size_t pastLineBreak(const Text& t, std::size_t i);

// Copies the bytes from i up to and including the line break that ends the
// line (LF, or a CR not followed by LF; both bytes of CR LF), or up to the end
// of the text. Returns the position after the last byte copied; `ok` turns
// false when the buffer could not grow.
std::size_t collectLine(const Text& t, std::size_t i, StatementBuffer& out, bool& ok);

// Walks the lines of an indentation-based file, passing over blank lines and
// the lines nested in an open comment block. `pos` is where the caller reads.
class IndentedLines {
public:
    explicit IndentedLines(const Text& t) : t_(t) {}
    // Moves `pos` to the first non-blank byte of the next line to look at and
    // returns that line's indentation (spaces and tabs), or nothing at the end.
    std::optional<std::size_t> next();
    // Lines indented at least `indent` belong to a comment block from now on.
    void openBlock(std::size_t indent) {
        blockOpen_ = true;
        blockIndent_ = indent;
    }
    // Moves `pos` past the rest of its line.
    void skipLine() { pos = pastLineBreak(t_, skipToLineBreak(t_, pos)); }

    std::size_t pos = 0;

private:
    const Text& t_;
    bool blockOpen_ = false;
    std::size_t blockIndent_ = 0;
};

}  // namespace pelorin::scanning
