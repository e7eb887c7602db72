/*
 * Finds HTML comments in a page's bytes, tells which of them are statements, splits a statement
 * into keyword and predicate, and adjusts the white space of the text built around it. The
 * scanning functions work on offsets: the position found by indexOfCommentStart is what
 * isKitStatement takes, a start and an end form the range for parseStatement, and that hands the
 * position after the keyword to parsePredicate. The output helpers measure or edit a string that
 * the caller owns.
 */
#include "pipeline/KitScanner.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>

#include "platform/TextFolding.h"
#include "platform/Utf8.h"

namespace pelorin {

namespace {

// All three bytes must lie before `end`; a "-->" cut off by the range is ordinary text.
bool beginsCommentEnd(std::string_view bytes, std::size_t i, std::size_t end) {
    return i + 2 < end && bytes[i] == KitScanner::hyphen && bytes[i + 1] == KitScanner::hyphen &&
           bytes[i + 2] == KitScanner::greaterThan;
}

}  // namespace

std::optional<std::size_t> KitScanner::indexOfCommentStart(std::string_view bytes, std::ptrdiff_t from) {
    const std::size_t start = from < 0 ? 0 : static_cast<std::size_t>(from);
    // The size is tested first because the subtraction is unsigned and would wrap for fewer than
    // four bytes, letting any start through.
    if (bytes.size() < 4 || start > bytes.size() - 4) return std::nullopt;
    const std::size_t found = bytes.find("<!--", start);
    if (found == std::string_view::npos) return std::nullopt;
    return found;
}

std::optional<std::size_t> KitScanner::indexOfCommentEnd(std::string_view bytes, std::ptrdiff_t from) {
    const std::size_t start = from < 0 ? 0 : static_cast<std::size_t>(from);
    if (bytes.size() < 3 || start > bytes.size() - 3) return std::nullopt;
    const std::size_t found = bytes.find("-->", start);
    if (found == std::string_view::npos) return std::nullopt;
    return found;
}

bool KitScanner::isKitStatement(std::string_view bytes, std::size_t commentStart) {
    // Expects `commentStart` to be the offset of a "<!--"; its four bytes are stepped over without
    // being compared.
    std::size_t p = commentStart + 4;
    while (p < bytes.size() && isWhitespace(bytes[p])) ++p;
    return p + 1 < bytes.size() && (bytes[p] == atSign || bytes[p] == dollar) && isLetter(bytes[p + 1]);
}

KitScanner::Statement KitScanner::parseStatement(std::string_view bytes, Range range) {
    Statement statement;
    const std::size_t end = std::min(range.end, bytes.size());
    if (range.begin + 4 > end || bytes.substr(range.begin, 4) != "<!--") return statement;
    // Whatever stands before the first sigil is passed over, so this accepts more than
    // isKitStatement does: "<!-- x $a -->" yields "$a" here.
    std::size_t i = range.begin + 4;
    while (i < end && bytes[i] != atSign && bytes[i] != dollar) ++i;

    std::string keyword;
    keyword.reserve(32);
    std::optional<std::size_t> terminator;
    for (; i < end; ++i) {
        const char c = bytes[i];
        if (c == atSign || c == dollar) {
            keyword += c;
            continue;
        }
        // The terminator stays in the text for parsePredicate, which skips it as a separator or
        // recognises the end of the comment in it. A hyphen ends the keyword just when it opens
        // "-->", so "$a-b" stays whole.
        if (!keyword.empty() && (c == space || c == tab || c == colon || c == equals ||
                                 (c == hyphen && beginsCommentEnd(bytes, i, end)))) {
            terminator = i;
            break;
        }
        keyword += c;
    }
    if (keyword.empty()) return statement;
    statement.keyword = lowercased(decodedLossily(keyword));
    if (terminator) statement.predicate = parsePredicate(bytes, *terminator, end);
    return statement;
}

std::optional<std::string> KitScanner::parsePredicate(std::string_view bytes, std::size_t from, std::size_t upTo) {
    const std::size_t end = std::min(upTo, bytes.size());
    std::size_t i = from;
    // Leading separators.
    for (; i < end; ++i) {
        const char c = bytes[i];
        // Bytes above '=' are neither separators nor hyphens. The casts keep UTF-8 bytes from 0x80
        // up on that side where char is signed.
        if (static_cast<unsigned char>(c) > static_cast<unsigned char>(equals)) break;
        if (isWhitespace(c) || c == colon || c == equals) continue;
        if (c == hyphen && beginsCommentEnd(bytes, i, end)) return std::nullopt;
        break;
    }
    const std::size_t first = i;
    for (; i < end; ++i)
        if (bytes[i] == hyphen && beginsCommentEnd(bytes, i, end)) break;
    std::size_t last = i;
    while (last > first && isWhitespace(bytes[last - 1])) --last;
    if (last == first) return std::nullopt;
    return decodedLossily(bytes.substr(first, last - first));
}

std::size_t KitScanner::newlineCount(std::string_view bytes, Range range) {
    const std::size_t end = std::min(range.end, bytes.size());
    std::size_t count = 0;
    for (std::size_t i = range.begin; i < end; ++i) {
        const char c = bytes[i];
        // A lone carriage return ends a line too; one before a newline does not.
        if (c == newline || (c == carriageReturn && !(i + 1 < end && bytes[i + 1] == newline))) ++count;
    }
    return count;
}

// Cuts at the last line break when just tabs and spaces follow it, then puts `suffix` in its
// place. For "a\r\n\t" the blank run starts at 3, the LF is at 2 and the CR before it moves the
// cut to 1, leaving "a" plus the suffix.
void KitScanner::removeBlankLine(std::string& output, std::string_view suffix) {
    if (output.empty()) return;
    std::size_t i = output.size();
    while (i > 0 && isBlank(output[i - 1])) --i;
    if (i == 0) {
        output.append(suffix);
        return;
    }
    std::size_t p = i - 1;
    const char c = output[p];
    if (c != newline && c != carriageReturn) {
        output.append(suffix);
        return;
    }
    if (p == 0) {
        output.clear();
        return;
    }
    if (c == newline && output[p - 1] == carriageReturn) --p;
    output.erase(p);
    if (!output.empty()) output.append(suffix);
}

// The result is a view into `output` and is valid until that string next changes; copy it before
// passing it to appendReindented with the same output.
std::string_view KitScanner::trailingIndent(const std::string& output, std::size_t statementBoundary) {
    const std::size_t n = output.size();
    std::size_t i = n;
    while (i > 0 && isBlank(output[i - 1])) --i;
    if (i == n) return {};
    const std::string_view run(output.data() + i, n - i);
    if (i == 0 || i <= statementBoundary || output[i - 1] == newline || output[i - 1] == carriageReturn) return run;
    // The run follows other text on its line, so its first blank is taken as the gap after that
    // text: "<p>   " gives two blanks, not three.
    return run.substr(1);
}

void KitScanner::appendReindented(std::string_view bytes, std::string_view indent, std::string& output) {
    if (indent.empty()) {
        output.append(bytes);
        return;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        const void* hit = std::memchr(bytes.data() + start, newline, bytes.size() - start);
        if (!hit) {
            output.append(bytes.substr(start));
            return;
        }
        const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
        output.append(bytes.substr(start, lf + 1 - start));
        output.append(indent);
        start = lf + 1;
    }
}

std::string KitScanner::lowercased(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string result(text);
        for (char& c : result)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return result;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale makes the result independent of the user's language settings; under a
    // Turkish locale "I" would become a dotless i.
    unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

}  // namespace pelorin
