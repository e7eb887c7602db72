#pragma once
// A project's external server address arrives in its configuration file,
// which may come from somebody else: the preview would then forward
// requests to whatever it names, a service bound to this computer's
// loopback included, and show that service on the network. Like a hook's
// script, the address is used only once the user approved it on this
// computer: the approval (kept with the hooks' approvals) is the address's
// approval hash under a key of the project's own identifier. A project
// whose file asks for its external server with an address that was not
// approved for it has "always use external server" switched off; switching
// it on again in the application approves the address then set.
#include <optional>
#include <string>
#include <utility>

#include "model/HookApprovals.h"

namespace pelorin {

class LPProject;

class ExternalServerApproval {
public:
    // "externalServerAddress:" and the project's identifier.
    static std::string approvalKey(const std::string& projectUUID);

    // The entry that approves what the project uses now: its key and the
    // hash of its address (HookScript::approvalHash; "" for none). Absent
    // when the project does not use its external server or has no
    // identifier.
    static std::optional<std::pair<std::string, std::string>> currentApproval(const LPProject& project);

    // Switches the project's external server off when it is in use with an
    // address not approved for the project. Returns the address (possibly
    // empty) when it did so.
    static std::optional<std::string> disableUnapproved(LPProject& project, const HookApprovals::Map& approved);
};

}  // namespace pelorin
