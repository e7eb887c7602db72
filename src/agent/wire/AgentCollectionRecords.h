// Records of the collection endpoints: hooks, build steps, WebP presets and
// user-defined languages.
#pragma once

#include "agent/wire/AgentSettingValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// The order of the cases carries meaning: the raw strings are matched to it by position, and a map
// keyed by kind is sorted by it.
enum class AgentCollectionKind { hooks, buildSteps, webpPresets, userLanguages };
// modelNumber() casts the case to its number, so moving or inserting one changes what the model is
// given: runScript is 2 because it stands third.
enum class AgentBuildStepType { processItems, processRemainingItems, runScript };
std::string_view rawValue(AgentCollectionKind v);
std::string_view rawValue(AgentBuildStepType v);
// Gives nullopt for a string that names no case, which the reader of the collections map turns
// into an error.
std::optional<AgentCollectionKind> agentCollectionKindFromRaw(std::string_view raw);
std::optional<AgentBuildStepType> agentBuildStepTypeFromRaw(std::string_view raw);
// The model's build-step type number (0, 1, 2).
inline int modelNumber(AgentBuildStepType v) { return static_cast<int>(v); }

struct AgentCollectionRow {
    std::string id;
    std::string name;
    // Unset is different from 0, which is a position of its own.
    std::optional<std::int64_t> position;
    std::optional<AgentBuildStepType> buildStepType;
    std::optional<std::string> matches;
    AgentSettingValueMap values;
    bool operator==(const AgentCollectionRow&) const = default;
};
using AgentCollectionRowList = std::vector<AgentCollectionRow>;

struct AgentCollectionList {
    std::string projectPath;
    // Keyed by the kind's raw value, in the kinds' order when written.
    std::map<AgentCollectionKind, std::vector<AgentCollectionRow>> collections;
    bool operator==(const AgentCollectionList&) const = default;
};

struct AgentCollectionListRequest {
    std::string path;
    // Unset when the request names no kind, as in the schema request; the add, remove, reorder and
    // patch requests hold a plain kind instead.
    std::optional<AgentCollectionKind> kind;
    bool operator==(const AgentCollectionListRequest&) const = default;
};

struct AgentCollectionAddRequest {
    std::string path;
    AgentCollectionKind kind = AgentCollectionKind::hooks;
    std::optional<AgentBuildStepType> buildStepType;
    std::optional<std::string> fileExtension;
    AgentSettingValueMap values;
    // Kept apart from values: these are plain strings by key, not entries of an
    // AgentSettingValueMap.
    std::map<std::string, std::string> literals;
    bool operator==(const AgentCollectionAddRequest&) const = default;
};

struct AgentCollectionRemoveRequest {
    std::string path;
    AgentCollectionKind kind = AgentCollectionKind::hooks;
    std::string id;
    bool operator==(const AgentCollectionRemoveRequest&) const = default;
};

struct AgentCollectionReorderRequest {
    std::string path;
    // Starts as buildSteps, while the add, remove and patch requests start as hooks.
    AgentCollectionKind kind = AgentCollectionKind::buildSteps;
    std::string id;
    // The field itself has no lower bound, so code that assigns it directly has to keep it from
    // going negative.
    std::int64_t position = 0;

    // Needed because the constructor below would otherwise take away the default one.
    AgentCollectionReorderRequest() = default;
    // A negative position is stored as 0.
    AgentCollectionReorderRequest(std::string path, AgentCollectionKind kind, std::string id, std::int64_t position);
    bool operator==(const AgentCollectionReorderRequest&) const = default;
};

struct AgentCollectionPatch {
    std::string path;
    AgentCollectionKind kind = AgentCollectionKind::hooks;
    std::string id;
    AgentSettingValueMap values;
    std::map<std::string, std::string> literals;
    bool operator==(const AgentCollectionPatch&) const = default;
};

struct AgentCollectionSchemaRequest {
    std::optional<AgentCollectionKind> kind;
    bool operator==(const AgentCollectionSchemaRequest&) const = default;
};

} // namespace pelorin
