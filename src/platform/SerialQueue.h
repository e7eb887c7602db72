#pragma once
// A private serial queue: blocks run one at a time, in the order submitted,
// on the queue's own thread (started on first use).
#include "platform/BlockingCall.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace pelorin {

class SerialQueue {
public:
    explicit SerialQueue(std::string label = {});
    // Runs every block already submitted (and any they submit), then joins
    // the thread. Destroying the queue from one of its own blocks does not
    // wait.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues `block`. An exception escaping it is written to standard error.
    void async(std::function<void()> block);

    // Runs `fn` on the queue after everything submitted before, waits, and
    // returns its value or rethrows its exception. Runs inline when called
    // from one of the queue's own blocks.
    template <class F>
    auto sync(F&& fn) -> std::invoke_result_t<F&>;

    // Waits until every block submitted before this call has run.
    void drain();

    // True while the calling thread is running one of this queue's blocks.
    bool isCurrent() const;

private:
    void syncImpl(const std::function<void()>& block);
    struct State;
    std::shared_ptr<State> s_;
};

template <class F>
auto SerialQueue::sync(F&& fn) -> std::invoke_result_t<F&> {
    if (isCurrent()) return fn();
    return detail::callAndWait([this](const std::function<void()>& block) { syncImpl(block); }, fn);
}

}  // namespace pelorin
