/*
 * Turns the entity table into working code by including it twice under different macros: once for
 * the bodies of the typed accessors, once for an array of constant rows. projectObjectModel is the
 * way in: it builds an ObjectModel from the rows for the version asked for and keeps it for later
 * calls. The accessors find their values through static slot numbers that start at -1 and are
 * filled in when the current model is built, so that has to happen before an accessor is used.
 */
#include "model/Entities.h"

#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <type_traits>

namespace pelorin {

#define PELORIN_ENTITY(E, P, S)
// An empty optional goes through get and set unchanged, standing for "nothing stored".
#define PELORIN_ATTR_EX(E, n, N, T, D, I)                                            \
    std::optional<AttrType_##T> E::n() const { return get<AttrType_##T>(slot_##n); } \
    void E::set##N(const std::optional<AttrType_##T>& value) { set<AttrType_##T>(slot_##n, value); }
// The bodies stand here because the cast needs Dest as a complete class, while in the header a
// destination may only be forward declared at that point. The cast itself is unchecked and relies
// on the table naming the right destination.
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)                                     \
    Dest* E::n() const { return static_cast<Dest*>(toOne(slot_##n)); }               \
    void E::set##N(Dest* value) { setToOne(slot_##n, value); }
// The same four members come out for ordered and unordered relationships; the `ordered` argument
// matters only in the rows below.
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)                           \
    ObjectRange<Dest> E::n() const { return ObjectRange<Dest>(toMany(slot_##n)); }   \
    void E::add##N##Object(Dest* object) { addToMany(slot_##n, object); }            \
    void E::insert##N##Object(Dest* object, std::size_t index) {                     \
        insertToMany(slot_##n, object, index);                                       \
    }                                                                                \
    void E::remove##N##Object(Dest* object) { removeFromMany(slot_##n, object); }
// File types are stored as a 64-bit integer, so both directions convert between the bits and
// LPFileType, and an empty optional skips the conversion.
#define PELORIN_FILETYPE_ATTR(E, n, N)                                                           \
    std::optional<LPFileType> E::n() const {                                                     \
        const std::optional<std::int64_t> bits = get<std::int64_t>(slot_##n);                    \
        return bits ? std::optional(fileTypeFromBits(*bits)) : std::nullopt;                     \
    }                                                                                            \
    void E::set##N(const std::optional<LPFileType>& value) {                                     \
        set<std::int64_t>(slot_##n, value ? std::optional(fileTypeBits(*value)) : std::nullopt); \
    }
#define PELORIN_END(E)
#include "model/EntityTable.inc"

namespace {

// What each older model version lacks, as "Entity" or "Entity.key".
bool inVersion(std::string_view name, int version) {
    // The number is the first version that has the name: LPWebpPreset is left out of version 1 and
    // present from 2 on. A name not listed here belongs to every version. When an entity is added,
    // relationships that lead to it from older entities need a line too, or an older model would
    // point to an entity it lacks.
    static const std::map<std::string_view, int> added = {
        {"LPWebpPreset", 2},
        {"LPProjectSettings.webpPresets", 2},
    };
    auto it = added.find(name);
    return it == added.end() || version >= it->second;
}

// The stored name of an entity class; none for the root of every entity.
template <class T>
constexpr const char* storedNameOf() {
    // The branch not taken is dropped at compile time, so ManagedObject needs no entityName().
    if constexpr (std::is_same_v<T, ManagedObject>) {
        return "";
    } else {
        return T::entityName();
    }
}

// One line of the entity table: an entity (with the members that follow it up
// to the next entity) or one of its attributes and relationships. The table is
// constant data walked by plain loops: code generated per member would make
// one function of several thousand statements, which takes the optimiser
// minutes.
enum class RowKind : std::uint8_t { Entity, Attribute, ToOne, ToMany };

// One flat struct serves all kinds of row; fields that don't apply keep their defaults. The rows
// use designated initializers, which must follow the order of declaration, so moving a field here
// means moving it in the macros too.
struct Row {
    RowKind kind;
    const char* entity;
    const char* member;  // null for an entity
    // An entity's.
    const char* parent = nullptr;
    std::unique_ptr<ManagedObject> (*make)() = nullptr;
    // An attribute's.
    AttributeType type = AttributeType::String;
    // A function and not a Value, so that the rows stay compile-time constants; buildModel calls
    // it for each attribute it adds.
    Value (*defaultValue)() = nullptr;
    bool indexed = false;
    // A relationship's.
    const char* destination = nullptr;
    const char* inverse = nullptr;
    DeleteRule deleteRule = DeleteRule::Nullify;
    bool ordered = false;
    // A member's slot in the generated class.
    int* slot = nullptr;
};

constexpr Row kRows[] = {
#define PELORIN_ENTITY(E, P, S)                                                                         \
    {.kind = RowKind::Entity, .entity = S, .member = nullptr, .parent = storedNameOf<P>(), .make = [] { \
         return std::unique_ptr<ManagedObject>(new E());                                                \
     }},
#define PELORIN_ATTR_EX(E, n, N, T, D, I)     \
    {.kind = RowKind::Attribute,              \
     .entity = E::entityName(),               \
     .member = #n,                            \
     .type = AttributeType::T,                \
     .defaultValue = [] { return Value(D); }, \
     .indexed = I,                            \
     .slot = &E::slot_##n},
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule) \
    {.kind = RowKind::ToOne,                     \
     .entity = E::entityName(),                  \
     .member = #n,                               \
     .destination = Dest::entityName(),          \
     .inverse = inv,                             \
     .deleteRule = DeleteRule::rule,             \
     .slot = &E::slot_##n},
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, isOrdered) \
    {.kind = RowKind::ToMany,                                \
     .entity = E::entityName(),                              \
     .member = #n,                                           \
     .destination = Dest::entityName(),                      \
     .inverse = inv,                                         \
     .deleteRule = DeleteRule::rule,                         \
     .ordered = isOrdered,                                   \
     .slot = &E::slot_##n},
#define PELORIN_END(E)
#include "model/EntityTable.inc"
};

// Walks the rows once, with `cur` as the entity that the following members are added to. Gives
// null, after logging each problem, when finalize finds the model inconsistent.
std::shared_ptr<ObjectModel> buildModel(int version) {
    auto m = std::make_shared<ObjectModel>(version);
    EntityDescription* cur = nullptr;
    bool skip = false;
    for (const Row& row : kRows) {
        if (row.kind == RowKind::Entity) {
            // Decided anew at each entity row and kept up to the next, so all members of an entity
            // the version lacks are passed over and `cur` is not touched for them.
            skip = !inVersion(row.entity, version);
            if (!skip) {
                cur = &m->addEntity(row.entity, row.parent);
                cur->setFactory(row.make);
            }
            continue;
        }
        // A member can be missing although its entity is there: version 1 has LPProjectSettings
        // but not its "webpPresets".
        if (skip || !inVersion(std::string(row.entity) + "." + row.member, version)) continue;
        if (row.kind == RowKind::Attribute) {
            AttributeDescription a;
            a.name = row.member;
            a.type = row.type;
            a.defaultValue = row.defaultValue();
            a.indexed = row.indexed;
            cur->addAttribute(std::move(a));
        } else {
            RelationshipDescription r;
            r.name = row.member;
            r.destinationName = row.destination;
            r.inverseName = row.inverse;
            r.toMany = row.kind == RowKind::ToMany;
            r.ordered = row.ordered;
            r.deleteRule = row.deleteRule;
            cur->addRelationship(std::move(r));
        }
    }
    std::vector<std::string> problems = m->finalize();
    if (!problems.empty()) {
        for (const std::string& p : problems) std::cerr << "Project model: " << p << "\n";
        return nullptr;
    }
    return m;
}

// Needs a model that holds every row, which means the current version: in version 1 the lookup of
// LPWebpPreset gives null. The slots are static, one per class member and not per model, so the
// typed accessors use the current model's indexes.
void assignSlots(const ObjectModel& m) {
    for (const Row& row : kRows) {
        if (row.kind == RowKind::Entity) continue;
        const EntityDescription* entity = m.entity(row.entity);
        *row.slot = row.kind == RowKind::Attribute ? entity->attribute(row.member)->index
                                                   : entity->relationship(row.member)->index;
    }
}

}  // namespace

std::shared_ptr<const ObjectModel> projectObjectModel(int version) {
    // Initialized once, even with several threads calling, and before the version is looked at, so
    // a request for an older model fills the slots as well.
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
    // The map entry is created empty. If the build fails it stays null, and the next request for
    // that version tries again. The lock is held through the build, so two threads don't build the
    // same version.
    auto& slot = older[version];
    if (!slot) slot = buildModel(version);
    return slot;
}

}  // namespace pelorin
