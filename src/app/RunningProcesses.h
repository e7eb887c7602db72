// What the black-box tests read about running processes from /proc: the
// children of a process, the sockets it holds, and whether it has ended.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::testing {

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

// The sockets the process holds open ("socket:[inode]"); `descriptors`
// gets how many descriptors it holds in all (0 once it has ended).
inline std::set<std::string> socketsOf(pid_t pid, std::size_t* descriptors = nullptr) {
    std::set<std::string> sockets;
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        ++count;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target.rfind("socket:", 0) == 0) sockets.insert(target);
    }
    if (descriptors) *descriptors = count;
    return sockets;
}

// The inodes of the sockets that listen ("socket:[inode]"): TCP sockets in
// the listening state and Unix sockets that accept connections, as the
// process sees its network namespace.
inline std::set<std::string> listeningSockets(pid_t pid) {
    std::set<std::string> listening;
    const std::string net = "/proc/" + std::to_string(pid) + "/net/";
    for (const char* table : {"tcp", "tcp6"}) {
        std::ifstream in(net + table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state == "0A") listening.insert("socket:[" + inode + "]");
        }
    }
    std::ifstream in(net + "unix");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode;
        fields >> slot >> references >> protocol >> flags >> type >> state >> inode;
        if (flags == "00010000") listening.insert("socket:[" + inode + "]");
    }
    return listening;
}

// Each descriptor of the process that is a listening socket, and whether it
// is close-on-exec.
inline std::map<int, bool> listeningDescriptors(pid_t pid) {
    const std::set<std::string> listening = listeningSockets(pid);
    std::map<int, bool> found;
    std::error_code ec;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
        if (!listening.count(std::filesystem::read_symlink(entry.path(), ec).string())) continue;
        const std::string fd = entry.path().filename().string();
        std::ifstream info(std::filesystem::path(proc) / "fdinfo" / fd);
        std::string line;
        bool closeOnExec = false;
        while (std::getline(info, line))
            if (line.rfind("flags:", 0) == 0) closeOnExec = (std::stoul(line.substr(6), nullptr, 8) & 02000000) != 0;
        found[std::stoi(fd)] = closeOnExec;
    }
    return found;
}

// The sockets both processes hold.
inline std::set<std::string> sharedSockets(pid_t one, pid_t other) {
    const std::set<std::string> mine = socketsOf(one);
    std::set<std::string> shared;
    for (const std::string& socket : socketsOf(other))
        if (mine.count(socket)) shared.insert(socket);
    return shared;
}

// Whether the process has ended (gone, or a zombie), waiting a minute at
// most.
inline bool endsSoon(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace pelorin::testing
