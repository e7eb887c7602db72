#pragma once
// Letter case of ASCII text: for keywords, file names and settings words.
// Only A to Z change; other bytes (UTF-8 sequences among them) are left as
// they are, whatever the process's locale.
#include <algorithm>
#include <string>
#include <string_view>

namespace pelorin {

constexpr char asciiLowercased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLowercased(c);
    return out;
}

// The text with its first letter in capitals ("process" -> "Process").
inline std::string asciiCapitalised(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

inline bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLowercased(x) == asciiLowercased(y); });
}

}  // namespace pelorin
