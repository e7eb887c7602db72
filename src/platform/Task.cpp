/*
 * Prints one stderr line for an exception that reached no handler, rethrowing it so that a
 * std::exception can give its message.
 */
#include "platform/Task.h"

#include <cstdio>

namespace pelorin::detail {

void reportUnobservedTaskException(std::exception_ptr e) noexcept {
    try {
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "pelorin: task ended with an exception nobody handled: %s\n", ex.what());
    } catch (...) {
        std::fprintf(stderr, "pelorin: task ended with an exception nobody handled\n");
    }
}

}  // namespace pelorin::detail
