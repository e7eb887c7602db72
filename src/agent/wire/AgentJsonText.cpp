#include "agent/wire/AgentJsonText.h"

#include <charconv>
#include <cmath>
#include <variant>

namespace pelorin::wirejson {

namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence that starts at `p` (a byte of
// 0x80 or more), or 0 with `consumed` set to the bytes that are taken as one
// malformed character: the lead byte and the continuation bytes that fitted
// before the first one that did not (at least 1). The byte that did not fit
// is read again as the start of what follows.
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end, std::size_t& consumed) {
    const unsigned char lead = *p;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;       // no overlong forms
        else if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;       // no overlong forms
        else if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        consumed = 1;
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (p + k >= end || p[k] < lo || p[k] > hi) {
            consumed = k;
            return 0;
        }
    }
    return length;
}

constexpr char kHexDigits[] = "0123456789abcdef";

} // namespace

void appendString(std::string& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    // Bytes from `run` up to `p` are written as they are, in one go.
    const auto* run = p;
    auto flush = [&] { out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)); };
    out += '"';
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            std::size_t consumed = 0;
            if (std::size_t length = utf8SequenceLength(p, end, consumed)) {
                p += length;
                continue;
            }
            flush();
            out += kReplacementCharacter;
            p += consumed;
            run = p;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') {
            ++p;
            continue;
        }
        flush();
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
        }
        ++p;
        run = p;
    }
    flush();
    out += '"';
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendUnsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendDouble(std::string& out, double value) {
    if (!std::isfinite(value)) throw AgentEncodingError("A number that is not finite cannot be written as JSON.");
    // The library's own shortest round-trip formatting, so that a number
    // reads the same here as in a dumped tree ("1.0", "1e+300", "-0.0").
    char buffer[64];
    char* last = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, last);
}

void appendSettingValue(std::string& out, const AgentSettingValue& value) {
    std::visit(
        [&out](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, AgentSettingValue::Absent>) {
                out += "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                appendInteger(out, v);
            } else if constexpr (std::is_same_v<V, double>) {
                appendDouble(out, v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                appendString(out, v);
            } else {
                out += '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i) out += ',';
                    appendString(out, v[i]);
                }
                out += ']';
            }
        },
        value.storage());
}

} // namespace pelorin::wirejson
