// One project's settings through the agent interface: snapshot, patch and
// the outcome of a patch; and the new-project defaults records.
#pragma once

#include "agent/wire/AgentSettingValue.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct AgentSettingsSnapshot {
    std::string projectPath;
    AgentSettingValueMap project;
    std::map<std::string, AgentSettingValueMap> languages;
    bool operator==(const AgentSettingsSnapshot&) const = default;
};

struct AgentSettingsPatch {
    std::string path;
    std::optional<std::string> language;
    std::optional<std::string> fileExtension;
    std::optional<std::string> group;
    std::optional<std::string> row;
    AgentSettingValueMap values;
    std::map<std::string, std::string> literals;
    bool operator==(const AgentSettingsPatch&) const = default;
};

struct AgentSettingsOutcome {
    std::string projectPath;
    AgentSettingValueMap applied;
    std::vector<std::string> propagatedSettings;
    std::vector<std::string> outputPathsStale;
    // The language the patch addressed (its extension too, for a
    // user-defined one); none for the project-wide settings.
    std::optional<std::string> language;
    std::optional<std::string> fileExtension;
    bool operator==(const AgentSettingsOutcome&) const = default;
};

struct AgentDefaultsSnapshot {
    AgentSettingValueMap project;
    std::map<std::string, AgentSettingValueMap> languages;
    bool operator==(const AgentDefaultsSnapshot&) const = default;
};

struct AgentDefaultsPatch {
    std::optional<std::string> language;
    AgentSettingValueMap values;
    std::map<std::string, std::string> literals;
    bool operator==(const AgentDefaultsPatch&) const = default;
};

struct AgentDefaultsSchemaRequest {
    std::optional<std::string> language;
    bool operator==(const AgentDefaultsSchemaRequest&) const = default;
};

struct AgentDefaultsOutcome {
    AgentSettingValueMap applied;
    // The language the patch addressed; none for the project-wide settings.
    std::optional<std::string> language = std::nullopt;
    bool operator==(const AgentDefaultsOutcome&) const = default;
};

} // namespace pelorin
