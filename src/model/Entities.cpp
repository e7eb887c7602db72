#include "model/Entities.h"

#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

namespace pelorin {

#define PELORIN_ENTITY(E, P)
#define PELORIN_ATTR_EX(E, n, N, T, D, I)                                            \
    std::optional<AttrType_##T> E::n() const { return get<AttrType_##T>(slot_##n); } \
    void E::set##N(const std::optional<AttrType_##T>& value) { set<AttrType_##T>(slot_##n, value); }
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)                                     \
    Dest* E::n() const { return static_cast<Dest*>(toOne(slot_##n)); }               \
    void E::set##N(Dest* value) { setToOne(slot_##n, value); }
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)                           \
    ObjectRange<Dest> E::n() const { return ObjectRange<Dest>(toMany(slot_##n)); }   \
    void E::add##N##Object(Dest* object) { addToMany(slot_##n, object); }            \
    void E::insert##N##Object(Dest* object, std::size_t index) {                     \
        insertToMany(slot_##n, object, index);                                       \
    }                                                                                \
    void E::remove##N##Object(Dest* object) { removeFromMany(slot_##n, object); }
#define PELORIN_END(E)
#include "model/EntityTable.inc"

namespace {

// What each older model version lacks, as "Entity" or "Entity.key".
bool inVersion(std::string_view name, int version) {
    static const std::map<std::string_view, int> added = {
        {"LPWebpPreset", 2},
        {"LPProjectSettings.webpPresets", 2},
    };
    auto it = added.find(name);
    return it == added.end() || version >= it->second;
}

std::string parentName(std::string_view p) {
    return p == "ManagedObject" ? std::string() : std::string(p);
}

std::shared_ptr<ObjectModel> buildModel(int version) {
    auto m = std::make_shared<ObjectModel>(version);
    EntityDescription* cur = nullptr;
    bool skip = false;
#define PELORIN_ENTITY(E, P)                                                       \
    skip = !inVersion(#E, version);                                                \
    if (!skip) {                                                                   \
        cur = &m->addEntity(#E, parentName(#P));                                   \
        cur->setFactory([] { return std::unique_ptr<ManagedObject>(new E()); });   \
    }
#define PELORIN_ATTR_EX(E, n, N, T, D, I)                                          \
    if (!skip && inVersion(#E "." #n, version)) {                                  \
        AttributeDescription a;                                                    \
        a.name = #n;                                                               \
        a.type = AttributeType::T;                                                 \
        a.defaultValue = Value(D);                                                 \
        a.indexed = I;                                                             \
        cur->addAttribute(std::move(a));                                           \
    }
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)                                   \
    if (!skip && inVersion(#E "." #n, version)) {                                  \
        RelationshipDescription r;                                                 \
        r.name = #n;                                                               \
        r.destinationName = #Dest;                                                 \
        r.inverseName = inv;                                                       \
        r.deleteRule = DeleteRule::rule;                                           \
        cur->addRelationship(std::move(r));                                        \
    }
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, isOrdered)                       \
    if (!skip && inVersion(#E "." #n, version)) {                                  \
        RelationshipDescription r;                                                 \
        r.name = #n;                                                               \
        r.destinationName = #Dest;                                                 \
        r.inverseName = inv;                                                       \
        r.toMany = true;                                                           \
        r.ordered = isOrdered;                                                     \
        r.deleteRule = DeleteRule::rule;                                           \
        cur->addRelationship(std::move(r));                                        \
    }
#define PELORIN_END(E)
#include "model/EntityTable.inc"
    (void)skip;
    std::vector<std::string> problems = m->finalize();
    if (!problems.empty()) {
        for (const std::string& p : problems) std::cerr << "Project model: " << p << "\n";
        return nullptr;
    }
    return m;
}

void assignSlots(const ObjectModel& m) {
#define PELORIN_ENTITY(E, P)
#define PELORIN_ATTR_EX(E, n, N, T, D, I) E::slot_##n = m.entity(#E)->attribute(#n)->index;
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule) \
    E::slot_##n = m.entity(#E)->relationship(#n)->index;
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered) \
    E::slot_##n = m.entity(#E)->relationship(#n)->index;
#define PELORIN_END(E)
#include "model/EntityTable.inc"
}

}  // namespace

std::shared_ptr<const ObjectModel> projectObjectModel(int version) {
    static const std::shared_ptr<const ObjectModel> current = [] {
        std::shared_ptr<ObjectModel> m = buildModel(kCurrentModelVersion);
        if (m) assignSlots(*m);
        return std::shared_ptr<const ObjectModel>(m);
    }();
    if (version == kCurrentModelVersion) return current;
    if (version < 1 || version > kCurrentModelVersion) return nullptr;
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const ObjectModel>> older;
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = older[version];
    if (!slot) slot = buildModel(version);
    return slot;
}

}  // namespace pelorin
