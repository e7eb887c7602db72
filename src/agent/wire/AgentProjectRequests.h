// Request bodies of the project endpoints: add, remove, enable, watching,
// settings schema and applying output paths.
#pragma once

#include "agent/wire/AgentWorkRequests.h"

#include <optional>
#include <string>

namespace pelorin {

// Describes what a client sends to act on one project or on file watching as a whole. The records
// are plain values whose member defaults stand in for anything the JSON leaves out, and a path
// left empty means none was given. Records with a time-out also have constructors, so callers can
// build them in one expression.
struct AgentAddProjectRequest {
    std::string path;
    bool asFramework = false;
    double timeoutSeconds = AgentWaitDefaults::timeoutSeconds;

    AgentAddProjectRequest() = default;
    explicit AgentAddProjectRequest(std::string path, bool asFramework = false,
                                    double timeout = AgentWaitDefaults::timeoutSeconds);
    bool operator==(const AgentAddProjectRequest&) const = default;
};

struct AgentPathRequest {
    std::string path;
    bool operator==(const AgentPathRequest&) const = default;
};

struct AgentEnabledRequest {
    std::string path;
    // Defaults to true, so a body with just a path asks for the project to be enabled.
    bool enabled = true;
    bool operator==(const AgentEnabledRequest&) const = default;
};

struct AgentWatchingRequest {
    bool paused = false;
    bool operator==(const AgentWatchingRequest&) const = default;
};

// A project's settings, all of them or those of one language.
struct AgentSettingsListRequest {
    std::string path;
    std::optional<std::string> language;
    bool operator==(const AgentSettingsListRequest&) const = default;
};

struct AgentSettingsSchemaRequest {
    std::string path;
    // Left out of the JSON when nullopt, rather than written as null.
    std::optional<std::string> language;
    bool operator==(const AgentSettingsSchemaRequest&) const = default;
};

struct AgentApplyOutputPathsRequest {
    std::string path;
    std::string language;
    std::optional<std::string> fileExtension;
    // In seconds. A missing or null value reads as the default of 600.
    double timeoutSeconds = AgentWaitDefaults::timeoutSeconds;

    // Spelled out because declaring the constructor below takes the implicit default constructor
    // away.
    AgentApplyOutputPathsRequest() = default;
    AgentApplyOutputPathsRequest(std::string path, std::string language, std::optional<std::string> fileExtension,
                                 double timeout = AgentWaitDefaults::timeoutSeconds);
    bool operator==(const AgentApplyOutputPathsRequest&) const = default;
};

} // namespace pelorin
