// Turns one agent reply into the text the client prints and its exit code.
// Reads the reply only by key names and JSON types; never fails.
#pragma once

#include "agent/client/AgentCLITypes.h"
#include "agent/client/AgentSocketClient.h"

#include <string>

namespace pelorin {

struct AgentCLIOutput {
    struct Result {
        std::string text;
        bool isError = false;
        AgentCLIExit exit = AgentCLIExit::success;
        bool operator==(const Result&) const = default;
    };

    // `target` is the request's target ("/v1/check"...): a work report says
    // what kind of work it reports on.
    static Result result(const AgentSocketResponse& response, bool wantsJSON, const std::string& target = {});
};

} // namespace pelorin
