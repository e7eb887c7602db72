#pragma once
// The project model's entity classes, generated from EntityTable.inc: one
// class per entity with typed accessors for every attribute and
// relationship, named as the entity's keys. Each class has entityName(), the
// name the files store (the table's stored-name column).
//
//   attribute `name`:    std::optional<T> name() const; void setName(std::optional<T>)
//   enumerated `name`:   besides: Enum nameOr(Enum fallback) const (the stored
//                        number as an Enum, `fallback` when none is stored);
//                        void setName(Enum)
//   environment-dependent `name` (an EnvironmentalBool): besides:
//                        EnvironmentalBool nameOr(whenNone, whenUnknown) const
//                        (`whenUnknown` for a number outside 0 to 3);
//                        void setName(EnvironmentalBool)
//   flag set `name`:     besides: bool nameHas(Flag) const (false when none
//                        is stored)
//   file type `name`:    std::optional<LPFileType> name() const;
//                        void setName(std::optional<LPFileType>)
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

#include "model/EntityEnums.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectModel.h"
#include "shared/LPConstants.h"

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

#define PELORIN_ENTITY(E, P, S) class E;
#define PELORIN_ATTR_EX(E, n, N, T, D, I)
#define PELORIN_TO_ONE(E, n, N, Dest, inv, rule)
#define PELORIN_TO_MANY(E, n, N, Dest, inv, rule, ordered)
#define PELORIN_END(E)
#include "model/EntityTable.inc"

#define PELORIN_ENTITY(E, P, S) \
    class E : public P {        \
    public:                     \
        static constexpr const char* entityName() { return S; }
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
#define PELORIN_ENUM_ATTR(E, n, N, Enum)                                                       \
    PELORIN_ATTR_EX(E, n, N, Integer, Value(), false)                                           \
    Enum n##Or(Enum fallback) const {                                                           \
        const std::optional<std::int64_t> stored = n();                                         \
        return stored ? static_cast<Enum>(*stored) : fallback;                                  \
    }                                                                                           \
    void set##N(Enum value) { set##N(std::optional<std::int64_t>(static_cast<std::int64_t>(value))); }
#define PELORIN_ENVBOOL_ATTR(E, n, N)                                                          \
    PELORIN_ATTR_EX(E, n, N, Integer, Value(), false)                                          \
    EnvironmentalBool n##Or(EnvironmentalBool whenNone, EnvironmentalBool whenUnknown) const { \
        return environmentalBoolFromStored(n(), whenNone, whenUnknown);                        \
    }                                                                                          \
    void set##N(EnvironmentalBool value) {                                                     \
        set##N(std::optional<std::int64_t>(static_cast<std::int64_t>(value)));                 \
    }
#define PELORIN_FLAGS_ATTR(E, n, N, Flag)                                                       \
    PELORIN_ATTR_EX(E, n, N, Integer, Value(), false)                                           \
    bool n##Has(Flag flag) const { return (n().value_or(0) & static_cast<std::int64_t>(flag)) != 0; }
#define PELORIN_FILETYPE_ATTR(E, n, N)                   \
    std::optional<LPFileType> n() const;                 \
    void set##N(const std::optional<LPFileType>& value); \
    static inline int slot_##n = -1;
#include "model/EntityTable.inc"

// The object model of `version` (the current one by default), built once and
// shared. Null when the table is inconsistent (the problems are logged).
std::shared_ptr<const ObjectModel> projectObjectModel(int version = kCurrentModelVersion);

}  // namespace pelorin
