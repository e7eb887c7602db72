/*
 * Prints the exception in flight with the name of what was stopping; with none in flight, the bare
 * throw would terminate.
 */
#include "platform/Teardown.h"

#include <cstdio>
#include <exception>

namespace pelorin::detail {

void reportTeardownException(const char* what) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelorin: stopping %s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "pelorin: stopping %s failed\n", what);
    }
}

}  // namespace pelorin::detail
