/*
 * Runs a callable under a handler for std::exception, so its outcome becomes a boolean.
 */
#include "shared/PNExceptionTrap.h"

#include <exception>

namespace pelorin {

bool PNExceptionTrap::attempt(const std::function<void()>& block, std::string* reason) {
    try {
        // Calling an empty std::function would throw; skipped, it counts as success.
        if (block) block();
        return true;
    } catch (const std::exception& e) {
        if (reason) {
            const char* what = e.what();
            *reason = (what && *what) ? what : "Unknown";
        }
        return false;
    }
}

}  // namespace pelorin
