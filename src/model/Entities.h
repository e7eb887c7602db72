#pragma once
// The project model's entity classes, generated from EntityTable.inc: one
// class per entity with typed accessors for every attribute and
// relationship, named as the entity's keys. Each class has entityName().
//
//   attribute `name`:    std::optional<T> name() const; void setName(std::optional<T>)
//   to-one `name`:       Destination* name() const; void setName(Destination*)
//   to-many `name`:      ObjectRange<Destination> name() const;
//                        addNameObject, insertNameObject(o, index), removeNameObject
//
// Setting one end of a relationship keeps its inverse. Behaviour of the
// classes (configuration-file dictionaries and so on) lives in free functions
// of other files.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectModel.h"

namespace pelorin {

// The version of the model below; files of older versions are migrated.
inline constexpr int kCurrentModelVersion = 2;

using AttrType_Boolean = bool;
using AttrType_Integer = std::int64_t;
using AttrType_Double = double;
using AttrType_String = std::string;
using AttrType_Date = Date;
using AttrType_Binary = Bytes;
using AttrType_StringList = std::vector<std::string>;
using AttrType_Transformable = Bytes;

#define PELORIN_ENTITY(E, P) class E;
#define PELORIN_ATTR_EX(E, n, N, T, D, I)
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)
#define PELORIN_END(E)
#include "model/EntityTable.inc"

#define PELORIN_ENTITY(E, P)                                      \
    class E : public P {                                          \
    public:                                                       \
        static constexpr const char* entityName() { return #E; }
#define PELORIN_ATTR_EX(E, n, N, T, D, I)                         \
    std::optional<AttrType_##T> n() const;                        \
    void set##N(const std::optional<AttrType_##T>& value);        \
    static inline int slot_##n = -1;
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)                  \
    Dest* n() const;                                              \
    void set##N(Dest* value);                                     \
    static inline int slot_##n = -1;
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)        \
    ObjectRange<Dest> n() const;                                  \
    void add##N##Object(Dest* object);                            \
    void insert##N##Object(Dest* object, std::size_t index);      \
    void remove##N##Object(Dest* object);                         \
    static inline int slot_##n = -1;
#define PELORIN_END(E) };
#include "model/EntityTable.inc"

// The object model of `version` (the current one by default), built once and
// shared. Null when the table is inconsistent (the problems are logged).
std::shared_ptr<const ObjectModel> projectObjectModel(int version = kCurrentModelVersion);

}  // namespace pelorin
