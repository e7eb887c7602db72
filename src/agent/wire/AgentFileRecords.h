// Records of the file endpoints: listing, one file's settings, changing a
// file, its schema and skipping folders.
#pragma once

#include "agent/wire/AgentSettingValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// The position of a case is its model number and also selects its raw string, so moving or
// inserting one means changing the model's numbering and the string list too.
enum class AgentOutputAction { compile, ignore, copy };
std::string_view rawValue(AgentOutputAction v);
std::optional<AgentOutputAction> agentOutputActionFromRaw(std::string_view raw);
// The project model's number for the action (0 process, 1 ignore, 2 copy).
inline int modelNumber(AgentOutputAction v) { return static_cast<int>(v); }

struct AgentFileSummary {
    std::string path;
    std::string relativePath;
    bool isFolder = false;
    std::optional<std::string> language;
    AgentOutputAction outputAction = AgentOutputAction::compile;
    // Unset and empty are written alike, so an empty string does not survive a round trip: it
    // comes back unset.
    std::optional<std::string> outputPath;
    bool outputPathIsChosen = false;
    bool outputActionIsChosen = false;
    bool outputIsOutsideProject = false;
    bool isShadowItem = false;
    bool isSkipped = false;
    bool exists = false;
    bool operator==(const AgentFileSummary&) const = default;
};

struct AgentFileList {
    std::string projectPath;
    std::vector<AgentFileSummary> files;
    std::int64_t total = 0;
    std::int64_t offset = 0;
    bool truncated = false;
    bool operator==(const AgentFileList&) const = default;
};

struct AgentFileSettingsSnapshot {
    AgentFileSummary file;
    AgentSettingValueMap values;
    // What the change leads to that the caller should know of (the file now
    // writes where another one does); left out of the reply when empty.
    std::vector<std::string> warnings;
    bool operator==(const AgentFileSettingsSnapshot&) const = default;
};

struct AgentSkipFoldersOutcome {
    std::string projectPath;
    std::vector<std::string> skippedFolders;
    bool refreshed = true;
    bool operator==(const AgentSkipFoldersOutcome&) const = default;
};

// The bounds hold after the constructor with arguments and after reading from JSON. The fields are
// public, so a value assigned directly to limit or offset goes unchecked unless it is first passed
// through clampedLimit() or clampedOffset().
struct AgentFileListRequest {
    // Serves as the field's initial value and as the constructor's default argument, so a request
    // made either way starts at 500.
    static constexpr std::int64_t defaultLimit = 500;
    static constexpr std::int64_t maximumLimit = 5000;

    std::string path;
    std::optional<std::string> language;
    std::optional<AgentOutputAction> outputAction;
    bool includeFolders = false;
    bool includeShadowItems = false;
    std::int64_t limit = defaultLimit;
    std::int64_t offset = 0;

    // Declared because the constructor below suppresses the implicit one. It does not call the
    // clamps and has no need to, as 500 and 0 lie within the bounds.
    AgentFileListRequest() = default;
    AgentFileListRequest(std::string path, std::optional<std::string> language,
                         std::optional<AgentOutputAction> outputAction, bool includeFolders, bool includeShadowItems,
                         std::int64_t limit = defaultLimit, std::int64_t offset = 0);
    static std::int64_t clampedLimit(std::int64_t limit);
    static std::int64_t clampedOffset(std::int64_t offset);
    bool operator==(const AgentFileListRequest&) const = default;
};

struct AgentFilePatch {
    std::string path;
    // Unset means that the patch does not mention the action, which is different from compile, the
    // value a summary starts with.
    std::optional<AgentOutputAction> outputAction;
    std::optional<std::string> outputFolder;
    std::optional<std::string> outputFilename;
    AgentSettingValueMap values;
    std::map<std::string, std::string> literals;
    bool operator==(const AgentFilePatch&) const = default;
};

struct AgentFileSchemaRequest {
    // The record itself rules out no combination: either field, both or neither can be set.
    std::optional<std::string> path;
    std::optional<std::string> language;
    bool operator==(const AgentFileSchemaRequest&) const = default;
};

// The timeout may hold a fraction such as 0.5, but it has to be finite for the record to be
// written as JSON.
struct AgentSkipFoldersRequest {
    std::vector<std::string> paths;
    bool skipped = true;
    bool wait = true;
    // Not clamped.
    double timeoutSeconds = 600;
    bool operator==(const AgentSkipFoldersRequest&) const = default;
};

} // namespace pelorin
