#pragma once
// The entries of "Open with Agent": one for each pair of a detected coding
// agent and an installed terminal, with a short-lived cache of the terminals
// found. The window code turns the entries into menu items. Main thread only.
#include <chrono>
#include <string>
#include <vector>

#include "agent/tooling/AgentToolingTarget.h"
#include "agent/tooling/TerminalApp.h"

namespace pelorin {

// What an entry starts: the agent's program in one terminal.
struct AgentSessionRequest {
    std::string agentName;
    std::string command;
    InstalledTerminal terminal;
    bool operator==(const AgentSessionRequest&) const = default;
};

class AgentMenu {
  public:
    static constexpr const char* title = "Open with Agent";
    static constexpr const char* itemIdentifier = "pelorin.openWithAgent";
    static constexpr std::chrono::seconds terminalCacheTime{60};

    struct Entry {
        std::string title;
        // A separator comes before the entry (between agents, when there
        // is a choice of terminals).
        bool separatorBefore = false;
        AgentSessionRequest request;
        bool operator==(const Entry&) const = default;
    };

    // Empty when there is no agent or no terminal (no submenu then).
    static std::vector<Entry> entries(const std::vector<AgentToolingTarget>& agents,
                                      const std::vector<InstalledTerminal>& terminals);
    // TerminalApp::installed() of the search path ($PATH when empty), kept
    // for terminalCacheTime; an empty list is never served from the cache.
    static std::vector<InstalledTerminal> installedTerminals(const std::string& searchPath = {});
    static void emptyCaches();
};

}  // namespace pelorin
