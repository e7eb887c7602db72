#pragma once

#include <string>

namespace pelorin {

// The one rule by which every path an agent sends is brought into the form
// the application compares with stored project paths: a leading "~" is
// expanded, then symbolic links are resolved and ".", ".." and doubled or
// trailing separators removed. Never fails; the path need not exist.
struct AgentPath {
    static std::string normalized(const std::string& path);
};

} // namespace pelorin
