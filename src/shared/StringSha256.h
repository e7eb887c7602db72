#pragma once
// The SHA-256 text of a string, with which hook scripts are approved and
// configuration-file changes are recognised.
#include <string>
#include <string_view>

namespace pelorin {

// The digest of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string stringSha256(std::string_view text);

}  // namespace pelorin
