#pragma once
#include <string>
#include <string_view>

namespace pelorin {

// A random (version 4) UUID as upper-case text, e.g.
// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string makeUuidString();

}  // namespace pelorin
