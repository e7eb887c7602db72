// One decoded agent request: which endpoint was asked for and its request
// record. The transport passes it to the command layer without looking inside.
#pragma once

#include "agent/wire/AgentCollectionRecords.h"
#include "agent/wire/AgentFileRecords.h"
#include "agent/wire/AgentGroupRecords.h"
#include "agent/wire/AgentProjectRequests.h"
#include "agent/wire/AgentSettingsRecords.h"
#include "agent/wire/AgentVerbRequests.h"
#include "agent/wire/AgentWorkRequests.h"
#include "log/agentlog/AgentLogQuery.h"

#include <string_view>
#include <variant>

namespace pelorin {

// One case per endpoint, in the order of the router's endpoint table.
enum class AgentCommandKind {
    status, projects, schema, log, process, build, refresh, waitForQuiet, addProject, removeProject,
    setProjectEnabled, setWatching, settings, setSettings, settingsSchema, applyOutputPaths, defaults, setDefaults,
    defaultsSchema, files, fileSettings, setFile, fileSchema, skipFolders, groups, addGroup, removeGroup, renameGroup,
    moveProject, renameProject, collections, addToCollection, removeFromCollection, reorderCollection,
    setCollectionRow, collectionSchema, optimize, checkSyntax, packages, preview
};

std::string_view name(AgentCommandKind kind);

struct AgentCommand {
    using Request = std::variant<std::monostate, AgentLogQuery, AgentProcessRequest, AgentBuildRequest,
                                 AgentRefreshRequest, AgentWaitRequest, AgentAddProjectRequest, AgentPathRequest,
                                 AgentEnabledRequest, AgentWatchingRequest, AgentSettingsPatch,
                                 AgentSettingsListRequest, AgentSettingsSchemaRequest, AgentApplyOutputPathsRequest, AgentDefaultsPatch,
                                 AgentDefaultsSchemaRequest, AgentFileListRequest, AgentFilePatch,
                                 AgentFileSchemaRequest, AgentSkipFoldersRequest, AgentGroupAddRequest,
                                 AgentGroupRemoveRequest, AgentGroupRenameRequest, AgentProjectMoveRequest,
                                 AgentProjectRenameRequest, AgentCollectionListRequest, AgentCollectionAddRequest,
                                 AgentCollectionRemoveRequest, AgentCollectionReorderRequest, AgentCollectionPatch,
                                 AgentCollectionSchemaRequest, AgentOptimizeRequest, AgentSyntaxCheckRequest,
                                 AgentPackageRequest, AgentPreviewRequest>;

    AgentCommandKind kind = AgentCommandKind::status;
    // std::monostate for the five commands without a body.
    Request request;

    // The request record; throws std::bad_variant_access when the command
    // carries another record.
    template <class T>
    const T& record() const { return std::get<T>(request); }

    bool operator==(const AgentCommand&) const = default;
};

} // namespace pelorin
