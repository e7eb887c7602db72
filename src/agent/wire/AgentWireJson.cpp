#include "agent/wire/AgentWireJson.h"

#include "agent/wire/AgentWireCodingImpl.h"

#include <cmath>
#include <limits>

namespace pelorin {

AgentDecodingError::AgentDecodingError(Kind kind, std::vector<std::string> codingPath, std::string description)
    : std::runtime_error(std::move(description)), kind_(kind), codingPath_(std::move(codingPath)) {}

std::string AgentDecodingError::joinedPath() const {
    std::string out;
    for (std::size_t i = 0; i < codingPath_.size(); ++i) {
        if (i) out += '.';
        out += codingPath_[i];
    }
    return out;
}

namespace wirejson {

CodingPath appending(const CodingPath& path, std::string key) {
    CodingPath out = path;
    out.push_back(std::move(key));
    return out;
}

void throwTypeMismatch(const CodingPath& path) {
    throw AgentDecodingError(AgentDecodingError::Kind::typeMismatch, path, "The value has the wrong type.");
}
void throwValueNotFound(const CodingPath& path) {
    throw AgentDecodingError(AgentDecodingError::Kind::valueNotFound, path, "A value was expected but null was found.");
}
void throwKeyNotFound(const std::string& key) {
    throw AgentDecodingError(AgentDecodingError::Kind::keyNotFound, {key}, "No value is associated with key " + key + ".");
}
void throwDataCorrupted(const CodingPath& path, std::string description) {
    throw AgentDecodingError(AgentDecodingError::Kind::dataCorrupted, path, std::move(description));
}

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

std::optional<std::int64_t> exactInt(const Json& j) {
    if (j.is_number_unsigned()) {
        auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (j.is_number_integer()) return j.get<std::int64_t>();
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoTo63 || d >= kTwoTo63) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

void checkFinite(const Json& j) {
    if (j.is_number_float()) {
        if (!std::isfinite(j.get<double>())) throw AgentEncodingError("A number that is not finite cannot be written as JSON.");
    } else if (j.is_structured()) {
        for (const auto& child : j) checkFinite(child);
    }
}

} // namespace

std::string readString(const Json& j, const CodingPath& path) {
    if (!j.is_string()) throwTypeMismatch(path);
    return j.get<std::string>();
}

bool readBool(const Json& j, const CodingPath& path) {
    if (!j.is_boolean()) throwTypeMismatch(path);
    return j.get<bool>();
}

std::int64_t readInt(const Json& j, const CodingPath& path) {
    if (!j.is_number()) throwTypeMismatch(path);
    auto v = exactInt(j);
    if (!v) throwDataCorrupted(path, "The number does not fit a whole number of 64 bits.");
    return *v;
}

std::uint64_t readUInt(const Json& j, const CodingPath& path) {
    if (!j.is_number()) throwTypeMismatch(path);
    if (j.is_number_unsigned()) return j.get<std::uint64_t>();
    if (j.is_number_integer()) {
        auto v = j.get<std::int64_t>();
        if (v < 0) throwDataCorrupted(path, "The number does not fit an unsigned whole number of 64 bits.");
        return static_cast<std::uint64_t>(v);
    }
    double d = j.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d || d < 0 || d >= kTwoTo64)
        throwDataCorrupted(path, "The number does not fit an unsigned whole number of 64 bits.");
    return static_cast<std::uint64_t>(d);
}

double readDouble(const Json& j, const CodingPath& path) {
    if (!j.is_number()) throwTypeMismatch(path);
    return j.get<double>();
}

std::vector<std::string> readStringList(const Json& j, const CodingPath& path) {
    return readArray<std::string>(j, path, readString);
}

AgentSettingValue readSettingValue(const Json& j, const CodingPath& path) {
    if (j.is_null()) return AgentSettingValue::absent();
    if (j.is_array()) {
        std::vector<std::string> items;
        for (const auto& e : j) {
            if (!e.is_string()) throwDataCorrupted(path, kAgentSettingValueReadFailure);
            items.push_back(e.get<std::string>());
        }
        return AgentSettingValue::list(std::move(items));
    }
    if (j.is_boolean()) return AgentSettingValue::boolean(j.get<bool>());
    if (j.is_number()) {
        if (auto i = exactInt(j)) return AgentSettingValue::integer(*i);
        return AgentSettingValue::decimal(j.get<double>());
    }
    if (j.is_string()) return AgentSettingValue::text(j.get<std::string>());
    throwDataCorrupted(path, kAgentSettingValueReadFailure);
}

AgentSettingValueMap readValueMap(const Json& j, const CodingPath& path) {
    if (!j.is_object()) throwTypeMismatch(path);
    AgentSettingValueMap out;
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = readSettingValue(it.value(), appending(path, it.key()));
    return out;
}

std::map<std::string, std::string> readStringMap(const Json& j, const CodingPath& path) {
    if (!j.is_object()) throwTypeMismatch(path);
    std::map<std::string, std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out[it.key()] = readString(it.value(), appending(path, it.key()));
    return out;
}

Json settingValueToJson(const AgentSettingValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, AgentSettingValue::Absent>) {
                return nullptr;
            } else if constexpr (std::is_same_v<V, double>) {
                if (!std::isfinite(v)) throw AgentEncodingError("A setting value that is not finite cannot be written.");
                return v;
            } else {
                return v;
            }
        },
        value.storage());
}

Json valueMapToJson(const AgentSettingValueMap& map) {
    Json out = Json::object();
    for (const auto& [k, v] : map) out[k] = settingValueToJson(v);
    return out;
}

Json stringMapToJson(const std::map<std::string, std::string>& map) {
    Json out = Json::object();
    for (const auto& [k, v] : map) out[k] = v;
    return out;
}

ObjectReader::ObjectReader(const Json& j, CodingPath path) : object_(j), path_(std::move(path)) {
    if (!j.is_object()) throwTypeMismatch(path_);
}

const Json* ObjectReader::find(const char* key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
}

Json parseBody(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error&) {
        throwDataCorrupted({}, "The given data was not valid JSON.");
    }
}

std::string dump(const Json& j) {
    checkFinite(j);
    std::string raw = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(raw.size() + 8);
    for (char c : raw) {
        if (c == '/') out += "\\/";
        else out += c;
    }
    return out;
}

} // namespace wirejson

// ---- setting values and descriptors ----

namespace {
constexpr std::string_view kValueTypeRaw[] = {"boolean", "integer", "decimal", "text",
                                               "date",    "binary",  "stringList", "unsupported"};
constexpr std::string_view kScopeRaw[] = {"project", "language", "group", "namedRow", "file"};
constexpr std::string_view kPropagationRaw[] = {"projectOnly", "copiedToExistingFiles", "newFilesOnly"};

template <class E, std::size_t N>
std::optional<E> fromRawTable(const std::string_view (&table)[N], std::string_view raw) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == raw) return static_cast<E>(i);
    return std::nullopt;
}
} // namespace

std::string_view rawValue(AgentSettingValueType v) { return kValueTypeRaw[static_cast<int>(v)]; }
std::string_view rawValue(AgentSettingScope v) { return kScopeRaw[static_cast<int>(v)]; }
std::string_view rawValue(AgentSettingPropagation v) { return kPropagationRaw[static_cast<int>(v)]; }
std::optional<AgentSettingValueType> agentSettingValueTypeFromRaw(std::string_view raw) {
    return fromRawTable<AgentSettingValueType>(kValueTypeRaw, raw);
}
std::optional<AgentSettingScope> agentSettingScopeFromRaw(std::string_view raw) {
    return fromRawTable<AgentSettingScope>(kScopeRaw, raw);
}
std::optional<AgentSettingPropagation> agentSettingPropagationFromRaw(std::string_view raw) {
    return fromRawTable<AgentSettingPropagation>(kPropagationRaw, raw);
}

using namespace wirejson;

Json toJson(const AgentSettingValue& v) { return settingValueToJson(v); }
AgentSettingValue fromJson(const Json& j, const CodingPath& path, AgentSettingValue*) { return readSettingValue(j, path); }

Json toJson(const AgentSettingValueMap& m) { return valueMapToJson(m); }
AgentSettingValueMap fromJson(const Json& j, const CodingPath& path, AgentSettingValueMap*) { return readValueMap(j, path); }

Json toJson(const AgentSettingDescriptor& d) {
    Json j = Json::object();
    j["name"] = d.name;
    j["scope"] = rawValue(d.scope);
    if (d.language) j["language"] = *d.language;
    if (d.group) j["group"] = *d.group;
    if (d.rowIdentityName) j["rowIdentityName"] = *d.rowIdentityName;
    j["valueType"] = rawValue(d.valueType);
    j["propagation"] = rawValue(d.propagation);
    j["isOptional"] = d.isOptional;
    return j;
}

AgentSettingDescriptor fromJson(const Json& j, const CodingPath& path, AgentSettingDescriptor*) {
    ObjectReader r(j, path);
    AgentSettingDescriptor d;
    d.name = r.requiredString("name");
    d.scope = r.required<AgentSettingScope>("scope", enumReader(agentSettingScopeFromRaw));
    d.language = r.string("language");
    d.group = r.string("group");
    d.rowIdentityName = r.string("rowIdentityName");
    d.valueType = r.required<AgentSettingValueType>("valueType", enumReader(agentSettingValueTypeFromRaw));
    d.propagation = r.required<AgentSettingPropagation>("propagation", enumReader(agentSettingPropagationFromRaw));
    d.isOptional = r.requiredBool("isOptional");
    return d;
}

Json toJson(const AgentSettingDescriptorList& list) {
    return arrayToJson(list, [](const AgentSettingDescriptor& d) { return toJson(d); });
}
AgentSettingDescriptorList fromJson(const Json& j, const CodingPath& path, AgentSettingDescriptorList*) {
    return readArray<AgentSettingDescriptor>(
        j, path, [](const Json& e, const CodingPath& p) { return fromJson(e, p, (AgentSettingDescriptor*)nullptr); });
}

PELORIN_AGENT_CODING(AgentSettingValue)
PELORIN_AGENT_CODING(AgentSettingValueMap)
PELORIN_AGENT_CODING(AgentSettingDescriptor)
PELORIN_AGENT_CODING(AgentSettingDescriptorList)

} // namespace pelorin
