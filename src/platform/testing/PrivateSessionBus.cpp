/*
 * Runs dbus-daemon as a child process and takes the bus address from the first line it prints. The
 * output and exit callbacks write to a State under its mutex; the constructor turns the main loop
 * until that shows a full line or an exit, and address() reads it afterwards. The destructor
 * terminates the daemon.
 */
#include "platform/testing/PrivateSessionBus.h"

#include <chrono>
#include <mutex>

#include "platform/Process.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin::testing {

struct PrivateSessionBus::Impl {
    // Written by the daemon's output and exit callbacks.
    struct State {
        std::mutex mutex;
        std::string output;
        bool ended = false;
    };
    // The callbacks hold their own reference, so the State outlives this object if they do.
    std::shared_ptr<State> state = std::make_shared<State>();
    std::shared_ptr<Process> daemon;
};

PrivateSessionBus::PrivateSessionBus() : impl_(std::make_unique<Impl>()) {
    ProcessOptions options;
    options.executable = "dbus-daemon";
    // Without forking, the started process is the daemon itself, the one terminate() reaches.
    options.arguments = {"--session", "--nofork", "--print-address=1"};
    options.onStandardOutput = [state = impl_->state](const std::string& chunk) {
        std::lock_guard lock(state->mutex);
        state->output += chunk;
    };
    impl_->daemon = Process::runAsync(options, [state = impl_->state](const ProcessResult&) {
        std::lock_guard lock(state->mutex);
        state->ended = true;
    });
    runLoopUntil(
        [state = impl_->state] {
            std::lock_guard lock(state->mutex);
            // Output may come in pieces, so only the newline shows that the address is whole.
            return state->output.find('\n') != std::string::npos || state->ended;
        },
        std::chrono::seconds(20));
}

PrivateSessionBus::~PrivateSessionBus() {
    if (impl_->daemon) impl_->daemon->terminate();
}

std::string PrivateSessionBus::address() const {
    std::lock_guard lock(impl_->state->mutex);
    const auto end = impl_->state->output.find('\n');
    return end == std::string::npos ? std::string() : impl_->state->output.substr(0, end);
}

}  // namespace pelorin::testing
