/*
 * Holds the byte-level steps from which the import scanners are built. A scanner reads a file,
 * walks its NUL-terminated bytes by index, collects a statement with collectLine into a
 * StatementBuffer, and cuts paths from it with takeQuoted or takeParenthesized. Positions are
 * passed in and handed back, so the only states kept between calls are the buffer's and the open
 * comment block of IndentedLines. Paths reach the result list through addPath, which drops text
 * that is not valid UTF-8.
 */
#include "indexing/ScannerSupport.h"

#include <new>

#include "indexing/ImportPathHelpers.h"
#include "indexing/IndexingLog.h"

namespace pelorin::scanning {

// A failed reservation does not escape as bad_alloc: it is logged and ok_ turns false for good, so
// callers check ok() before scanning.
StatementBuffer::StatementBuffer(std::size_t firstCapacity, std::string_view firstAllocationMessage,
                                 std::string_view growMessage)
    : capacity_(firstCapacity), growMessage_(growMessage) {
    try {
        text_.reserve(capacity_);
    } catch (const std::bad_alloc&) {
        indexingLog(std::string(firstAllocationMessage));
        ok_ = false;
    }
}

bool StatementBuffer::push(Byte c) {
    if (!ok_) return false;
    // Grows one byte early: with a capacity of 200 it doubles once 199 bytes are held. capacity_
    // changes only after the reservation succeeded.
    if (text_.size() >= capacity_ - 1) {
        try {
            text_.reserve(capacity_ * 2);
            capacity_ *= 2;
        } catch (const std::bad_alloc&) {
            indexingLog(std::string(growMessage_));
            ok_ = false;
            return false;
        }
    }
    text_.push_back(static_cast<char>(c));
    return true;
}

std::optional<std::string> readForScanning(const std::string& path) { return createBufferWithContentsOfFile(path); }

// Checks the bytes and returns them unchanged. C3 A9 gives cp 3, then 3 << 6 | 0x29 = 0xE9, which
// is accepted.
std::optional<std::string> decodeUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        Byte c = static_cast<Byte>(bytes[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return std::nullopt;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= n) return std::nullopt;
            Byte cc = static_cast<Byte>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms (C0 80 would give 0), surrogates (ED A0 80 gives 0xD800) and
        // values beyond Unicode's range.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        i += extra + 1;
    }
    return std::string(bytes);
}

QuotedCut cutQuoted(const Byte* s, std::size_t k, Byte close) {
    QuotedCut cut;
    Byte first = s[k + 1];
    // Nothing to take, but next still moves one byte on, so a caller's loop makes progress; a NUL
    // here is left for that loop to find.
    if (first == 0 || first == close || isControl(first)) {
        cut.next = k + 1;
        cut.atEnd = false;
        return cut;
    }
    std::size_t e = k + 1;
    while (s[e] != close && !isControl(s[e])) ++e;
    cut.path = std::string(reinterpret_cast<const char*>(s + k + 1), e - (k + 1));
    if (s[e] == 0) {
        cut.next = e;
        cut.atEnd = true;
    } else {
        cut.next = e + 1;
    }
    return cut;
}

void addPath(std::vector<std::string>& paths, const std::optional<std::string>& raw) {
    if (!raw) return;
    if (auto decoded = decodeUtf8(*raw)) paths.push_back(std::move(*decoded));
}

bool takeQuoted(const Byte* s, std::size_t& k, Byte close, std::vector<std::string>& paths) {
    QuotedCut cut = cutQuoted(s, k, close);
    // Added before the end test, so a path cut short by the end of the text is still recorded.
    addPath(paths, cut.path);
    if (cut.atEnd) return false;
    k = cut.next;
    return true;
}

bool takeParenthesized(const Byte* s, std::size_t& k, std::vector<std::string>& paths) {
    if (isQuote(s[k + 1])) {
        ++k;
        return true;
    }
    return takeQuoted(s, k, ')', paths);
}

std::optional<std::string> firstExistingIn(const std::string& lookup, const std::string& filePath,
                                           const std::vector<std::string>& frameworks) {
    // The file's own folder wins over the frameworks, which are tried in the order given.
    std::string candidate = resolveRelativePaths(lookup, filePath, false);
    if (existsAsFile(candidate)) return candidate;
    for (const std::string& framework : frameworks) {
        candidate = resolveRelativePaths(lookup, framework, true);
        if (existsAsFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::size_t endOfBlockComment(const Text& t, std::size_t i) {
    if (t[i + 1] == 0) return std::string::npos;
    std::size_t j = i + 2;
    while (t[j] != 0 && !(t[j] == '/' && t[j - 1] == '*')) ++j;
    if (t[j] == 0) return std::string::npos;
    return j + 1;
}

std::size_t skipToLineBreak(const Text& t, std::size_t i) {
    while (t[i] != 0 && t[i] != '\n' && t[i] != '\r') ++i;
    return i;
}

std::size_t pastLineBreak(const Text& t, std::size_t i) {
    if (t[i] == '\r' && t[i + 1] == '\n') return i + 2;
    if (t[i] == '\r' || t[i] == '\n') return i + 1;
    return i;
}

std::size_t collectLine(const Text& t, std::size_t i, StatementBuffer& out, bool& ok) {
    while (t[i] != 0) {
        Byte c = t[i];
        if (!out.push(c)) {
            ok = false;
            return i;
        }
        ++i;
        // At CR LF the loop goes on after the CR, so that the LF is copied too.
        if (c == '\n' || (c == '\r' && t[i] != '\n')) break;
    }
    return i;
}

std::optional<std::size_t> IndentedLines::next() {
    while (t_[pos] != 0) {
        std::size_t count = 0;
        while (t_[pos] == ' ' || t_[pos] == '\t') {
            ++count;
            ++pos;
        }
        Byte c = t_[pos];
        if (c == 0) break;
        // With a block opened at 4, a line indented by 6 is skipped, while one indented by 2
        // closes the block and is returned. A tab counts as one, like a space.
        if (blockOpen_ && count >= blockIndent_) {
            skipLine();
            continue;
        }
        blockOpen_ = false;
        if (c == '\n' || c == '\r') {
            pos = pastLineBreak(t_, pos);
            continue;
        }
        return count;
    }
    return std::nullopt;
}

}  // namespace pelorin::scanning
