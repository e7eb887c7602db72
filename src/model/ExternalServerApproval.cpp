/*
 * Ties the use of an external server to an approval of its address, held under a key made from the
 * project's identifier. currentApproval computes the pair that would approve the present address,
 * and disableUnapproved looks for exactly that pair in the map passed in, switching the setting
 * off when it is not there.
 */
#include "model/ExternalServerApproval.h"

#include "model/Entities.h"
#include "model/ProjectConfigFile.h"

namespace pelorin {

std::string ExternalServerApproval::approvalKey(const std::string& projectUUID) {
    return "externalServerAddress:" + projectUUID;
}

std::optional<std::pair<std::string, std::string>> ExternalServerApproval::currentApproval(
    const LPProject& project) {
    LPProjectSettings* settings = project.settings();
    if (!settings || !settings->alwaysUseExternalServer().value_or(false)) return std::nullopt;
    std::optional<std::string> uuid = project.uuid();
    if (!uuid || uuid->empty()) return std::nullopt;
    return std::make_pair(approvalKey(*uuid), HookScript::approvalHash(settings->externalServerAddress()));
}

std::optional<std::string> ExternalServerApproval::disableUnapproved(LPProject& project,
                                                                     const HookApprovals::Map& approved) {
    LPProjectSettings* settings = project.settings();
    if (!settings || !settings->alwaysUseExternalServer().value_or(false)) return std::nullopt;
    // The server is known to be in use here, so the pair is absent just when the project has no
    // identifier. Such a project cannot be approved and is switched off as well.
    if (auto entry = currentApproval(project)) {
        auto found = approved.find(entry->first);
        if (found != approved.end() && found->second == entry->second) return std::nullopt;
    }
    settings->setAlwaysUseExternalServer(false);
    // The address stays in the settings. An empty string still means "switched off", unlike
    // nullopt, which means that nothing was changed.
    return settings->externalServerAddress().value_or("");
}

}  // namespace pelorin
