// One setting value as it travels on the agent interface, and the
// descriptors of settings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelorin {

// A bare JSON value: boolean, integer, decimal, text, list of texts or null.
class AgentSettingValue {
public:
    // An empty type with its own equality, because the variant's == needs one for each
    // alternative. Two absent values therefore compare equal.
    struct Absent {
        bool operator==(const Absent&) const = default;
    };
    using Storage = std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, Absent>;
    // The order must match the alternatives of Storage, since kind() turns the variant's index
    // straight into a Case. Text is fourth in both, so index 3 reads as Case::text; moving an
    // entry in one list alone would mislabel values without a compile error.
    enum class Case { boolean, integer, decimal, text, list, absent };

    // Names Absent explicitly, since a default-built variant would hold its first alternative, the
    // boolean false.
    AgentSettingValue() : storage_(Absent{}) {}
    // The factories pick the alternative by position, so no implicit conversion can choose another
    // one. The indexes must move along with any reordering of Storage.
    static AgentSettingValue boolean(bool v) { return AgentSettingValue(Storage(std::in_place_index<0>, v)); }
    static AgentSettingValue integer(std::int64_t v) { return AgentSettingValue(Storage(std::in_place_index<1>, v)); }
    static AgentSettingValue decimal(double v) { return AgentSettingValue(Storage(std::in_place_index<2>, v)); }
    static AgentSettingValue text(std::string v) { return AgentSettingValue(Storage(std::in_place_index<3>, std::move(v))); }
    static AgentSettingValue list(std::vector<std::string> v) {
        return AgentSettingValue(Storage(std::in_place_index<4>, std::move(v)));
    }
    static AgentSettingValue absent() { return AgentSettingValue(); }

    Case kind() const { return static_cast<Case>(storage_.index()); }
    bool isAbsent() const { return kind() == Case::absent; }
    const Storage& storage() const { return storage_; }

    // Same case and equal payloads; decimals compare numerically.
    bool operator==(const AgentSettingValue& other) const { return storage_ == other.storage_; }

private:
    // Private, so outside code builds values through the named factories and states the case it
    // means.
    explicit AgentSettingValue(Storage s) : storage_(std::move(s)) {}
    Storage storage_;
};

using AgentSettingValueMap = std::map<std::string, AgentSettingValue>;

// The test spells this text out instead of using the constant, so a new wording has to be changed
// there too.
inline constexpr const char* kAgentSettingValueReadFailure =
    "A setting's value must be a boolean, a number, a string or null.";

// Not interchangeable with AgentSettingValue::Case by number: the first four agree, but position 4
// is date here and list there.
enum class AgentSettingValueType { boolean, integer, decimal, text, date, binary, stringList, unsupported };
enum class AgentSettingScope { project, language, group, namedRow, file };
enum class AgentSettingPropagation { projectOnly, copiedToExistingFiles, newFilesOnly };

std::string_view rawValue(AgentSettingValueType v);
std::string_view rawValue(AgentSettingScope v);
std::string_view rawValue(AgentSettingPropagation v);
// An unknown text gives nullopt rather than a fallback, and case counts: "StringList" is not
// accepted for stringList.
std::optional<AgentSettingValueType> agentSettingValueTypeFromRaw(std::string_view raw);
std::optional<AgentSettingScope> agentSettingScopeFromRaw(std::string_view raw);
std::optional<AgentSettingPropagation> agentSettingPropagationFromRaw(std::string_view raw);

// An aggregate that the test fills by position, so reordering fields changes what such
// initialisers mean.
struct AgentSettingDescriptor {
    std::string name;
    AgentSettingScope scope = AgentSettingScope::project;
    std::optional<std::string> language;
    std::optional<std::string> group;
    std::optional<std::string> rowIdentityName;
    AgentSettingValueType valueType = AgentSettingValueType::unsupported;
    AgentSettingPropagation propagation = AgentSettingPropagation::projectOnly;
    // The default serves only descriptors built in C++; JSON that lacks this member is refused
    // when read.
    bool isOptional = false;
    bool operator==(const AgentSettingDescriptor&) const = default;
};

// A list of descriptors, the result of the schema endpoints.
using AgentSettingDescriptorList = std::vector<AgentSettingDescriptor>;

} // namespace pelorin
