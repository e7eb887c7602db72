#pragma once
// Splits a fuzz input into the pieces a socket might deliver: the first
// byte chooses the piece size (1 to 256 bytes), the rest is the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelorin::fuzzing {

template <typename Deliver>
void deliverInPieces(const std::uint8_t* data, std::size_t size, Deliver&& deliver) {
    if (size == 0) return;
    const std::size_t piece = std::size_t{data[0]} + 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    while (!rest.empty()) {
        const std::size_t n = std::min(piece, rest.size());
        if (!deliver(rest.substr(0, n))) return;
        rest.remove_prefix(n);
    }
}

}  // namespace pelorin::fuzzing
