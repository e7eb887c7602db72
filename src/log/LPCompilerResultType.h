#pragma once
// The one severity scale of the pipeline, the log, notifications and the
// agent interface. Values compare by number, so "none" sorts below every real
// result and "error" above all; 0 is never produced. Any integer may be
// carried (a value read from elsewhere is kept as it came).
#include <cstdint>

namespace pelorin {

enum class LPCompilerResultType : int {
    none = -1,     // no result yet
    success = 1,
    warning = 2,   // success with warnings
    error = 3,
};

inline constexpr int toInt(LPCompilerResultType type) { return static_cast<int>(type); }
inline constexpr LPCompilerResultType resultTypeFromInt(std::int64_t value) {
    return static_cast<LPCompilerResultType>(static_cast<int>(value));
}

}  // namespace pelorin
