// A command executor for tests: answers at once, from the calling thread,
// with canned replies that make every kind of client outcome reachable.
//   status, projects: fixed records;
//   process, optimize, check: a work report over the requested paths, with an
//     error per path containing "error" and a time-out when one contains "timeout";
//   removeProject: refused with status 404 and code "noProject";
//   everything else: {"command": name, "request": the record as JSON}.
#pragma once

#include "agent/AgentCommandExecutor.h"

#include <atomic>

namespace pelorin {

class AgentEchoExecutor final : public AgentCommandExecutor {
public:
    void execute(AgentCommand command, Completion completion) override;
    static AgentReply replyFor(const AgentCommand& command);

    std::atomic<int> executed{0};
};

} // namespace pelorin
