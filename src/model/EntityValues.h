#pragma once
// Single values of entities of the project model, for the window's
// bindings and option panes: reading them, editing them and observing them,
// by key or by key path.
//
// A key path names attributes or to-one relationships joined by dots
// ("rootFolder.valid", "settings.outputStyle"); each to-one relationship on
// the way is followed. Entities found by identifier are looked up again on
// every call, so one deleted meanwhile reads as null and takes no edits.
//
// Main thread, on the main context, like the window.
#include <functional>
#include <string_view>

#include "model/EntityID.h"
#include "platform/Subscription.h"
#include "platform/Value.h"

namespace pelorin {

class ManagedObject;
class ObjectContext;

namespace EntityValues {

// The value of one attribute of the entity (null when it has none).
Value attribute(const ManagedObject& entity, std::string_view key);
// Edits one attribute of the entity; false (and no change) when the key is
// not an attribute or the value is of an unusable kind.
bool setAttribute(ManagedObject& entity, std::string_view key, const Value& value);

// The value at `keyPath` from the entity `id`: null when there is no such
// entity (or it is deleted), a relationship on the way is empty or a key is
// unknown. A last key that is a to-one relationship gives the target's
// identifier.
Value atPath(ObjectID id, std::string_view keyPath, ObjectContext* context);
// Edits the attribute at the end of `keyPath` from the entity `id`; false
// (and no change) when there is no such entity, a relationship on the way is
// empty or the last key is not an attribute.
bool setAtPath(ObjectID id, std::string_view keyPath, const Value& value, ObjectContext* context);
// The entity reached from the entity `id` through the to-one relationships
// named in `path` ("settings.languageDefaultsSASS."; empty names are
// skipped, so "" is the entity itself); null when one is missing or the
// entity reached is deleted.
ManagedObject* entityAtPath(ObjectID id, std::string_view path, ObjectContext* context);

// Announces the main context's pending changes now, so that observers and
// the window see an edit at once instead of at the end of the event loop's
// turn. Nothing without a context.
void processPendingChanges(ObjectContext* mainContext);

struct Change {
    Value oldValue;
    Value newValue;
    // The observed entity was deleted; no further call follows.
    bool entityDeleted = false;
};

// Observes `keyPath` of the entity `id` of the main context until the
// returned handle ends it: told when the value differs from the last one
// seen, once the context has processed its pending changes, and once more
// when the entity is deleted. When a relationship on the way changes to
// another entity the observation follows the new one. Nothing is observed
// without a context or such an entity.
[[nodiscard]] Subscription observe(ObjectID id, std::string_view keyPath, ObjectContext* mainContext,
                                   std::function<void(const Change&)> changed);
[[nodiscard]] Subscription observe(ObjectID id, std::string_view keyPath, ObjectContext* mainContext,
                                   std::function<void()> changed);

}  // namespace EntityValues

}  // namespace pelorin
