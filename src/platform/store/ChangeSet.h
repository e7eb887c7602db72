#pragma once
// What a work context hands to the main context when it saves, and what it
// copies out of the main context when it first reads an object. Plain
// records of identifiers and values, so they cross threads safely.
#include <utility>
#include <vector>

#include "platform/Value.h"
#include "platform/store/ManagedObject.h"

namespace pelorin {

struct ObjectRecord {
    ObjectID id = 0;
    const EntityDescription* entity = nullptr;
    std::vector<std::pair<int, Value>> attributes;     // changed slots
    std::vector<std::pair<int, ObjectID>> toOne;       // changed slots; 0 = none
    struct ManyChange {
        int slot = -1;
        std::vector<ObjectID> added;
        std::vector<ObjectID> removed;
        bool hasOrder = false;             // ordered and fully known
        std::vector<ObjectID> order;
    };
    std::vector<ManyChange> toMany;
};

struct ChangeSet {
    std::vector<ObjectRecord> inserted;
    std::vector<ObjectRecord> updated;
    std::vector<ObjectID> deleted;
    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

struct ObjectSnapshot {
    const EntityDescription* entity = nullptr;
    std::vector<Value> attributes;
    // Per relationship slot: the members (one at most for to-one).
    std::vector<std::vector<std::pair<ObjectID, const EntityDescription*>>> relationships;
};

}  // namespace pelorin
