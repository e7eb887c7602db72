#pragma once
// The identifier of an entity of the project model, for code that keeps
// entities by identifier (selections, remembered rows, the current
// project) and looks them up through ModelLookups.
#include <cstdint>

namespace pelorin {

// Permanent from insertion, unique across all entities; 0 is never used.
// The same type as the store's own alias of it.
using ObjectID = std::int64_t;

}  // namespace pelorin
