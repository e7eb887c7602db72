#pragma once
// For tests: a D-Bus session daemon of the test's own, started at
// construction and ended with the object, that fakes of desktop services
// register on. Main thread.
#include <memory>
#include <string>

namespace pelorin::testing {

class PrivateSessionBus {
public:
    // Starts the daemon and waits (turning the main loop, 20 s at most) until
    // it tells its address; address() stays empty when it did not (no
    // dbus-daemon on the machine, for example).
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // "unix:path=...,guid=...", or empty.
    std::string address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin::testing
