#include "ui/kit/ModelBindingSource.h"

#include <utility>

#include "platform/store/KeyPathObserver.h"
#include "platform/store/ObjectContext.h"

namespace pelorin {

ModelBindingSource::ModelBindingSource(ObjectContext& mainContext, ObjectID object, std::string keyPath)
    : context_(mainContext), id_(object), keyPath_(std::move(keyPath)) {}

ManagedObject* ModelBindingSource::object() const {
    ManagedObject* o = context_.objectWithID(id_);
    return o && !o->isDeleted() ? o : nullptr;
}

Value ModelBindingSource::value() const {
    const ManagedObject* o = object();
    return o ? valueForKeyPath(*o, keyPath_) : Value();
}

bool ModelBindingSource::setValue(const Value& value) {
    ManagedObject* o = object();
    return o && setValueForKeyPath(*o, keyPath_, value);
}

Subscription ModelBindingSource::observe(std::function<void()> changed) {
    return observeKeyPath(context_, id_, keyPath_, std::move(changed));
}

}  // namespace pelorin
