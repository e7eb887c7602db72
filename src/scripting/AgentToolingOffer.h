#pragma once
// What the application says about the coding-agent tooling: the one-time
// offer after launch (without a window it is a log entry, never a
// question), and the reports of an install and of an uninstall.
#include <chrono>
#include <optional>
#include <string>

#include "agent/tooling/AgentToolingTarget.h"
#include "platform/AlertService.h"
#include "shared/DefaultsKeys.h"

namespace pelorin {

class AgentToolingInstaller;
class UserDefaults;

class AgentToolingOffer {
  public:
    // The tooling version last offered; absent reads as 0.
    static constexpr const char* offeredVersionKey = DefaultsKeys::agentToolingOfferedVersion;
    // How long after launch the offer is made.
    static constexpr std::chrono::seconds delay{5};

    struct Message {
        std::string title;
        std::string text;
        bool operator==(const Message&) const = default;
    };

    // When a coding agent is detected and this tooling version was not
    // offered yet: records the offer (before anything is shown, so it is
    // made once whatever the user does) and gives the message that makes it.
    static std::optional<Message> check(const AgentToolingInstaller& installer, UserDefaults& defaults);
    // The question a window asks instead of that message: "Install", "Skip"
    // and "Help", with the check box "Let Claude Code's sandbox reach
    // Pelorin." (on) when Claude Code is among the agents found. Without a
    // window it is answered "Skip".
    static AlertRequest offerAlert(const AgentToolingInstaller& installer);
    // The help page "Help" opens.
    static constexpr const char* helpAddress = "https://mirrowdale.com/help/";

    // Installs and describes what was done.
    static Message install(const AgentToolingInstaller& installer, bool allowingClaudeSandbox);
    // Uninstalls, describes what was done, and lets the next launch offer
    // the tooling again.
    static Message uninstall(const AgentToolingInstaller& installer, UserDefaults& defaults);

    static Message installMessage(const AgentToolingReport& report);
    static Message uninstallMessage(const AgentToolingReport& report);
};

}  // namespace pelorin
