#pragma once
// Percent-encoding of text for addresses: each byte that is not kept as it
// is becomes "%" and two upper-case hexadecimal digits.
#include <string>
#include <string_view>

namespace pelorin {

inline void appendPercentEscape(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 15]);
}

// `text` with every byte for which `kept(byte)` is false escaped.
template <typename Kept>
std::string percentEncoded(std::string_view text, Kept kept) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (kept(byte)) {
            out.push_back(ch);
        } else {
            appendPercentEscape(out, byte);
        }
    }
    return out;
}

}  // namespace pelorin
