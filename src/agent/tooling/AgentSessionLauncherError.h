#pragma once
// Why an agent session could not be started; the message is shown to the
// user as it is.
#include <stdexcept>
#include <string>

namespace pelorin {

class AgentSessionLauncherError : public std::runtime_error {
  public:
    enum class Case { folderUnreachable, directoryUnavailable, scriptNotWritten, terminalNotStarted };

    static AgentSessionLauncherError folderUnreachable(const std::string& path);
    static AgentSessionLauncherError directoryUnavailable(const std::string& path, const std::string& reason);
    static AgentSessionLauncherError scriptNotWritten(const std::string& path, const std::string& reason);
    static AgentSessionLauncherError terminalNotStarted(const std::string& path, const std::string& reason);

    Case which() const { return case_; }

  private:
    AgentSessionLauncherError(Case c, const std::string& message) : std::runtime_error(message), case_(c) {}
    Case case_;
};

}  // namespace pelorin
