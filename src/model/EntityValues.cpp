/*
 * Reads, edits and observes entity values by handing each request to the store's own key and
 * key-path functions; no state is kept between calls. Calls that take an identifier first resolve
 * it through the given context, or pass it on to the store's observer. A null context is answered
 * here with a null value, false, null or an empty subscription.
 */
#include "model/EntityValues.h"

#include <utility>

#include "platform/store/KeyPathObserver.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

namespace pelorin::EntityValues {

namespace {

// Folds no context, no such object and a deleted object into null, so callers test one pointer.
ManagedObject* live(ObjectID id, ObjectContext* context) {
    ManagedObject* o = context ? context->objectWithID(id) : nullptr;
    return o && !o->isDeleted() ? o : nullptr;
}

}  // namespace

Value attribute(const ManagedObject& entity, std::string_view key) { return entity.valueForKey(key); }

bool setAttribute(ManagedObject& entity, std::string_view key, const Value& value) {
    return entity.setValueForKey(key, value);
}

Value atPath(ObjectID id, std::string_view keyPath, ObjectContext* context) {
    const ManagedObject* o = live(id, context);
    return o ? valueForKeyPath(*o, keyPath) : Value();
}

bool setAtPath(ObjectID id, std::string_view keyPath, const Value& value, ObjectContext* context) {
    ManagedObject* o = live(id, context);
    return o && setValueForKeyPath(*o, keyPath, value);
}

// For "settings.languageDefaultsSASS." the loop follows two names; the final dot leaves `rest`
// empty, which ends it. A missing target ends it early with null.
ManagedObject* entityAtPath(ObjectID id, std::string_view path, ObjectContext* context) {
    ManagedObject* at = context ? context->objectWithID(id) : nullptr;
    std::string_view rest = path;
    while (at && !rest.empty()) {
        const std::size_t dot = rest.find('.');
        const std::string_view name = rest.substr(0, dot);
        if (!name.empty()) at = at->objectForKey(name);
        // Without the npos case, `dot + 1` would wrap to 0 and the last name would be followed
        // again.
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return at && !at->isDeleted() ? at : nullptr;
}

void processPendingChanges(ObjectContext* mainContext) {
    if (mainContext) mainContext->processPendingChanges();
}

Subscription observe(ObjectID id, std::string_view keyPath, ObjectContext* mainContext,
                     std::function<void(const Change&)> changed) {
    if (!mainContext) return {};
    // Repacks the store's change record as `Change`, so callers need only this module's type.
    return observeKeyPath(*mainContext, id, keyPath,
                          [changed = std::move(changed)](const KeyPathChange& change) {
                              changed(Change{change.oldValue, change.newValue, change.objectDeleted});
                          });
}

Subscription observe(ObjectID id, std::string_view keyPath, ObjectContext* mainContext,
                     std::function<void()> changed) {
    if (!mainContext) return {};
    return observeKeyPath(*mainContext, id, keyPath, std::move(changed));
}

}  // namespace pelorin::EntityValues
