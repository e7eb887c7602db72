#pragma once
// A model attribute as a binding's value: the key path ("settings.
// buildFolderName", "rootFolder.valid") from one object of the main
// context, found by its identifier each time, so an object deleted meanwhile
// reads as null and takes no edits. Changes are seen once the main context
// has processed them. The context must outlive the source.
#include <string>

#include "model/EntityID.h"
#include "ui/kit/BindingSource.h"

namespace pelorin {

class ObjectContext;

class ModelBindingSource : public BindingSource {
public:
    ModelBindingSource(ObjectContext& mainContext, ObjectID object, std::string keyPath);
    Value value() const override;
    bool setValue(const Value& value) override;
    Subscription observe(std::function<void()> changed) override;

private:
    ObjectContext& context_;
    ObjectID id_;
    std::string keyPath_;
};

}  // namespace pelorin
