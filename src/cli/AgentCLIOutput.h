// Turns one agent reply into the text the client prints and its exit code.
// Reads the reply only by key names and JSON types; never fails.
#pragma once

#include "cli/AgentCLITypes.h"
#include "cli/AgentSocketClient.h"

#include <string>

namespace pelorin {

struct AgentCLIOutput {
    struct Result {
        std::string text;
        bool isError = false;
        AgentCLIExit exit = AgentCLIExit::success;
        bool operator==(const Result&) const = default;
    };

    static Result result(const AgentSocketResponse& response, bool wantsJSON);
};

} // namespace pelorin
