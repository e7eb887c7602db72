#include "ui/settings/languages/panes/ProjectKeyPathTarget.h"

#include <string_view>
#include <utility>

#include "platform/store/ObjectContext.h"
#include "ui/kit/ModelBindingSource.h"

namespace pelorin {

ProjectKeyPathTarget::ProjectKeyPathTarget(ObjectContext& mainContext, ObjectID project, std::string prefix)
    : context_(mainContext), project_(project), prefix_(std::move(prefix)) {}

std::unique_ptr<BindingSource> ProjectKeyPathTarget::source(const std::string& key) const {
    return std::make_unique<ModelBindingSource>(context_, project_, prefix_ + key);
}

ManagedObject* ProjectKeyPathTarget::object() const {
    ManagedObject* at = context_.objectWithID(project_);
    std::string_view rest = prefix_;
    while (at && !rest.empty()) {
        const std::size_t dot = rest.find('.');
        const std::string_view name = rest.substr(0, dot);
        if (!name.empty()) at = at->objectForKey(name);
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    return at && !at->isDeleted() ? at : nullptr;
}

}  // namespace pelorin
