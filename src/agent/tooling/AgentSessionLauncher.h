#pragma once
// Starts a coding agent (for example `claude`) in a terminal, in a project's
// folder: writes a small session script into a private folder and starts the
// terminal with that script as the program to run, the project folder as
// the working folder. The script changes to the folder and runs the agent
// through the user's login shell ($SHELL, else /bin/sh), so the agent sees
// the user's own environment. Each launch removes the scripts of launches
// more than an hour old.
#include <filesystem>
#include <string>

#include "agent/tooling/TerminalApp.h"

namespace pelorin {

class AgentSessionLauncher {
  public:
    static constexpr const char* directoryName = "AgentSessions";
    static constexpr double staleAfterSeconds = 3600;
    static constexpr unsigned fileMode = 0700;

    // Scripts go into `directory`; by default the folder "AgentSessions"
    // beside the agent socket.
    explicit AgentSessionLauncher(std::filesystem::path directory = defaultDirectory());
    static std::filesystem::path defaultDirectory();

    // Throws AgentSessionLauncherError. The terminal is started detached and
    // not waited for.
    void launch(const std::string& command, const std::string& folder,
                const InstalledTerminal& terminal) const;

    std::filesystem::path writeScript(const std::string& command, const std::string& folder) const;
    static std::string scriptText(const std::string& command, const std::string& folder);
    static std::string singleQuoted(const std::string& text);
    // Creates the file exclusively (mode 0700) and writes it with one call.
    static void create(const std::filesystem::path& file, const std::string& bytes);
    // Removes ".command" files older than staleAfterSeconds; never fails.
    void sweepStaleScripts() const;

    const std::filesystem::path& directory() const { return directory_; }

  private:
    std::filesystem::path directory_;
};

}  // namespace pelorin
