#pragma once
// Digests (OpenSSL), as lower-case hexadecimal text or raw bytes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

std::string sha256Hex(std::string_view bytes);
Bytes sha256Bytes(std::string_view bytes);
std::string md5Hex(std::string_view bytes);
std::string sha1Hex(std::string_view bytes);

// Digest of a file's contents, read in chunks; nullopt when unreadable.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path);
std::optional<std::string> md5HexOfFile(const std::filesystem::path& path);

// Lower-case hexadecimal text of bytes.
std::string hexString(const unsigned char* data, std::size_t size);

}  // namespace pelorin
