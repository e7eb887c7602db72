#pragma once
// Digests (OpenSSL), as lower-case hexadecimal text or raw bytes.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

std::string sha256Hex(std::string_view bytes);
Bytes sha256Bytes(std::string_view bytes);
std::string md5Hex(std::string_view bytes);

// Digest of a regular file's contents, read in chunks without blocking;
// nullopt when it is unreadable, not a regular file (a named pipe, a
// device, a folder) or larger than maxSize bytes.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path,
                                           std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max());

// Lower-case hexadecimal text of bytes.
std::string hexString(const unsigned char* data, std::size_t size);

}  // namespace pelorin
