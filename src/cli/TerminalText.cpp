/*
 * Rewrites text in one pass from left to right so that a terminal displays it instead of obeying
 * it. ASCII bytes are decided one at a time. At any other byte the code first measures a whole
 * valid UTF-8 sequence, then either copies it, writes it out as an escape, or, when none is valid,
 * writes out that single byte and tries again at the next. No state is kept between calls.
 */
#include "cli/TerminalText.h"

#include <cstddef>

namespace pelorin {

namespace {

// Writes exactly two hex digits from the low eight bits, so a wider value has to be split by the
// caller.
void appendHex(std::string& out, const char* prefix, unsigned value) {
    static constexpr char digits[] = "0123456789abcdef";
    out += prefix;
    out += digits[(value >> 4) & 0xf];
    out += digits[value & 0xf];
}

// The length of the valid UTF-8 sequence at `at`, or 0.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    // The narrowed ranges below reject overlong forms (e0 80, f0 80), surrogates (ed a0) and
    // points past U+10FFFF (f4 90).
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // Checked before any later byte is read: "e2 82" at the end of the text yields 0.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    return length;
}

// The code point of a valid sequence of two or three bytes.
unsigned codePoint(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(text[at + i]));
    };
    if (length == 2) return (byte(0) & 0x1f) << 6 | (byte(1) & 0x3f);
    return (byte(0) & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
}

// The marks and controls that turn the direction of the text around them:
// a name holding one can show on a terminal as another name.
bool isDirectionControl(unsigned point) {
    return point == 0x061c || point == 0x200e || point == 0x200f || (point >= 0x202a && point <= 0x202e) ||
           (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string TerminalText::escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
                appendHex(out, "\\x", c);
            else
                out += static_cast<char>(c);
            ++at;
            continue;
        }
        const std::size_t length = sequenceLength(text, at);
        if (length == 0) {
            // Just one byte is consumed, so a valid character right after a stray byte is still
            // recognised.
            appendHex(out, "\\x", c);
            ++at;
        } else if (length == 2 && c == 0xc2 && static_cast<unsigned char>(text[at + 1]) <= 0x9f) {
            appendHex(out, "\\u00", static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else if (length <= 3 && isDirectionControl(codePoint(text, at, length))) {
            const unsigned point = codePoint(text, at, length);
            // Two calls make four digits: U+202E is split into 20 and 2e.
            appendHex(out, "\\u", point >> 8);
            appendHex(out, "", point & 0xff);
            at += length;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace pelorin
