#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

// Standard alphabet with "=" padding.
std::string base64Encode(std::string_view bytes);
std::string base64Encode(const Bytes& bytes);

// Strict decoding: standard alphabet, length a multiple of four, padding
// only at the end. Anything else gives nullopt.
std::optional<Bytes> base64Decode(std::string_view text);
// The same, as a byte string.
std::optional<std::string> base64DecodeToString(std::string_view text);

}  // namespace pelorin
