// One member list per agent wire record, and the one coder that writes and
// reads every record from it.
//
// A record's source file lists its members once, in the order they are
// written, and lets the list define the record's coders:
//
//     auto membersOf(const AgentProjectSummary*) {
//         using R = AgentProjectSummary;
//         return std::tuple{required("path", &R::path), ..., optional("group", &R::group)};
//     }
//     PELORIN_WIRE_RECORD(AgentProjectSummary)
//
// defines toJson, fromJson, encodeAgentJson and decodeAgentJson of the
// record (PELORIN_WIRE_TEXT_RECORD also writeJson, the direct text writer
// of AgentJsonText.h). A member is one of
//
//     required(key, &R::m)   always written; reading fails when the key is
//                            missing (keyNotFound) or null (valueNotFound);
//     optional(key, &R::m)   a std::optional, written only when it holds a
//                            value; missing or null reads as none;
//     defaulted(key, &R::m)  always written; missing or null leaves the
//                            value the record is made with.
//
// The member's type picks its coding (texts, booleans, numbers, lists, maps
// of texts, setting values, and records through their own toJson/fromJson);
// a third argument gives it where the type alone does not say it: filePath()
// for file-system paths, rawEnum(parser) for enumerations, a record's own
// coding for a member with special rules. .adjusted(f) passes a value read
// through f (a clamp); .leftOutWhen(f) leaves a value out of the output.
//
// A coding is a value with tree(v) (the JSON tree), text(out, v) (the same
// bytes written straight into a string) and read(json, path).
//
// Included only by source files: it brings in nlohmann/json.
#pragma once

#include "agent/wire/AgentJsonText.h"
#include "agent/wire/AgentWireJson.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace pelorin::wirejson {

// ---- codings of values ----

// Texts, booleans and numbers.
template <class T>
struct PlainCoding {
    using Value = T;
    Json tree(const T& v) const { return Json(v); }
    void text(std::string& out, const T& v) const {
        if constexpr (std::is_same_v<T, bool>) out += v ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::string>) appendString(out, v);
        else if constexpr (std::is_same_v<T, double>) appendDouble(out, v);
        else if constexpr (std::is_signed_v<T>) appendInteger(out, v);
        else appendUnsigned(out, v);
    }
    T read(const Json& j, const CodingPath& path) const {
        if constexpr (std::is_same_v<T, bool>) return readBool(j, path);
        else if constexpr (std::is_same_v<T, std::string>) return readString(j, path);
        else if constexpr (std::is_same_v<T, double>) return readDouble(j, path);
        else if constexpr (std::is_signed_v<T>) return readInt(j, path);
        else return readUInt(j, path);
    }
};

// A file-system path sent by a peer: a text that holds no NUL.
struct PathCoding : PlainCoding<std::string> {
    std::string read(const Json& j, const CodingPath& path) const { return readPath(j, path); }
};

// An enumeration written as its raw value; any other text is corrupt data.
template <class E>
struct EnumCoding {
    using Value = E;
    std::optional<E> (*parse)(std::string_view);
    Json tree(E v) const { return Json(rawValue(v)); }
    void text(std::string& out, E v) const { appendString(out, rawValue(v)); }
    E read(const Json& j, const CodingPath& path) const { return enumReader(parse)(j, path); }
};

struct SettingValueCoding {
    using Value = AgentSettingValue;
    Json tree(const AgentSettingValue& v) const { return settingValueToJson(v); }
    void text(std::string& out, const AgentSettingValue& v) const { appendSettingValue(out, v); }
    AgentSettingValue read(const Json& j, const CodingPath& path) const { return readSettingValue(j, path); }
};

// A record coded by its own toJson/fromJson (and writeJson, where it has
// one), found by argument-dependent lookup.
template <class T>
struct RecordCoding {
    using Value = T;
    Json tree(const T& v) const { return toJson(v); }
    void text(std::string& out, const T& v) const {
        if constexpr (requires { writeJson(out, v); }) writeJson(out, v);
        else out += dump(toJson(v));
    }
    T read(const Json& j, const CodingPath& path) const { return fromJson(j, path, static_cast<T*>(nullptr)); }
};

template <class Element>
struct ListCoding {
    using Value = std::vector<typename Element::Value>;
    Element element{};
    Json tree(const Value& items) const {
        Json out = Json::array();
        for (const auto& item : items) out.push_back(element.tree(item));
        return out;
    }
    void text(std::string& out, const Value& items) const {
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ',';
            element.text(out, items[i]);
        }
        out += ']';
    }
    Value read(const Json& j, const CodingPath& path) const {
        return readArray<typename Element::Value>(j, path, [this](const Json& e, const CodingPath& p) { return element.read(e, p); });
    }
};

// An object with any keys, all of whose values have one coding.
template <class Element>
struct MapCoding {
    using Value = std::map<std::string, typename Element::Value>;
    Element element{};
    Json tree(const Value& map) const {
        Json out = Json::object();
        for (const auto& [k, v] : map) out[k] = element.tree(v);
        return out;
    }
    void text(std::string& out, const Value& map) const {
        out += '{';
        bool first = true;
        for (const auto& [k, v] : map) {
            if (!first) out += ',';
            first = false;
            appendString(out, k);
            out += ':';
            element.text(out, v);
        }
        out += '}';
    }
    Value read(const Json& j, const CodingPath& path) const {
        requireObject(j, path);
        Value out;
        for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = element.read(it.value(), appending(path, it.key()));
        return out;
    }
};

namespace detail {
template <class T>
struct DefaultCodingOf {
    using type = RecordCoding<T>;
};
template <class T>
    requires(std::is_arithmetic_v<T> || std::is_same_v<T, std::string>)
struct DefaultCodingOf<T> {
    using type = PlainCoding<T>;
};
template <>
struct DefaultCodingOf<AgentSettingValue> {
    using type = SettingValueCoding;
};
template <class T>
struct DefaultCodingOf<std::vector<T>> {
    using type = ListCoding<typename DefaultCodingOf<T>::type>;
};
template <class T>
struct DefaultCodingOf<std::map<std::string, T>> {
    using type = MapCoding<typename DefaultCodingOf<T>::type>;
};
} // namespace detail

// The coding a value of type T has unless its member names another.
template <class T>
using DefaultCoding = typename detail::DefaultCodingOf<T>::type;

inline PathCoding filePath() { return {}; }
inline ListCoding<PathCoding> filePathList() { return {}; }
template <class E>
EnumCoding<E> rawEnum(std::optional<E> (*parse)(std::string_view)) {
    return {parse};
}
template <class Element>
ListCoding<Element> listOf(Element element) {
    return {element};
}

// ---- members ----

enum class Presence { required, optional, defaulted };

template <Presence P, class Record, class Field, class Coding>
struct Member {
    using Value = typename Coding::Value;

    const char* key;
    Field Record::*field;
    Coding coding;
    Value (*adjust)(Value) = nullptr;
    bool (*leaveOut)(const Value&) = nullptr;

    Member adjusted(Value (*f)(Value)) const {
        Member m = *this;
        m.adjust = f;
        return m;
    }
    Member leftOutWhen(bool (*f)(const Value&)) const {
        Member m = *this;
        m.leaveOut = f;
        return m;
    }

    // The value to write, or nothing when it is left out.
    const Value* written(const Record& r) const {
        const Field& v = r.*field;
        const Value* p;
        if constexpr (P == Presence::optional) p = v ? &*v : nullptr;
        else p = &v;
        if (p && leaveOut && leaveOut(*p)) return nullptr;
        return p;
    }
    void putTree(Json& object, const Record& r) const {
        if (const Value* v = written(r)) object[key] = coding.tree(*v);
    }
    void putText(std::string& out, bool& first, const Record& r) const {
        const Value* v = written(r);
        if (!v) return;
        if (!first) out += ',';
        first = false;
        appendString(out, key);
        out += ':';
        coding.text(out, *v);
    }
    void read(const ObjectReader& reader, Record& r) const {
        auto readValue = [this](const Json& j, const CodingPath& path) -> Value {
            Value v = coding.read(j, path);
            return adjust ? adjust(std::move(v)) : v;
        };
        if constexpr (P == Presence::required) {
            r.*field = reader.required<Value>(key, readValue);
        } else if constexpr (P == Presence::optional) {
            r.*field = reader.optional<Value>(key, readValue);
        } else {
            if (auto v = reader.optional<Value>(key, readValue)) r.*field = std::move(*v);
        }
    }
};

namespace detail {
template <class T>
struct OptionalValue;
template <class T>
struct OptionalValue<std::optional<T>> {
    using type = T;
};
} // namespace detail

template <class R, class V, class C = DefaultCoding<V>>
Member<Presence::required, R, V, C> required(const char* key, V R::*field, C coding = {}) {
    return {key, field, coding};
}
template <class R, class V, class C = DefaultCoding<V>>
Member<Presence::defaulted, R, V, C> defaulted(const char* key, V R::*field, C coding = {}) {
    return {key, field, coding};
}
template <class R, class V, class C = DefaultCoding<typename detail::OptionalValue<V>::type>>
Member<Presence::optional, R, V, C> optional(const char* key, V R::*field, C coding = {}) {
    return {key, field, coding};
}

// ---- records ----

// The coding of a record of type R from its member list: an object with the
// members in list order.
template <class R, class Members>
struct ObjectCoding {
    using Value = R;
    Members members;

    Json tree(const R& r) const {
        Json object = Json::object();
        std::apply([&](const auto&... m) { (m.putTree(object, r), ...); }, members);
        return object;
    }
    void text(std::string& out, const R& r) const {
        out += '{';
        bool first = true;
        std::apply([&](const auto&... m) { (m.putText(out, first, r), ...); }, members);
        out += '}';
    }
    R read(const Json& j, const CodingPath& path) const {
        ObjectReader reader(j, path);
        R r;
        std::apply([&](const auto&... m) { (m.read(reader, r), ...); }, members);
        return r;
    }
};

template <class R, class Members>
ObjectCoding<R, Members> objectCoding(Members members) {
    return {std::move(members)};
}

} // namespace pelorin::wirejson

// Defines decodeAgentJson/encodeAgentJson of Type from its toJson and
// fromJson.
#define PELORIN_AGENT_CODING(Type)                                                               \
    template <>                                                                                  \
    Type decodeAgentJson<Type>(std::string_view text) {                                          \
        return fromJson(wirejson::parseBody(text), wirejson::CodingPath{}, static_cast<Type*>(nullptr)); \
    }                                                                                            \
    template <>                                                                                  \
    std::string encodeAgentJson<Type>(const Type& record) {                                      \
        return wirejson::dump(toJson(record));                                                   \
    }

// Defines toJson, fromJson, encodeAgentJson and decodeAgentJson of Type
// from a coding of it.
#define PELORIN_WIRE_CODING(Type, coding)                                                           \
    wirejson::Json toJson(const Type& value) { return (coding).tree(value); }                       \
    Type fromJson(const wirejson::Json& j, const wirejson::CodingPath& path, Type*) {               \
        return (coding).read(j, path);                                                              \
    }                                                                                               \
    PELORIN_AGENT_CODING(Type)

// The same from the record's member list, membersOf(const Type*).
#define PELORIN_WIRE_RECORD(Type) \
    PELORIN_WIRE_CODING(Type, wirejson::objectCoding<Type>(membersOf(static_cast<const Type*>(nullptr))))

// The same, and writeJson, the record's direct text writer.
#define PELORIN_WIRE_TEXT_RECORD(Type)                                                              \
    PELORIN_WIRE_RECORD(Type)                                                                       \
    void writeJson(std::string& out, const Type& value) {                                           \
        wirejson::objectCoding<Type>(membersOf(static_cast<const Type*>(nullptr))).text(out, value); \
    }
