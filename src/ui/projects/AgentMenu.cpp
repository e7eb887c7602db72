/*
 * Pairs each agent with each terminal to make the menu's entries, and looks up the installed
 * terminals through a cache shared by the whole process. A lookup settles the search path first,
 * then reuses the cached list only if it was made for that path and is recent enough.
 */
#include "ui/projects/AgentMenu.h"

#include <cstdlib>

namespace pelorin {

namespace {

struct TerminalCache {
    std::vector<InstalledTerminal> terminals;
    std::string searchPath;
    std::chrono::steady_clock::time_point madeAt{};
};

TerminalCache& cache() {
    static TerminalCache c;
    return c;
}

}  // namespace

std::vector<AgentMenu::Entry> AgentMenu::entries(const std::vector<AgentToolingTarget>& agents,
                                                 const std::vector<InstalledTerminal>& terminals) {
    std::vector<Entry> out;
    if (agents.empty() || terminals.empty()) return out;
    const bool amongSeveral = TerminalApp::hasChoice(terminals);
    for (std::size_t a = 0; a < agents.size(); ++a) {
        for (std::size_t t = 0; t < terminals.size(); ++t) {
            Entry e;
            e.title = TerminalApp::menuTitle(agents[a].name, terminals[t].terminal, amongSeveral);
            // With two agents and two terminals only the third entry, the second agent's first,
            // gets a separator.
            e.separatorBefore = a > 0 && t == 0 && amongSeveral;
            e.request = {agents[a].name, agents[a].command, terminals[t]};
            out.push_back(std::move(e));
        }
    }
    return out;
}

std::vector<InstalledTerminal> AgentMenu::installedTerminals(const std::string& searchPath) {
    std::string path = searchPath;
    if (path.empty()) {
        const char* env = std::getenv("PATH");
        path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    }
    TerminalCache& c = cache();
    const auto now = std::chrono::steady_clock::now();
    // The path is part of the test because a list found for one path says nothing about another.
    // The steady clock keeps changes to the system time from stretching or cutting the cache's
    // life.
    if (!c.terminals.empty() && c.searchPath == path && c.madeAt != std::chrono::steady_clock::time_point{} &&
        now - c.madeAt < terminalCacheTime)
        return c.terminals;
    c.terminals = TerminalApp::installed(path);
    c.searchPath = path;
    c.madeAt = now;
    return c.terminals;
}

void AgentMenu::emptyCaches() { cache() = TerminalCache{}; }

}  // namespace pelorin
