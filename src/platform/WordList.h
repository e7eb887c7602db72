#pragma once
// Lists in the words of a message: "a", "a and b", "a, b and c". Any
// thread.
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

namespace pelorin {

// The items, each between `quote` marks, separated by ", " and, before
// the last, by " " + `last` + " ".
template <typename Items>
std::string listedInWords(const Items& items, std::string_view last = "and", std::string_view quote = "") {
    std::string out;
    std::size_t i = 0;
    const std::size_t count = std::size(items);
    for (const auto& item : items) {
        if (i) out += i + 1 == count ? " " + std::string(last) + " " : std::string(", ");
        out += quote;
        if constexpr (std::is_convertible_v<decltype(item), std::string_view>)
            out += item;
        else
            out += std::to_string(item);
        out += quote;
        ++i;
    }
    return out;
}

}  // namespace pelorin
