#pragma once
// Runs a block and turns an exception thrown inside it into an ordinary
// failure with a reason text, for code that evaluates user-written
// expressions through library calls that report bad input by throwing.
#include <functional>
#include <string>

namespace pelorin {

class PNExceptionTrap {
public:
    // Runs `block`. Returns true when it returns normally (reason untouched).
    // When it throws a std::exception, returns false and stores the
    // exception's text in `reason` (when given), or "Unknown" when the text
    // is empty. Anything thrown that is not a std::exception passes through.
    static bool attempt(const std::function<void()>& block, std::string* reason = nullptr);
};

}  // namespace pelorin
