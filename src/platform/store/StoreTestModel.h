/*
 * Builds, in code, an object model of four linked entities for tests to run the store against. The
 * entities are described one after another through two local helpers, and relationships name their
 * destination and inverse as strings, so Node can point at Link and Owner before either has been
 * added. Finalizing comes last, once every name used has been declared. Each call makes a fresh
 * model, shared with the caller through the returned pointer.
 */
#pragma once
// A small object model for the store's own tests.
#include <memory>

#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectModel.h"

namespace pelorin::testing {

struct PlainObject : ManagedObject {};

// Node(name*, tags, blob, when, weight, flag = true, count, archive)
//   parent <-> children (cascade), links (ordered, cascade) <-> Link.from,
//   linkedBy <-> Link.to, owner <-> Owner.nodes (deny), watchers <<->> Owner.watched
// Leaf : Node (extra)
// Owner(title), favourite -> Node without inverse
inline std::shared_ptr<ObjectModel> makeStoreTestModel(int version = 2) {
    auto m = std::make_shared<ObjectModel>(version);
    auto factory = [] { return std::unique_ptr<ManagedObject>(new PlainObject()); };
    // Omitting `d` leaves a default-constructed Value as the default, and omitting `indexed`
    // leaves the attribute unindexed.
    auto attr = [](EntityDescription& e, const char* name, AttributeType t, Value d = {},
                   bool indexed = false) {
        AttributeDescription a;
        a.name = name;
        a.type = t;
        a.defaultValue = std::move(d);
        a.indexed = indexed;
        e.addAttribute(std::move(a));
    };
    // The two bare flags in the calls below are toMany, then ordered: `true, false` is an
    // unordered to-many. One call describes one side only, so a pair takes two calls whose name
    // and inverse mirror each other, as with links and from.
    auto rel = [](EntityDescription& e, const char* name, const char* dest, const char* inverse,
                  bool toMany, bool ordered, DeleteRule rule) {
        RelationshipDescription r;
        r.name = name;
        r.destinationName = dest;
        r.inverseName = inverse;
        r.toMany = toMany;
        r.ordered = ordered;
        r.deleteRule = rule;
        e.addRelationship(std::move(r));
    };
    EntityDescription& node = m->addEntity("Node");
    node.setFactory(factory);
    // The empty default is spelled out only to reach the `indexed` argument after it.
    attr(node, "name", AttributeType::String, {}, true);
    attr(node, "tags", AttributeType::StringList);
    attr(node, "blob", AttributeType::Binary);
    attr(node, "when", AttributeType::Date);
    attr(node, "weight", AttributeType::Double);
    attr(node, "flag", AttributeType::Boolean, Value(true));
    attr(node, "count", AttributeType::Integer);
    attr(node, "archive", AttributeType::Transformable);
    // Version 1 lacks this attribute and is otherwise built alike, which gives tests two models
    // that differ in one optional-looking step: 1 skips it, 2 and above add it.
    if (version >= 2) attr(node, "note", AttributeType::String);
    rel(node, "parent", "Node", "children", false, false, DeleteRule::Nullify);
    rel(node, "children", "Node", "parent", true, false, DeleteRule::Cascade);
    rel(node, "links", "Link", "from", true, true, DeleteRule::Cascade);
    rel(node, "linkedBy", "Link", "to", true, false, DeleteRule::Nullify);
    rel(node, "owner", "Owner", "nodes", false, false, DeleteRule::Nullify);
    rel(node, "watchers", "Owner", "watched", true, false, DeleteRule::Nullify);
    EntityDescription& leaf = m->addEntity("Leaf", "Node");
    leaf.setFactory(factory);
    attr(leaf, "extra", AttributeType::String);
    EntityDescription& link = m->addEntity("Link");
    link.setFactory(factory);
    attr(link, "label", AttributeType::String);
    rel(link, "from", "Node", "links", false, false, DeleteRule::Nullify);
    rel(link, "to", "Node", "linkedBy", false, false, DeleteRule::Nullify);
    EntityDescription& owner = m->addEntity("Owner");
    owner.setFactory(factory);
    attr(owner, "title", AttributeType::String);
    // Each side of a pair carries its own delete rule: Deny here, Nullify on Node.owner.
    rel(owner, "nodes", "Node", "owner", true, false, DeleteRule::Deny);
    rel(owner, "watched", "Node", "watchers", true, false, DeleteRule::Nullify);
    rel(owner, "favourite", "Node", "", false, false, DeleteRule::Nullify);
    // A non-empty result from finalize yields null instead of a model, so callers need to check
    // the pointer.
    if (!m->finalize().empty()) return nullptr;
    return m;
}

}  // namespace pelorin::testing
