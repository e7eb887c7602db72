#pragma once
// The reason phrase of an HTTP status code as our servers write it in a
// status line; empty for a code we never send.
#include <string_view>

namespace pelorin {

std::string_view httpReasonPhrase(int statusCode);

}  // namespace pelorin
