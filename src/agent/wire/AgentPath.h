#pragma once

#include <string>

namespace pelorin {

// The one rule by which every path an agent sends is brought into the form
// the application compares with stored project paths: a leading "~" is
// expanded, then symbolic links are resolved and ".", ".." and doubled or
// trailing separators removed. Never fails; the path need not exist.
//
// A path holding a NUL character names no file (the system would read it
// only up to the NUL, which is another file): it is returned as it is, so
// that it matches no stored path and is never resolved as its first part.
struct AgentPath {
    static std::string normalized(const std::string& path);
    // False for a text the system cannot take as a path (one with a NUL).
    static bool isUsable(const std::string& path);
};

} // namespace pelorin
