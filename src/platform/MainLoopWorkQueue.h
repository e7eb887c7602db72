#pragma once
// Work for the main thread that arrives in bursts (many commands from many
// clients, many batches of file-system events): blocks queued from any
// thread and run on the main thread in order, a few milliseconds per turn
// of the main loop. Between turns the loop runs its timers, posted blocks
// and input, so a burst never holds the main thread for longer than one
// turn (plus the one block that was running when the turn ran out).
//
// Posting each block to the loop on its own would not do: the loop delivers
// every block posted before a turn began in that one turn.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pelorin {

class MainLoopWorkQueue {
public:
    explicit MainLoopWorkQueue(std::chrono::microseconds turn = std::chrono::milliseconds(3));
    ~MainLoopWorkQueue();
    MainLoopWorkQueue(const MainLoopWorkQueue&) = delete;
    MainLoopWorkQueue& operator=(const MainLoopWorkQueue&) = delete;

    // Queues `block`; callable from any thread. Blocks still queued when the
    // queue is destroyed are destroyed without running.
    void add(std::function<void()> block);
    // Runs once after each turn in which blocks ran (on the main thread).
    void setAfterTurn(std::function<void()> fn);
    std::size_t pending() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace pelorin
