#pragma once
// A project's environment variables arrive in its configuration file, which
// may come from somebody else, and they reach every tool the project starts:
// NODE_OPTIONS, LD_PRELOAD or PATH from a stranger's file would run code of
// the stranger's choosing at the next save. Like a hook's script, the
// variables are passed to tools only once the user approved them on this
// computer: the approval (kept with the hooks' approvals) is the hash of
// the project's variables under a key of the project's own identifier.
// Variables set here (the settings window, the client, a new project's
// defaults) are approved as they are set; variables a configuration file
// brought are held until the user approves them. A NODE_ENV entry naming
// the build environment ("production", "development") tells no more than
// the project's build environment, and needs no approval.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/HookApprovals.h"

namespace pelorin {

class LPProject;

class EnvironmentVariableApproval {
public:
    // "environmentVariables:" and the project's identifier.
    static std::string approvalKey(const std::string& projectUUID);

    // The entries ("NAME:::value") that need approval, in their order.
    static std::vector<std::string> entriesNeedingApproval(const std::vector<std::string>& entries);
    // The approval hash of what in `entries` needs approval; "" when
    // nothing does.
    static std::string approvalHash(const std::vector<std::string>& entries);

    // The entry that approves the project's variables as they are now: its
    // key and hash. Absent when the project has no identifier.
    static std::optional<std::pair<std::string, std::string>> currentApproval(const LPProject& project);
    // Whether the project has variables that need an approval they lack.
    static bool awaitsApproval(const LPProject& project, const HookApprovals::Map& approved);
    // What the project's tools are given: every entry once approved, else
    // only the entries that need no approval.
    static std::vector<std::string> entriesInEffect(const LPProject& project, const HookApprovals::Map& approved);
    // The names of the variables held back, for messages.
    static std::vector<std::string> heldNames(const LPProject& project);
};

}  // namespace pelorin
