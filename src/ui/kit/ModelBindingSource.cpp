/*
 * Passes reads, writes and observation to EntityValues with the same identifier, key path and
 * context, and keeps no copy of the value.
 */
#include "ui/kit/ModelBindingSource.h"

#include <utility>

#include "model/EntityValues.h"

namespace pelorin {

ModelBindingSource::ModelBindingSource(ObjectContext& mainContext, ObjectID object, std::string keyPath)
    : context_(mainContext), id_(object), keyPath_(std::move(keyPath)) {}

Value ModelBindingSource::value() const { return EntityValues::atPath(id_, keyPath_, &context_); }

bool ModelBindingSource::setValue(const Value& value) {
    return EntityValues::setAtPath(id_, keyPath_, value, &context_);
}

// The subscription goes to the caller; the source keeps no hold on it.
Subscription ModelBindingSource::observe(std::function<void()> changed) {
    return EntityValues::observe(id_, keyPath_, &context_, std::move(changed));
}

}  // namespace pelorin
