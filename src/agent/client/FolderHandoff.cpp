/*
 * Passes folders to the running application as add-project requests and turns each reply into
 * printed text and an exit status. For each folder the request is built once, sent again while no
 * server answers and time remains, and the reply is then interpreted. Only the first failure's
 * status is carried from one folder to the next.
 */
#include "agent/client/FolderHandoff.h"

#include "agent/AgentEndpoint.h"
#include "agent/client/AgentCLIOutput.h"
#include "agent/client/AgentSocketClient.h"
#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentPath.h"
#include "agent/wire/AgentProjectRequests.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <ostream>
#include <thread>

namespace pelorin {

namespace {

// Resolved here because the receiver has its own working directory: "site" given in /home/me
// becomes /home/me/site. If that fails, the folder is normalized as it was given.
std::string absoluteFolder(const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
    return AgentPath::normalized(ec ? folder : absolute.string());
}

} // namespace

AgentCLIAction FolderHandoff::request(const std::string& folder) {
    return AgentCLIAction::post(std::string(agentEndpointPath(AgentEndpoint::addProject)),
                                encodeAgentJson(AgentAddProjectRequest(absoluteFolder(folder))));
}

AgentCLIExit FolderHandoff::handOver(const std::string& folder, const std::string& socketPath,
                                     std::chrono::milliseconds wait, std::ostream& out, std::ostream& err) {
    const AgentCLIAction action = request(folder);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    AgentSocketResponse response;
    while (true) {
        try {
            response = AgentSocketClient::send("POST", action.path, action.body, socketPath,
                                               AgentWaitDefaults::timeoutSeconds);
            break;
        } catch (const AgentSocketClientError& e) {
            // The check follows the attempt, so a wait of zero still tries once. A failed write or
            // read is not repeated, as the request may have arrived already.
            if (!e.isRemediedByLaunching() || std::chrono::steady_clock::now() >= deadline) {
                err << "pelorin-app: " << folder << " was not handed to the running Pelorin: " << e.message()
                    << std::endl;
                return AgentCLIExit::unreachable;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollIntervalMilliseconds));
    }
    // With exceptions off, text that is not JSON gives a discarded value, which fails is_object
    // and goes on to the renderer.
    const nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, false);
    if (reply.is_object() && reply.value("ok", true) == false && reply.contains("error") &&
        reply["error"].is_object() && reply["error"].value("code", std::string()) == "alreadyInAProject")
        return AgentCLIExit::success;
    const AgentCLIOutput::Result rendered = AgentCLIOutput::result(response, false);
    (rendered.isError ? err : out) << rendered.text << std::endl;
    return rendered.exit;
}

int FolderHandoff::handOverAll(const std::vector<std::string>& folders, const std::string& socketPath,
                               std::chrono::milliseconds wait, std::ostream& out, std::ostream& err) {
    int status = 0;
    for (const std::string& folder : folders) {
        const AgentCLIExit exit = handOver(folder, socketPath, wait, out, err);
        // Zero in status means no failure yet, so a later failure cannot replace the first. Each
        // folder gets the whole wait anew.
        if (exit != AgentCLIExit::success && status == 0) status = static_cast<int>(exit);
    }
    return status;
}

} // namespace pelorin
