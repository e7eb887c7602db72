#pragma once
// A byte count as people read it: "1.5 MB". Decimal (1000-based) units.
// Lists compare and sort sizes by rawValue, the byte count.
#include <array>
#include <cstdint>
#include <string>

namespace pelorin {

struct FileSize {
    std::uint64_t rawValue = 0;
    std::string formattedValue;  // the scaled number, e.g. "1.5"
    std::string suffix;          // "B", "KB" ... "YB"

    static constexpr std::array<const char*, 9> units = {"", "K", "M", "G", "T", "P", "E", "Z", "Y"};
    static constexpr std::size_t maxUnits = units.size() - 1;

    FileSize() : FileSize(0) {}
    // Formats in the user's number format, or in the given ICU locale
    // ("en_US").
    explicit FileSize(std::uint64_t rawValue, const char* locale = nullptr);

    // formattedValue, a space, suffix: "1.5 MB".
    std::string completeStringValue() const { return formattedValue + " " + suffix; }
};

}  // namespace pelorin
