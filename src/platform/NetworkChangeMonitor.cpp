/*
 * Turns kernel notices of added and removed addresses into one callback per burst. A thread polls
 * a netlink socket together with an eventfd: notices mark a change as pending, a quiet spell of
 * `settle` then runs the callback, and the eventfd ends the thread. The destructor signals the
 * eventfd and joins before the descriptors are closed.
 */
#include "platform/NetworkChangeMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace pelorin {

// Owns both descriptors, so a failed start closes what it had opened. The thread must be joined
// before this is destroyed.
struct NetworkChangeMonitor::State {
    int routing = -1;
    int wake = -1;
    std::thread thread;
    ~State() {
        if (routing >= 0) ::close(routing);
        if (wake >= 0) ::close(wake);
    }
};

namespace {

// Reads what the routing socket holds; true when an address was added or
// removed.
bool drainAddressChanges(int fd) {
    bool changed = false;
    alignas(nlmsghdr) char buffer[16384];
    while (true) {
        // The socket itself is blocking; without MSG_DONTWAIT the read after the last message
        // would hang and the thread would miss its wake-up.
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // ENOBUFS: the kernel dropped messages; something changed.
        if (n < 0 && errno == ENOBUFS) {
            changed = true;
            continue;
        }
        if (n <= 0) return changed;
        auto length = static_cast<unsigned int>(n);
        // One read can hold several messages. NLMSG_NEXT also lowers `length` as it steps, which
        // is what ends the loop.
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length))
            if (header->nlmsg_type == RTM_NEWADDR || header->nlmsg_type == RTM_DELADDR) changed = true;
    }
}

}  // namespace

std::unique_ptr<NetworkChangeMonitor> NetworkChangeMonitor::start(Callback callback, std::string* error,
                                                                  std::chrono::milliseconds settle) {
    auto state = std::make_shared<State>();
    state->routing = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (state->routing < 0 ||
        ::bind(state->routing, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wake < 0) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    const int routing = state->routing;
    const int wake = state->wake;
    // The thread gets copies of the descriptor numbers, not the state, so it does not keep the
    // state alive.
    state->thread = std::thread([routing, wake, settle, callback = std::move(callback)] {
        bool pending = false;
        while (true) {
            pollfd fds[2] = {{wake, POLLIN, 0}, {routing, POLLIN, 0}};
            // While changes are pending, wait only for the burst to settle.
            const int timeout = pending ? static_cast<int>(settle.count()) : -1;
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno == EINTR) continue;
            // Checked before the routing socket, so stopping wins over a change still pending,
            // whose callback is then dropped.
            if (ready < 0 || (fds[0].revents & POLLIN)) return;
            // Only a pending change sets a timeout. Each new notice restarts it: with a settle of
            // 300 ms, changes at 0, 100 and 250 ms give one callback at about 550 ms.
            if (ready == 0) {
                pending = false;
                callback();
                continue;
            }
            if (drainAddressChanges(routing)) pending = true;
        }
    });
    return std::unique_ptr<NetworkChangeMonitor>(new NetworkChangeMonitor(std::move(state)));
}

NetworkChangeMonitor::NetworkChangeMonitor(std::shared_ptr<State> state) : state_(std::move(state)) {}

NetworkChangeMonitor::~NetworkChangeMonitor() {
    // An eventfd takes writes of eight bytes, hence the 64-bit value. The join then also waits for
    // a callback in progress, so the callback must not destroy the monitor itself.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(state_->wake, &one, sizeof one);
    if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace pelorin
