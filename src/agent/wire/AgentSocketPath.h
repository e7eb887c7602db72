// Where the agent socket lives. Shared by the application, which binds it,
// and the command-line client, which connects to it.
#pragma once

#include <sys/un.h>

#include <cstdint>
#include <string>

namespace pelorin {

struct AgentSocketPath {
    static constexpr const char* directoryName = "com.mirrowdale.Pelorin3";
    static constexpr const char* fileName = "agent.sock";
    // The lock the running application holds in the same folder: one
    // application per data folder.
    static constexpr const char* instanceLockName = "pelorin-app.lock";
    static constexpr std::uint16_t fileMode = 0600;
    // Bytes of the path in UTF-8: what sun_path holds besides its terminating
    // zero (107 on Linux).
    static constexpr int maximumPathLength = static_cast<int>(sizeof(sockaddr_un::sun_path)) - 1;

    // The application's folder in the user's data folder
    // ($XDG_DATA_HOME/com.mirrowdale.Pelorin3, default ~/.local/share/...).
    // Nothing is created.
    static std::string directory();
    // directory() + "/agent.sock".
    static std::string standard();
    // directory() + "/pelorin-app.lock".
    static std::string instanceLock();
};

} // namespace pelorin
