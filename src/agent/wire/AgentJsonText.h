// Writing agent records as JSON text straight into a string, without
// building a JSON tree first, byte for byte as wirejson::dump() writes the
// tree of the same record: compact, "/" escaped as "\/", control characters
// escaped, invalid UTF-8 replaced by U+FFFD, numbers formatted alike, and
// non-finite numbers refused with AgentEncodingError.
//
// A record that is written both ways lists its members once, in a function
// template found by argument-dependent lookup:
//
//     template <class Members>
//     void jsonMembers(const Record& r, Members& m) {
//         m("name", r.name);                         // always written
//         m.optional("group", presentValue(r.group)); // left out when null
//     }
//
// toJson(record) is then treeOf(record) and the direct writer
// writeObject(out, record): both walk the same list, so the names, their
// order and what is left out cannot drift apart.
//
// Included only by source files: it brings in nlohmann/json.
#pragma once

#include "agent/wire/AgentWireJson.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pelorin::wirejson {

// The quoted, escaped text of a string.
void appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, std::int64_t value);
void appendUnsigned(std::string& out, std::uint64_t value);
// Throws AgentEncodingError for a number that is not finite.
void appendDouble(std::string& out, double value);
void appendSettingValue(std::string& out, const AgentSettingValue& value);
void appendValueMap(std::string& out, const AgentSettingValueMap& map);

template <class T>
const T* presentValue(const std::optional<T>& value) {
    return value ? &*value : nullptr;
}

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
constexpr bool isPlainValue = std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_same_v<T, std::string> ||
                              std::is_same_v<T, std::string_view>;
} // namespace detail

// The tree of one member value: plain values and lists of texts as they are,
// setting maps as valueMapToJson writes them, lists element by element,
// records through their toJson (or, for records coded by nlohmann's own
// to_json, such as log entries, through that).
template <class T>
Json treeValue(const T& value) {
    if constexpr (detail::isPlainValue<T> || std::is_same_v<T, std::vector<std::string>>) {
        return Json(value);
    } else if constexpr (std::is_same_v<T, AgentSettingValueMap>) {
        return valueMapToJson(value);
    } else if constexpr (detail::IsVector<T>::value) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(treeValue(item));
        return out;
    } else if constexpr (std::is_constructible_v<Json, const T&>) {
        return Json(value);
    } else {
        return toJson(value);
    }
}

// The text of one member value, the same as dump(treeValue(value)).
template <class T>
void appendValue(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        appendInteger(out, value);
    } else if constexpr (std::is_integral_v<T>) {
        appendUnsigned(out, value);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        appendString(out, value);
    } else if constexpr (std::is_same_v<T, AgentSettingValueMap>) {
        appendValueMap(out, value);
    } else if constexpr (detail::IsVector<T>::value) {
        out += '[';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ',';
            first = false;
            appendValue(out, item);
        }
        out += ']';
    } else if constexpr (std::is_constructible_v<Json, const T&>) {
        out += dump(Json(value));
    } else {
        writeJson(out, value);
    }
}

// Builds the object tree of a record from its member list.
class TreeMembers {
public:
    template <class T>
    void operator()(const char* key, const T& value) {
        object_[key] = treeValue(value);
    }
    template <class T>
    void optional(const char* key, const T* value) {
        if (value) (*this)(key, *value);
    }
    Json take() { return std::move(object_); }

private:
    Json object_ = Json::object();
};

// Writes the members of a record's object as text, between braces the
// caller writes.
class TextMembers {
public:
    explicit TextMembers(std::string& out) : out_(out) {}
    template <class T>
    void operator()(const char* key, const T& value) {
        if (!first_) out_ += ',';
        first_ = false;
        appendString(out_, key);
        out_ += ':';
        appendValue(out_, value);
    }
    template <class T>
    void optional(const char* key, const T* value) {
        if (value) (*this)(key, *value);
    }

private:
    std::string& out_;
    bool first_ = true;
};

template <class Record>
Json treeOf(const Record& record) {
    TreeMembers members;
    jsonMembers(record, members);
    return members.take();
}

template <class Record>
void writeObject(std::string& out, const Record& record) {
    out += '{';
    TextMembers members(out);
    jsonMembers(record, members);
    out += '}';
}

} // namespace pelorin::wirejson
