#pragma once
// A fixed set of worker threads taking blocks from one FIFO queue; blocks
// may run concurrently and finish in any order.
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace pelorin {

class WorkerPool {
public:
    // `threads` 0 means one per processor this process may use (at least 2). `niceness`
    // above 0 lowers the threads' scheduling priority by that much (as nice
    // does); what they start inherits it.
    explicit WorkerPool(unsigned threads = 0, std::string label = {}, int niceness = 0);
    // Runs every block already submitted, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // A process-wide pool sized to the machine, never destroyed.
    static WorkerPool& shared();
    // A process-wide pool of two threads at a lower priority, never
    // destroyed: for heavy work done for a client that must not take the
    // processors from the threads that answer the cheap requests (the
    // network threads, the main thread). Nothing that starts a program
    // runs on it.
    static WorkerPool& background();
    // A process-wide pool, never destroyed, for blocks that only wait: for a
    // warm tool process or a service to answer (a Sass compiler, a node
    // worker, the Markdown service), for programs they start to end, for a
    // server's reply. They take no processor time while they wait, so it
    // has more threads than there are processors, as many as a build runs
    // tool steps at once, and the tools' own processes keep every processor
    // busy. Work that computes belongs on shared().
    static WorkerPool& toolWaits();

    // Queues `block`. An exception escaping it is written to standard error.
    void async(std::function<void()> block);

    // Queues `fn` and gives a future of its value or exception.
    template <class F>
    auto submit(F fn) -> std::future<std::invoke_result_t<F&>>;

    // Waits until no block is queued or running (never call it from a block
    // of this pool).
    void waitIdle();

    unsigned threadCount() const;

private:
    struct State;
    std::shared_ptr<State> s_;
};

template <class F>
auto WorkerPool::submit(F fn) -> std::future<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto future = task->get_future();
    async([task] { (*task)(); });
    return future;
}

}  // namespace pelorin
