/*
 * Looks up each step's fixed facts in a table generated from EngineTable.inc, and gives hooks
 * their identity through a stored identifier.
 */
#include "pipeline/EngineID.h"

#include <functional>

namespace pelorin {

namespace {

struct Row {
    const char* displayName;
    LPFileType accepts;
    StepProduct produces;
    std::optional<FusionGroupID> fusionGroup;
};

// In the order of EngineID::Kind, the hook last.
constexpr Row kTable[EngineID::kBuiltInCount + 1] = {
#define PELORIN_ENGINE(id, name, types, produces, fusion, ...) {name, types, produces, fusion},
#define PELORIN_HOOK_ENGINE(name, types, produces, fusion, ...) {name, types, produces, fusion},
#include "pipeline/EngineTable.inc"
};

}  // namespace

EngineID EngineID::hook(std::string identifier) {
    EngineID id(Kind::hook);
    id.identifier_ = std::move(identifier);
    return id;
}

std::optional<std::string> EngineID::hookIdentifier() const {
    if (!isHook()) return std::nullopt;
    return identifier_;
}

EngineDescriptor EngineID::descriptor() const {
    // The ordinal is the row index: rows follow Kind's order, and every hook shares the last row,
    // at kBuiltInCount.
    const Row& row = kTable[ordinal()];
    return EngineDescriptor{row.displayName, row.accepts, row.produces, row.fusionGroup};
}

std::size_t EngineID::hash() const {
    std::size_t h = std::hash<int>{}(ordinal());
    // Only hooks mix in the identifier, just as operator== compares it only for them, so equal IDs
    // hash alike.
    if (isHook()) h ^= std::hash<std::string>{}(identifier_) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace pelorin
