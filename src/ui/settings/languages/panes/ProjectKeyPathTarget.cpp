/*
 * Builds bindings from a project's id and a dotted prefix, so what is held is a path and not a
 * settings object.
 */
#include "ui/settings/languages/panes/ProjectKeyPathTarget.h"

#include <utility>

#include "model/EntityValues.h"
#include "ui/kit/ModelBindingSource.h"

namespace pelorin {

ProjectKeyPathTarget::ProjectKeyPathTarget(ObjectContext& mainContext, ObjectID project, std::string prefix)
    : context_(mainContext), project_(project), prefix_(std::move(prefix)) {}

std::unique_ptr<BindingSource> ProjectKeyPathTarget::source(const std::string& key) const {
    // Plain concatenation: the prefix has to end with its own dot.
    return std::make_unique<ModelBindingSource>(context_, project_, prefix_ + key);
}

ManagedObject* ProjectKeyPathTarget::object() const {
    return EntityValues::entityAtPath(project_, prefix_, &context_);
}

}  // namespace pelorin
