// Records of the sidebar group endpoints and the errors of group commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// Holds the values that group listings and group commands exchange as JSON, and the error a group
// command can end in. Summaries sit inside a list for replies, while the request records carry
// names or paths as the sender gave them. The member defaults are what a request read from an
// empty object holds, so changing one changes how sparse requests are understood.
enum class AgentGroupKind { projects, frameworks, custom };
std::string_view rawValue(AgentGroupKind v);
std::optional<AgentGroupKind> agentGroupKindFromRaw(std::string_view raw);

struct AgentGroupSummary {
    std::string name;
    AgentGroupKind kind = AgentGroupKind::custom;
    bool isEditable = false;
    std::vector<std::string> projectPaths;
    bool operator==(const AgentGroupSummary&) const = default;
};

struct AgentGroupList {
    std::vector<AgentGroupSummary> groups;
    bool operator==(const AgentGroupList&) const = default;
};

struct AgentGroupAddRequest {
    std::string name;
    bool operator==(const AgentGroupAddRequest&) const = default;
};
struct AgentGroupRemoveRequest {
    std::string name;
    bool operator==(const AgentGroupRemoveRequest&) const = default;
};
struct AgentGroupRenameRequest {
    std::string name;
    std::string newName;
    bool operator==(const AgentGroupRenameRequest&) const = default;
};
struct AgentProjectMoveRequest {
    std::string path;
    // Unlike the plain strings here, this keeps "not given" (nullopt) apart from an empty name.
    std::optional<std::string> group;
    bool operator==(const AgentProjectMoveRequest&) const = default;
};
struct AgentProjectRenameRequest {
    std::string path;
    std::string name;
    bool operator==(const AgentProjectRenameRequest&) const = default;
};

struct AgentGroupError {
    // The order matters: the message table in the source file must list its rows in this same
    // order.
    enum class Case { noGroupNamed, nameAlreadyInUse, nameIsAmbiguous, groupIsPermanent, frameworksCannotBeGrouped, nameIsEmpty };
    Case which = Case::nameIsEmpty;
    // The group name or path the error is about (empty for nameIsEmpty).
    std::string text;

    std::string code() const;
    std::string errorDescription() const;
    bool operator==(const AgentGroupError&) const = default;
};

} // namespace pelorin
