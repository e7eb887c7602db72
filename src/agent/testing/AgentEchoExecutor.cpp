/*
 * Produces predictable replies from the command alone, so a client can be tested without the
 * application's real work. The command's kind picks a fixed record, a report built from the
 * requested paths, a refusal, or an echo of the command itself. Replies depend on no stored state;
 * the executor only counts its calls.
 */
#include "agent/testing/AgentEchoExecutor.h"

#include "agent/wire/AgentCoding.h"
#include "agent/wire/AgentStatusRecords.h"
#include "agent/wire/AgentWorkReport.h"

namespace pelorin {

namespace {

AgentReply workReport(const std::vector<std::string>& paths) {
    AgentLogPage page;
    // Fixed, not derived: three paths get the cursors 1 to 3 and the page still says 7.
    page.nextCursor = 7;
    std::uint64_t cursor = 1;
    bool timedOut = false;
    for (const auto& path : paths) {
        AgentLogEntry entry;
        entry.cursor = cursor++;
        entry.kind = AgentLogEntryKind::fileProcessed;
        entry.inputPath = path;
        entry.title = path;
        // Matched anywhere in the path, folder names included; a path that also contains "timeout"
        // has both effects.
        if (path.find("error") != std::string::npos) {
            entry.severity = AgentLogSeverity::error;
            entry.message = "It did not compile.";
        }
        // One such path marks the whole report, and it still gets its own entry.
        if (path.find("timeout") != std::string::npos) timedOut = true;
        page.entries.push_back(entry);
    }
    return AgentReply::success(AgentWorkReportBuilder::report(page, 0, paths, timedOut));
}

std::string requestJson(const AgentCommand::Request& request) {
    return std::visit(
        [](const auto& record) -> std::string {
            using T = std::decay_t<decltype(record)>;
            // A command without a record gives an empty string. T has lost its const and
            // reference, without which it would never equal monostate.
            if constexpr (std::is_same_v<T, std::monostate>) return "";
            else return encodeAgentJson(record);
        },
        request);
}

} // namespace

AgentReply AgentEchoExecutor::replyFor(const AgentCommand& command) {
    switch (command.kind) {
    case AgentCommandKind::status: {
        AgentStatus status;
        status.projectCount = 1;
        status.logCursor = 42;
        return AgentReply::success(status);
    }
    case AgentCommandKind::projects: {
        AgentProjectSummary project;
        project.path = "/tmp/site";
        project.name = "site";
        project.isEnabled = true;
        return AgentReply::success(AgentProjectSummaryList{project});
    }
    case AgentCommandKind::process: return workReport(command.record<AgentProcessRequest>().paths);
    case AgentCommandKind::optimize: return workReport(command.record<AgentOptimizeRequest>().paths);
    case AgentCommandKind::checkSyntax: return workReport(command.record<AgentSyntaxCheckRequest>().paths);
    case AgentCommandKind::removeProject:
        return AgentReply::failure(404, "noProject",
                                   "There is no project at \"" + command.record<AgentPathRequest>().path + "\".");
    // Kinds without a case reach the echo below, so a new one gets a reply with no change here.
    default: break;
    }
    AgentSettingValueMap echo;
    echo["command"] = AgentSettingValue::text(std::string(name(command.kind)));
    echo["request"] = AgentSettingValue::text(requestJson(command.request));
    return AgentReply::success(echo);
}

void AgentEchoExecutor::execute(AgentCommand command, Completion completion) {
    // Counted before completing, so whoever acts on the reply finds its command counted.
    ++executed;
    completion(replyFor(command));
}

} // namespace pelorin
