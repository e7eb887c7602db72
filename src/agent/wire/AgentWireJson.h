// JSON coding helpers shared by the agent wire records. Included only by
// source files: it brings in nlohmann/json.
#pragma once

#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentSettingValue.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::wirejson {

using Json = nlohmann::ordered_json;
using CodingPath = std::vector<std::string>;

CodingPath appending(const CodingPath& path, std::string key);

[[noreturn]] void throwTypeMismatch(const CodingPath& path);
[[noreturn]] void throwValueNotFound(const CodingPath& path);
[[noreturn]] void throwKeyNotFound(const std::string& key);
[[noreturn]] void throwDataCorrupted(const CodingPath& path, const std::string& description);

// Raises valueNotFound for a null and typeMismatch for any other value that
// is not an object.
void requireObject(const Json& j, const CodingPath& path);

// Scalar readers of one JSON value at a coding path. Each throws the
// decoding error a strict reader would raise for a value of the wrong type.
std::string readString(const Json& j, const CodingPath& path);
bool readBool(const Json& j, const CodingPath& path);
std::int64_t readInt(const Json& j, const CodingPath& path);
std::uint64_t readUInt(const Json& j, const CodingPath& path);
double readDouble(const Json& j, const CodingPath& path);
AgentSettingValue readSettingValue(const Json& j, const CodingPath& path);
// A file-system path sent by a peer: a text without NUL characters (the
// system would cut the path at the first one and act on another file).
std::string readPath(const Json& j, const CodingPath& path);

Json settingValueToJson(const AgentSettingValue& value);

// Reads the members of one JSON object. Lenient accessors return nothing for
// an absent member or a null; required accessors raise keyNotFound or
// valueNotFound. A present member of the wrong type raises typeMismatch. A
// null inside a list or map raises valueNotFound at its position.
class ObjectReader {
public:
    ObjectReader(const Json& j, CodingPath path);

    const Json* find(const char* key) const;
    const CodingPath& path() const { return path_; }
    CodingPath pathOf(const char* key) const { return appending(path_, key); }

    template <class T, class F>
    std::optional<T> optional(const char* key, F read) const {
        const Json* v = find(key);
        if (!v) return std::nullopt;
        return read(*v, pathOf(key));
    }
    template <class T, class F>
    T required(const char* key, F read) const {
        auto it = object_.find(key);
        if (it == object_.end()) throwKeyNotFound(key);
        if (it->is_null()) throwValueNotFound(pathOf(key));
        return read(*it, pathOf(key));
    }

private:
    const Json& object_;
    CodingPath path_;
};

// Reads an enumeration from its raw string; any other string is corrupt data.
template <class E>
auto enumReader(std::optional<E> (*parse)(std::string_view)) {
    return [parse](const Json& j, const CodingPath& path) -> E {
        std::string raw = readString(j, path);
        auto value = parse(raw);
        if (!value) throwDataCorrupted(path, "Cannot initialize from invalid value " + raw);
        return *value;
    };
}

template <class T, class F>
std::vector<T> readArray(const Json& j, const CodingPath& path, F readElement) {
    if (j.is_null()) throwValueNotFound(path);
    if (!j.is_array()) throwTypeMismatch(path);
    std::vector<T> out;
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) out.push_back(readElement(j[i], appending(path, std::to_string(i))));
    return out;
}

// Parses a body, raising dataCorrupted with an empty path when it is not JSON,
// and at the member's path when a number in it is out of range.
Json parseBody(std::string_view text);
// Compact output; slashes escaped; raises AgentEncodingError on a non-finite number.
std::string dump(const Json& j);

} // namespace pelorin::wirejson

// Defines rawValue(Enum) and a parser from raw text over a table of names in
// case order.
#define PELORIN_RAW_ENUM(Enum, parserName, ...)                                                 \
    namespace {                                                                                  \
    constexpr std::string_view k##Enum##Raw[] = {__VA_ARGS__};                                   \
    }                                                                                            \
    std::string_view rawValue(Enum v) { return k##Enum##Raw[static_cast<int>(v)]; }             \
    std::optional<Enum> parserName(std::string_view raw) {                                       \
        for (std::size_t i = 0; i < std::size(k##Enum##Raw); ++i)                                \
            if (k##Enum##Raw[i] == raw) return static_cast<Enum>(i);                             \
        return std::nullopt;                                                                     \
    }
