// Parses predicate format strings, as typed into a hook's condition, and
// formats what it parsed; the formatted text parses to the same predicate.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/PredicateFormat.h"

using namespace pelorin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = parsePredicateFormat(text);
    if (!parsed.ok()) return 0;
    const auto formatted = predicateFormat(*parsed.predicate);
    auto again = parsePredicateFormat(formatted);
    const std::string second = again.ok() ? predicateFormat(*again.predicate) : "error: " + again.error;
    if (second != formatted) {
        std::fprintf(stderr, "formatted: %s\nformatted again: %s\n", formatted.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
