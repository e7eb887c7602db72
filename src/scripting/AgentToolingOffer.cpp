/*
 * Decides when to offer the agent skills, words that offer, and turns the installer's reports into
 * text for the user. check() gives a message with a command to run, while offerAlert() describes
 * the same offer as a dialog. install() and uninstall() do the work through the installer and hand
 * its report to installMessage() or uninstallMessage(), which only build text. The number stored
 * under offeredVersionKey links the calls: check() sets it to the current template version, and
 * uninstall() puts it back to 0.
 */
#include "scripting/AgentToolingOffer.h"

#include <algorithm>

#include "agent/tooling/AgentSkillTemplate.h"
#include "agent/tooling/AgentToolingInstaller.h"
#include "platform/UserDefaults.h"
#include "scripting/ScriptingBridge.h"

namespace pelorin {

namespace {

// The separator depends on whether any text has been written yet, so {"", "a"} gives "a" with
// nothing before it, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines, const std::string& separator) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += separator;
        out += line;
    }
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The argument is pasted in without quoting, so it has to be a plain word such as true. When it is
// empty, the trailing space is left out too.
std::string scriptingCall(const std::string& method, const std::string& argument = {}) {
    return "gdbus call --session --dest " + ScriptingBridge::serviceName() + " --object-path " +
           ScriptingBridge::objectPath() + " --method " + ScriptingBridge::interfaceName() + "." + method +
           (argument.empty() ? "" : " " + argument);
}

}  // namespace

std::optional<AgentToolingOffer::Message> AgentToolingOffer::check(const AgentToolingInstaller& installer,
                                                                   UserDefaults& defaults) {
    const auto agents = installer.detectedAgents();
    // Returns before the version is stored, so somebody who has no agent yet still gets the offer
    // once one is detected.
    if (agents.empty()) return std::nullopt;
    // With a template version of 3, a stored 2 leads to an offer and a stored 3 does not; raising
    // the template version therefore brings the offer back.
    if (defaults.integerForKey(offeredVersionKey) >= AgentSkillTemplate::version) return std::nullopt;
    // Stored when the message is handed out, whether or not the user then runs the command, which
    // keeps it to one offer per version.
    defaults.set(offeredVersionKey, Value(AgentSkillTemplate::version));
    defaults.synchronize();
    const bool claude = std::any_of(agents.begin(), agents.end(), [](const AgentToolingTarget& t) {
        return t.destination == AgentToolingInstaller::claudeSkillDestination;
    });
    std::string text =
        "This will add SKILL.md files that teach AI agents how to drive Pelorin. It will also put the "
        "\"pelorin\" "
        "command on your PATH.\n\nTo install them, run:\n\n" +
        scriptingCall("InstallAgentTooling", claude ? "true" : "false") + "\n\n";
    if (claude)
        text += "(true lets Claude Code's sandbox reach Pelorin; give false to leave its settings alone.) ";
    text += "You can uninstall these items at any time with the method UninstallAgentTooling.";
    return Message{"Install AI Agent Skills?", text};
}

// Neither reads nor stores the offered version, and still returns an alert when no agent is
// detected, just without the checkbox. Whether to show it is up to the caller.
AlertRequest AgentToolingOffer::offerAlert(const AgentToolingInstaller& installer) {
    const auto agents = installer.detectedAgents();
    const bool claude = std::any_of(agents.begin(), agents.end(), [](const AgentToolingTarget& t) {
        return t.destination == AgentToolingInstaller::claudeSkillDestination;
    });
    AlertRequest request;
    request.messageText = "Install AI Agent Skills?";
    request.informativeText =
        "This will add SKILL.md files that teach AI agents how to drive Pelorin. It will also put the \"pelorin\" "
        "command on your PATH.\n\nYou can uninstall these items at any time from the Tools menu.";
    request.buttons = {"Install", "Skip", "Help"};
    request.style = AlertStyle::informational;
    if (claude) {
        request.checkBoxTitle = "Let Claude Code's sandbox reach Pelorin.";
        request.checkBoxInitiallyOn = true;
    }
    // The second button is Skip, so a headless run declines. Reordering the buttons above would
    // change that answer.
    request.headlessAnswer = kAlertSecondButtonReturn;
    return request;
}

AgentToolingOffer::Message AgentToolingOffer::install(const AgentToolingInstaller& installer,
                                                      bool allowingClaudeSandbox) {
    return installMessage(installer.install(allowingClaudeSandbox));
}

AgentToolingOffer::Message AgentToolingOffer::uninstall(const AgentToolingInstaller& installer,
                                                        UserDefaults& defaults) {
    Message message = uninstallMessage(installer.uninstall());
    // Done whatever the report says, even if nothing was removed. A template version above 0 then
    // makes the next check() offer again, provided an agent is detected.
    defaults.set(offeredVersionKey, Value(0));
    defaults.synchronize();
    return message;
}

AgentToolingOffer::Message AgentToolingOffer::installMessage(const AgentToolingReport& report) {
    // One success is enough to get past this: a report with just a linked command goes on to the
    // summary below.
    if (report.writtenFiles.empty() && !report.linkedPath && !report.sandboxSettingsPath)
        return {"Nothing Was Installed",
                "Pelorin could not write its instructions into your home folder. Check that ~/.agents is not "
                "locked "
                "or owned by somebody else, then try again."};
    std::vector<std::string> lines;
    // Paths are matched as exact strings against the installer's own destination constants, so
    // both sides must spell them the same way.
    const bool claude = contains(report.writtenFiles, AgentToolingInstaller::claudeSkillDestination);
    const bool shared = contains(report.writtenFiles, AgentToolingInstaller::sharedSkillDestination);
    if (claude && shared)
        lines.push_back(
            "Instructions were installed at ~/.agents/skills/pelorin, which most agents read, and in "
            "Claude's skills folder.");
    else if (claude)
        lines.push_back("Instructions were installed in Claude's skills folder.");
    else if (shared)
        lines.push_back("Instructions were installed at ~/.agents/skills/pelorin, which most agents read.");
    if (report.linkedPath)
        lines.push_back("The \"pelorin\" command is available at " + *report.linkedPath + ".");
    // Failures are added beside the successes, so a report with written files and a failed link
    // shows both.
    if (report.linkFailure) lines.push_back(*report.linkFailure);
    if (report.sandboxFailure) lines.push_back(*report.sandboxFailure);
    // Added unconditionally, so the summary has at least this paragraph.
    lines.push_back(
        "Existing agent sessions won't pick up the skill automatically. Start a new session or explicitly "
        "tell the agent in the existing session to load the Pelorin skill.");
    return {"AI Skills Installed", joined(lines, "\n\n")};
}

AgentToolingOffer::Message AgentToolingOffer::uninstallMessage(const AgentToolingReport& report) {
    std::vector<std::string> lines;
    if (!report.writtenFiles.empty())
        lines.push_back("Pelorin's instructions were removed from " + joined(report.writtenFiles, ", ") +
                        ". Anything else in those files was left alone.");
    if (report.sandboxSettingsPath)
        lines.push_back("Pelorin's socket was taken out of the sandbox allow-list in " +
                        *report.sandboxSettingsPath + ". Everything else in that file was left alone.");
    if (report.unlinkedPath)
        lines.push_back("The \"pelorin\" command at " + *report.unlinkedPath + " was removed.");
    if (report.sandboxFailure) lines.push_back(*report.sandboxFailure);
    for (const std::string& line : report.leftAlone) lines.push_back(line);
    // No lines means the report named nothing removed, failed or left alone; an entry in leftAlone
    // by itself is enough to replace the fallback sentence.
    return {"Removed", lines.empty() ? "There was nothing of Pelorin's to remove." : joined(lines, "\n\n")};
}

}  // namespace pelorin
