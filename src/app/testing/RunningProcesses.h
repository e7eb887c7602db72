// What the black-box tests read about running processes from /proc: the
// sockets a process holds (its children and whether it has ended come from
// ProcessTesting.h).
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/testing/ProcessTesting.h"

namespace pelorin::testing {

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

}  // namespace pelorin::testing
