#pragma once
// What a work context hands to the main context when it saves, and what it
// copies out of the main context when it first reads an object. Plain
// records of identifiers and values, so they cross threads safely.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/Value.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/PersistentStore.h"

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
    // Inserted objects come ready-made: built, with their attribute values,
    // on the saving thread and registered as they are by the main context,
    // so that the main thread allocates nothing for them. `prepared[i]`
    // belongs to `inserted[i]`, whose `attributes` then stay empty.
    std::vector<std::unique_ptr<ManagedObject>> prepared;
    std::vector<ObjectRecord> inserted;
    std::vector<ObjectRecord> updated;
    std::vector<ObjectID> deleted;
    // Kept by the main context while it applies the set step by step: the
    // objects staged so far (in the order of `inserted`).
    std::vector<ManagedObject*> staged;
    // The staged objects as the main context will count them once the set
    // is applied (unsaved, and to be announced), gathered while staging so
    // that the last step need not add them one by one.
    std::unordered_set<ManagedObject*> unsavedInserted, pendingInserted;
    // How far the links among staged objects are made: the record, and
    // within it the to-many change and member next to link (the to-one
    // links of a record go first, at once).
    struct LinkCursor {
        std::size_t record = 0;
        std::size_t many = 0;
        std::size_t member = 0;
        bool toOneDone = false;
    } linked;
    // The links from inserted records to objects already in the graph, made
    // by the last step: record index, relationship slot, target. A to-one
    // link whose inverse is to-many (or that has none) is set on the staged
    // object while it is linked, where nothing else sees it; only the
    // target's side is left for the last step (`stagedSideSet`).
    struct GraphLink {
        std::size_t record = 0;
        int slot = -1;
        ObjectID target = 0;
        bool stagedSideSet = false;
    };
    std::vector<GraphLink> graphLinks;
    // The store rows of the inserted objects, encoded by the saving thread
    // so that the main context's next save need not encode them again.
    std::shared_ptr<PersistentStore::Snapshot> rows;
    // Asked on the main thread right before the set is applied, in the same
    // turn: a reason refuses the whole set (see ObjectContext::setSaveGuard).
    std::function<std::optional<std::string>()> guard;
    bool empty() const { return inserted.empty() && updated.empty() && deleted.empty(); }
};

struct ObjectSnapshot {
    const EntityDescription* entity = nullptr;
    std::vector<Value> attributes;
    // Per relationship slot: the members (one at most for to-one).
    std::vector<std::vector<std::pair<ObjectID, const EntityDescription*>>> relationships;
};

}  // namespace pelorin
