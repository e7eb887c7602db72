#pragma once
// Turns SIGTERM and SIGINT into a callback on the main loop, so that the
// application can run its normal quit sequence when it is asked to stop,
// and SIGUSR1, with which a second start asks the running instance to show
// its window.
//
// blockTerminationSignals() must run on the main thread before any other
// thread is started: it blocks the signals in the calling thread, and every
// thread started afterwards inherits the mask, so the signals are only ever
// read through the watcher's descriptor.
#include <functional>
#include <memory>

namespace pelorin {

class SignalWatcher {
public:
    using Handler = std::function<void(int signalNumber)>;

    // Blocks SIGTERM, SIGINT and SIGUSR1 in the calling thread. Returns false when the
    // mask could not be changed.
    static bool blockTerminationSignals();

    // Starts watching; `handler` runs on the main loop once per signal
    // received. Requires the main loop's application object.
    explicit SignalWatcher(Handler handler);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    // False when the signal descriptor could not be made.
    bool isWatching() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pelorin
