#pragma once
// Observing one key, or key path, of one object of a main context. A key
// path names attributes or to-one relationships joined by dots
// ("rootFolder.valid", "settings.outputStyle"): each to-one relationship on
// the way is followed, and when one of them changes to another object the
// observation follows the new one. The last key may be an attribute (its
// value) or a to-one relationship (the target's identifier, or null).
//
// An observer is called when the value it observes differs from the last
// one it saw, once the main context has processed its pending changes (its
// objects-did-change notification), never in the middle of a change. When
// the observed object itself is deleted it is told once (objectDeleted) and
// then stays quiet. Observers are found by the identifiers of the objects on
// their paths, so thousands of them cost nothing for changes elsewhere.
//
// Main thread only, like the main context.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Subscription.h"
#include "platform/Value.h"
#include "platform/store/ManagedObject.h"

namespace pelorin {

class ObjectContext;

struct KeyPathChange {
    Value oldValue;
    Value newValue;
    // The observed object was deleted; no further call follows.
    bool objectDeleted = false;
};

// The value at `keyPath` from `object`: null when a relationship on the way
// is empty or a key is unknown.
Value valueForKeyPath(const ManagedObject& object, std::string_view keyPath);
// Sets the attribute at the end of `keyPath`; false (and no change) when a
// relationship on the way is empty, the last key is not an attribute, or
// the value is of an unusable kind (see ManagedObject::setValueForKey).
bool setValueForKeyPath(ManagedObject& object, std::string_view keyPath, const Value& value);

// Observes `keyPath` of the object `id` of `mainContext` until the returned
// handle ends it (which is safe from inside the callback, and after the
// context is gone). Nothing is observed when there is no such object.
[[nodiscard]] Subscription observeKeyPath(ObjectContext& mainContext, ObjectID id, std::string_view keyPath,
                                          std::function<void(const KeyPathChange&)> callback);
[[nodiscard]] Subscription observeKeyPath(ObjectContext& mainContext, ObjectID id, std::string_view keyPath,
                                          std::function<void()> callback);

}  // namespace pelorin
