#pragma once
// The failure of an edit of an agent's settings file: the file is not
// JSON, or its members have shapes the installer does not expect. The file
// is then left exactly as it was.
#include <stdexcept>
#include <string>

namespace pelorin {

class AgentToolingError : public std::runtime_error {
  public:
    // `revoking`: the message tells how to take the socket out by hand
    // rather than how to add it.
    static AgentToolingError settingsUnreadable(const std::string& settingsPath,
                                                const std::string& socketPath, bool revoking = false);

    const std::string& path() const { return path_; }

  private:
    AgentToolingError(const std::string& message, std::string path)
        : std::runtime_error(message), path_(std::move(path)) {}
    std::string path_;
};

}  // namespace pelorin
