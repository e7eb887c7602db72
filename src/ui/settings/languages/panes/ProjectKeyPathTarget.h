#pragma once
// A binding target inside the current project, reached by a key path from
// the project object each time a value is read or written
// ("settings.languageDefaultsSASS." plus the key). The settings objects a
// project has when a page is shown may be replaced afterwards (reading the
// project's configuration file makes them anew); a path from the project
// always leads to the ones in use.
#include <string>

#include "model/EntityID.h"
#include "ui/settings/SettingsBindingTarget.h"

namespace pelorin {

class ProjectKeyPathTarget : public SettingsBindingTarget {
public:
    ProjectKeyPathTarget(ObjectContext& mainContext, ObjectID project, std::string prefix);
    Kind kind() const override { return Kind::modelObject; }
    std::string keyPathInsert() const override { return {}; }
    std::unique_ptr<BindingSource> source(const std::string& key) const override;
    // The object the prefix leads to now (the project's defaults object),
    // or null.
    ManagedObject* object() const override;

private:
    ObjectContext& context_;
    ObjectID project_;
    std::string prefix_;
};

}  // namespace pelorin
