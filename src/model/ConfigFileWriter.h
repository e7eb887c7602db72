#pragma once
// The text form of a project configuration file: JSON, pretty-printed with a
// two-space indent and " : " between a key and its value, every object's
// members sorted by the byte values of their UTF-8 keys (so by code point),
// "/" written as "\/", 64-bit integers exact and reals in the shortest form
// that reads back as the same double. Writing the text of a dictionary that
// was read from such a text gives the same bytes again.
#include <string>

#include "platform/Value.h"

namespace pelorin {

class ConfigFileWriter {
public:
    // The JSON text of the value (normally the top-level dictionary).
    // Never fails: a date is written as seconds since 2001-01-01 UTC, data as
    // Base64 text, a real that is not finite as null, and bytes that are not
    // UTF-8 as U+FFFD, so that the text always parses again.
    static std::string text(const Value& value);
};

}  // namespace pelorin
