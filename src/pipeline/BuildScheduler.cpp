/*
 * Tracks reservations by token in outstanding_, with their sum in activeCost_. A request that fits
 * takes its token in await_ready without suspending; one that does not is queued in waiters_ by
 * await_suspend. endStep frees the units and calls handOffCapacity, which reserves for waiters
 * from the front and posts their resumption to the main loop.
 */
#include "pipeline/BuildScheduler.h"

namespace pelorin {

// The floor of 4 is the cost of one heavy step; with less, a heavy waiter would never fit, even
// when idle.
BuildScheduler::BuildScheduler(int costBudget) : costBudget_(costBudget < 5 ? 4 : costBudget) {
    outstanding_.reserve(32);
    waiters_.reserve(64);
}

BuildScheduler::Token BuildScheduler::beginStep(WorkCost cost) {
    const Token token = nextToken_++;
    outstanding_.emplace(token, units(cost));
    activeCost_ += units(cost);
    return token;
}

void BuildScheduler::endStep(Token token) {
    auto it = outstanding_.find(token);
    if (it == outstanding_.end()) return;
    activeCost_ -= it->second;
    if (activeCost_ < 0) activeCost_ = 0;
    outstanding_.erase(it);
    handOffCapacity();
}

BuildScheduler::WorkCost BuildScheduler::cost(const EngineID& engine) {
    // The included table expands to the cases, so an engine's cost class is set in its row there.
    switch (engine.kind()) {
#define PELORIN_ENGINE(id, name, types, produces, fusion, cost, ...) \
    case EngineID::Kind::id:                                         \
        return WorkCost::cost;
#define PELORIN_HOOK_ENGINE(name, types, produces, fusion, cost, ...) \
    case EngineID::Kind::hook:                                        \
        return WorkCost::cost;
#include "pipeline/EngineTable.inc"
    }
    return WorkCost::medium;
}

bool BuildScheduler::AcquireAwaiter::await_ready() {
    if (scheduler.activeCost_ + units(cost) <= scheduler.costBudget_) {
        token = scheduler.beginStep(cost);
        return true;
    }
    return false;
}

void BuildScheduler::AcquireAwaiter::await_suspend(std::coroutine_handle<> h) {
    // The pointer leads into the awaiter, which lives in the suspended coroutine's frame and so
    // stays valid until the waiter is resumed.
    scheduler.waiters_.push_back(Waiter{cost, h, &token});
}

void BuildScheduler::handOffCapacity() {
    std::vector<std::coroutine_handle<>> granted;
    while (waitersHead_ < waiters_.size()) {
        const Waiter& waiter = waiters_[waitersHead_];
        // Strictly in order: a waiter that does not fit blocks those behind it.
        if (costBudget_ < activeCost_ + units(waiter.cost)) break;
        ++waitersHead_;
        *waiter.token = beginStep(waiter.cost);
        granted.push_back(waiter.continuation);
    }
    compactWaiters();
    // The capacity is reserved now; the waiters continue on later turns of
    // the loop, in the order they were served, so none runs inside endStep.
    for (auto h : granted) MainLoop::post([h] { h.resume(); });
}

void BuildScheduler::compactWaiters() {
    if (waitersHead_ == 0) return;
    if (waitersHead_ == waiters_.size()) {
        waiters_.clear();
        waitersHead_ = 0;
    } else if (waitersHead_ > 64 && waitersHead_ * 2 >= waiters_.size()) {
        // Waiting until at least half the list is served means an erase moves no more entries than
        // it drops.
        waiters_.erase(waiters_.begin(), waiters_.begin() + static_cast<std::ptrdiff_t>(waitersHead_));
        waitersHead_ = 0;
    }
}

}  // namespace pelorin
