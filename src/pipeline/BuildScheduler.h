#pragma once
// Keeps the amount of tool work running at once within a budget of cost
// units. A file's chain reserves its cost before it starts (beginStep /
// endStep); work not covered by a reservation waits for capacity in order
// of arrival (withSlot). Main thread only; no locks.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pipeline/BuildSlot.h"
#include "pipeline/EngineID.h"
#include "platform/Task.h"

namespace pelorin {

class BuildScheduler {
public:
    enum class WorkCost : int { light = 1, medium = 2, heavy = 4 };
    static int units(WorkCost cost) { return static_cast<int>(cost); }

    using Token = std::uint64_t;  // 0 never names a reservation

    // A budget below 5 becomes 4.
    explicit BuildScheduler(int costBudget);
    BuildScheduler(const BuildScheduler&) = delete;
    BuildScheduler& operator=(const BuildScheduler&) = delete;

    int costBudget() const { return costBudget_; }
    int activeCost() const { return activeCost_; }
    // Some unit is free. One more file may start then, even when its chain
    // costs more than what is free.
    bool hasCapacity() const { return activeCost_ < costBudget_; }
    std::size_t activeReservationCount() const { return outstanding_.size(); }
    std::size_t waitingCount() const { return waiters_.size() - waitersHead_; }

    // Reserves at once, whatever the budget, and returns the token.
    Token beginStep(WorkCost cost);
    // Ends the reservation and hands the freed capacity to waiters in order.
    // A token that names no current reservation is ignored.
    void endStep(Token token);

    // The cost class of a kind of step.
    static WorkCost cost(const EngineID& engine);

    // Awaitable: a token for `cost`, at once when it fits the budget (even
    // when others wait), else once every earlier waiter has been served and
    // it fits. The awaiting coroutine resumes on the main thread.
    struct AcquireAwaiter {
        BuildScheduler& scheduler;
        WorkCost cost;
        Token token = 0;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> h);
        Token await_resume() const noexcept { return token; }
    };
    AcquireAwaiter acquire(WorkCost cost) { return AcquireAwaiter{*this, cost}; }

    // Runs `operation` (a callable taking a BuildSlot and giving a Task<T>)
    // under a reservation of `cost`. Inside a held slot it runs at once and
    // reserves nothing; otherwise it waits for capacity, runs the operation
    // with a held slot and ends the reservation afterwards, whether the
    // operation returned or threw.
    template <class T, class Operation>
    Task<T> withSlot(WorkCost cost, BuildSlot slot, Operation operation);

private:
    struct Waiter {
        WorkCost cost;
        std::coroutine_handle<> continuation;
        Token* token;
    };

    void handOffCapacity();
    void compactWaiters();

    int costBudget_;
    int activeCost_ = 0;
    std::unordered_map<Token, int> outstanding_;
    Token nextToken_ = 1;
    std::vector<Waiter> waiters_;
    std::size_t waitersHead_ = 0;
};

template <class T, class Operation>
Task<T> BuildScheduler::withSlot(WorkCost cost, BuildSlot slot, Operation operation) {
    if (slot.isHeld) co_return co_await operation(slot);
    const Token token = co_await acquire(cost);
    std::exception_ptr error;
    std::optional<T> value;
    try {
        value.emplace(co_await operation(BuildSlot::held()));
    } catch (...) {
        error = std::current_exception();
    }
    endStep(token);
    if (error) std::rethrow_exception(error);
    co_return std::move(*value);
}

}  // namespace pelorin
