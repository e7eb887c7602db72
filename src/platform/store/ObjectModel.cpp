/*
 * Collects entity descriptions and turns them into a linked schema. addEntity() stores an entity
 * under its name; finalize() then works in passes that build on each other: parents, then slot
 * numbers handed down from parent to child, then destinations and inverses, and last the class
 * factories. Problems are gathered as text, and the model counts as finalised only when there are
 * none. finalize() appends to the entities' lists, so it is to run once, after the last
 * addEntity().
 */
#include "platform/store/ObjectModel.h"

namespace pelorin {

// Each entity has its own heap allocation, so the returned reference and the pointers in byName_
// and order_ stay valid as entities_ grows.
EntityDescription& ObjectModel::addEntity(std::string name, std::string parentName) {
    auto e = std::make_unique<EntityDescription>(std::move(name), std::move(parentName));
    EntityDescription& ref = *e;
    byName_[ref.name()] = &ref;
    order_.push_back(&ref);
    entities_.push_back(std::move(e));
    return ref;
}

const EntityDescription* ObjectModel::entity(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<std::string> ObjectModel::finalize() {
    std::vector<std::string> problems;
    // Parents, in the order added (parents come first).
    for (auto& e : entities_) {
        if (e->parentName_.empty()) continue;
        auto it = byName_.find(e->parentName_);
        if (it == byName_.end() || it->second == e.get()) {
            problems.push_back(e->name_ + ": unknown parent entity " + e->parentName_);
            continue;
        }
        e->parent_ = it->second;
        it->second->subentities_.push_back(e.get());
    }
    // Slots: inherited first, in the parent's order. Visit parents before
    // children by walking from each root.
    std::vector<EntityDescription*> stack;
    // Once there is a problem no further root is numbered, because an entity with an unresolved
    // parent would look like a root.
    for (auto& e : entities_) {
        if (e->parent_ || !problems.empty()) continue;
        stack.push_back(e.get());
        while (!stack.empty()) {
            EntityDescription* cur = stack.back();
            stack.pop_back();
            if (cur->parent_) {
                // Copying the parent's lists first keeps inherited slots at the same numbers: with
                // two attributes in the parent (0 and 1), the first one declared here gets index
                // 2.
                cur->attributes_ = cur->parent_->attributes_;
                cur->relationships_ = cur->parent_->relationships_;
                cur->attributeByName_ = cur->parent_->attributeByName_;
                cur->relationshipByName_ = cur->parent_->relationshipByName_;
            }
            for (auto& a : cur->ownAttributes_) {
                if (cur->attributeByName_.count(a->name) || cur->relationshipByName_.count(a->name))
                    problems.push_back(cur->name_ + "." + a->name + ": declared twice");
                a->index = static_cast<int>(cur->attributes_.size());
                cur->attributes_.push_back(a.get());
                cur->attributeByName_[a->name] = a.get();
            }
            for (auto& r : cur->ownRelationships_) {
                if (cur->attributeByName_.count(r->name) || cur->relationshipByName_.count(r->name))
                    problems.push_back(cur->name_ + "." + r->name + ": declared twice");
                r->index = static_cast<int>(cur->relationships_.size());
                cur->relationships_.push_back(r.get());
                cur->relationshipByName_[r->name] = r.get();
            }
            // Pushed in reverse, so that the stack pops subentities in the order they were added.
            for (auto it = cur->subentities_.rbegin(); it != cur->subentities_.rend(); ++it)
                stack.push_back(const_cast<EntityDescription*>(*it));
        }
    }
    // Destinations and inverses.
    for (auto& e : entities_) {
        for (auto& r : e->ownRelationships_) {
            auto it = byName_.find(r->destinationName);
            if (it == byName_.end()) {
                problems.push_back(e->name_ + "." + r->name + ": unknown destination " +
                                   r->destinationName);
                continue;
            }
            r->destination = it->second;
            if (r->ordered && !r->toMany)
                problems.push_back(e->name_ + "." + r->name + ": ordered but not to-many");
            if (r->inverseName.empty()) continue;
            const RelationshipDescription* inv = it->second->relationship(r->inverseName);
            if (!inv) {
                problems.push_back(e->name_ + "." + r->name + ": destination " +
                                   r->destinationName + " has no relationship " + r->inverseName);
                continue;
            }
            // The inverse must name this relationship and lead to this entity or an ancestor of
            // it: if Car is a kind of Vehicle, Car.owner may pair with an inverse whose
            // destination is Vehicle.
            auto back = byName_.find(inv->destinationName);
            if (inv->inverseName != r->name || back == byName_.end() || !e->isKindOf(*back->second))
                problems.push_back(e->name_ + "." + r->name + ": inverse " + r->destinationName +
                                   "." + r->inverseName + " does not point back");
            r->inverse = inv;
        }
    }
    for (auto& e : entities_)
        if (!e->factory_) problems.push_back(e->name_ + ": no class factory");
    finalized_ = problems.empty();
    return problems;
}

}  // namespace pelorin
