/*
 * Passes the bytes straight to sha256Hex, with no normalising before hashing.
 */
#include "shared/StringSha256.h"

#include "platform/Hash.h"

namespace pelorin {

std::string stringSha256(std::string_view text) { return sha256Hex(text); }

}  // namespace pelorin
