#pragma once
// Watches this machine's network addresses: a kernel routing socket reports
// every address added or removed, and after a burst of them settles the
// callback runs once (on the monitor's own thread; post to the main loop
// from it). Used to restart servers whose addresses went stale.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pelorin {

class NetworkChangeMonitor {
public:
    using Callback = std::function<void()>;

    // Starts watching; nothing (and why in `error`) when the routing socket
    // could not be opened.
    static std::unique_ptr<NetworkChangeMonitor> start(Callback callback, std::string* error = nullptr,
                                                       std::chrono::milliseconds settle = std::chrono::seconds(1));
    ~NetworkChangeMonitor();
    NetworkChangeMonitor(const NetworkChangeMonitor&) = delete;
    NetworkChangeMonitor& operator=(const NetworkChangeMonitor&) = delete;

private:
    struct State;
    explicit NetworkChangeMonitor(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace pelorin
