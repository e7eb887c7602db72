/*
 * Answers ancestry and name lookups for an entity and collects what is declared on it. Adding
 * fills the entity's own lists and leaves the name maps, which the lookups read, untouched.
 */
#include "platform/store/EntityDescription.h"

#include "platform/store/ManagedObject.h"

namespace pelorin {

EntityDescription::EntityDescription(std::string name, std::string parentName)
    : name_(std::move(name)), parentName_(std::move(parentName)) {}

// An entity without a parent is its own root.
const EntityDescription* EntityDescription::root() const {
    const EntityDescription* e = this;
    while (e->parent_) e = e->parent_;
    return e;
}

// Compares addresses, so an entity of the same name in another model does not match.
bool EntityDescription::isKindOf(const EntityDescription& other) const {
    for (const EntityDescription* e = this; e; e = e->parent_)
        if (e == &other) return true;
    return false;
}

const AttributeDescription* EntityDescription::attribute(std::string_view name) const {
    auto it = attributeByName_.find(name);
    return it == attributeByName_.end() ? nullptr : it->second;
}

const RelationshipDescription* EntityDescription::relationship(std::string_view name) const {
    auto it = relationshipByName_.find(name);
    return it == relationshipByName_.end() ? nullptr : it->second;
}

AttributeDescription& EntityDescription::addAttribute(AttributeDescription attribute) {
    // Allocated one by one, so the returned reference stays valid when the vector grows.
    ownAttributes_.push_back(std::make_unique<AttributeDescription>(std::move(attribute)));
    // Replaces any entity set in the argument by the declaring one.
    ownAttributes_.back()->entity = this;
    return *ownAttributes_.back();
}

RelationshipDescription& EntityDescription::addRelationship(RelationshipDescription relationship) {
    ownRelationships_.push_back(
        std::make_unique<RelationshipDescription>(std::move(relationship)));
    ownRelationships_.back()->entity = this;
    return *ownRelationships_.back();
}

}  // namespace pelorin
