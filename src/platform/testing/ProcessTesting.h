#pragma once
// Helpers for tests that start processes: shell commands, the processes
// below a process as /proc shows them, and waiting for processes to end.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "platform/testing/Eventually.h"

namespace pelorin::testing {

// Options that run `script` with "/bin/sh -c".
inline ProcessOptions shell(const std::string& script) {
    ProcessOptions o;
    o.executable = "/bin/sh";
    o.arguments = {"-c", script};
    return o;
}

// The live processes whose parent is `parent`, and whose name is `name`
// when one is given (the kernel keeps the first 15 bytes of a name).
inline std::vector<pid_t> childrenOf(pid_t parent, const std::string& name = {}) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid != parent || state == 'Z') continue;
        if (!name.empty() && line.substr(open + 1, close - open - 1) != name.substr(0, 15)) continue;
        found.push_back(static_cast<pid_t>(std::stol(id)));
    }
    return found;
}

// The live processes below `ancestor`, children first, then theirs.
inline std::vector<pid_t> descendantsOf(pid_t ancestor) {
    std::vector<pid_t> found = childrenOf(ancestor);
    for (std::size_t i = 0; i < found.size(); ++i)
        for (pid_t child : childrenOf(found[i])) found.push_back(child);
    return found;
}

// Whether the process has ended: gone, or a zombie nobody reaped yet.
inline bool hasEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Whether the process ends, waiting a generous while for it.
inline bool endsSoon(pid_t pid) {
    return eventually([pid] { return hasEnded(pid); });
}

// Kills each process (with its process group when it leads one: a tool
// and what it started) and waits until all have ended.
inline bool endProcesses(const std::vector<pid_t>& processes) {
    for (pid_t pid : processes)
        if (::getpgid(pid) != pid || ::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    bool ended = true;
    for (pid_t pid : processes) ended = endsSoon(pid) && ended;
    return ended;
}

// The processes below this program that were not there before, when
// `before` held what was below it then.
inline std::vector<pid_t> startedSince(const std::vector<pid_t>& before) {
    std::vector<pid_t> started;
    for (pid_t pid : descendantsOf(::getpid()))
        if (std::find(before.begin(), before.end(), pid) == before.end()) started.push_back(pid);
    return started;
}

}  // namespace pelorin::testing
