#pragma once
// Property lists (XML and binary) <-> pelorin::Value, through libplist.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

enum class PlistFormat { Xml, Binary };

// Parses XML and binary property lists. nullopt (and error filled) when the bytes are not a property list.
std::optional<Value> parsePlist(std::string_view bytes, std::string* error = nullptr,
                                PlistFormat* format = nullptr);

// Serialises a value. XML keeps dates to the whole second, binary keeps
// their fraction. Property lists have no null: a null anywhere in the
// tree makes the write fail (nullopt, error names the key path).
std::optional<std::string> writePlist(const Value& value, PlistFormat format,
                                      std::string* error = nullptr);

std::optional<Value> readPlistFile(const std::filesystem::path& path,
                                   std::string* error = nullptr);
// Writes atomically (see AtomicFile).
bool writePlistFile(const std::filesystem::path& path, const Value& value,
                    PlistFormat format, std::string* error = nullptr);

}  // namespace pelorin
