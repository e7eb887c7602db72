#pragma once
// A set of entity descriptions with a version number: the schema that
// contexts and the persistent store work with. Built once, finalised (names
// resolved, slots numbered, inverses checked) and then read-only, so any
// thread may read it.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/EntityDescription.h"

namespace pelorin {

class ObjectModel {
public:
    explicit ObjectModel(int version = 1) : version_(version) {}
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;

    int version() const { return version_; }

    // Entities are added parents first.
    EntityDescription& addEntity(std::string name, std::string parentName = {});

    // Resolves parents, destinations and inverses and numbers the slots.
    // Returns the problems found (empty when the model is sound); a model
    // with problems must not be used.
    std::vector<std::string> finalize();
    bool isFinalized() const { return finalized_; }

    const EntityDescription* entity(std::string_view name) const;
    // In the order added.
    const std::vector<const EntityDescription*>& entities() const { return order_; }

private:
    int version_;
    bool finalized_ = false;
    std::vector<std::unique_ptr<EntityDescription>> entities_;
    std::vector<const EntityDescription*> order_;
    std::map<std::string, EntityDescription*, std::less<>> byName_;
};

}  // namespace pelorin
