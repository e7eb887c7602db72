/*
 * Passes a request body between two threads through a bounded queue. offer() adds a piece if the
 * pipe and then the shared budget have room; read() takes everything held, gives its bytes back
 * and wakes a connection that was turned away. One mutex guards the state, and `held_` matches
 * what the pipe has taken from the budget.
 */
#include "preview/RequestBodyPipe.h"

#include <stdexcept>

namespace pelorin {

bool RequestBodyPipe::Budget::take(std::uint64_t bytes) {
    // A failed exchange reloads `held`, so the limit is checked again. With a limit of 100, a
    // piece of 150 is taken when nothing is held; further bytes are then refused until some are
    // given back.
    std::uint64_t held = held_.load();
    while (true) {
        if (held > 0 && held + bytes > limit_) return false;
        if (held_.compare_exchange_weak(held, held + bytes)) return true;
    }
}

RequestBodyPipe::RequestBodyPipe(std::optional<std::uint64_t> length, std::size_t capacity,
                                 std::shared_ptr<Budget> budget)
    : length_(length), capacity_(capacity), budget_(std::move(budget)) {}

RequestBodyPipe::~RequestBodyPipe() {
    std::lock_guard lock(mutex_);
    releaseHeld();
}

void RequestBodyPipe::releaseHeld() {
    if (held_ > 0) budget_->give(held_);
    held_ = 0;
    pieces_.clear();
}

RequestBodyPipe::Offer RequestBodyPipe::offer(std::string& bytes, std::function<void()> onRoom) {
    std::lock_guard lock(mutex_);
    if (abandoned_ || failed_) {
        bytes.clear();
        return Offer::taken;
    }
    // Checked before the budget, so that a full pipe takes no bytes it would have to return.
    if (held_ > 0 && held_ + bytes.size() > capacity_) {
        onRoom_ = std::move(onRoom);
        return Offer::full;
    }
    if (!budget_->take(bytes.size())) return Offer::overBudget;
    held_ += bytes.size();
    pieces_.push_back(std::move(bytes));
    bytes.clear();
    changed_.notify_all();
    return Offer::taken;
}

void RequestBodyPipe::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void RequestBodyPipe::fail() {
    std::lock_guard lock(mutex_);
    failed_ = true;
    releaseHeld();
    changed_.notify_all();
}

void RequestBodyPipe::abandon() {
    std::function<void()> waiting;
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        releaseHeld();
        waiting = std::exchange(onRoom_, {});
    }
    // Called after unlocking, because the callback may call offer(), which locks the same mutex.
    if (waiting) waiting();
}

void RequestBodyPipe::setWaitLimits(std::chrono::milliseconds idle, const std::atomic<bool>* cancelled) {
    std::lock_guard lock(mutex_);
    idle_ = idle;
    cancelled_ = cancelled;
}

std::string RequestBodyPipe::read() {
    std::function<void()> waiting;
    std::string piece;
    {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + idle_;
        // Pieces come before the flags: what was held when finish() came is still delivered, and
        // only the next read returns empty as the end. fail() drops the pieces, so its error shows
        // at once.
        while (pieces_.empty()) {
            if (failed_) throw std::runtime_error("The browser's request body did not arrive whole.");
            if (finished_) return {};
            if (cancelled_ && cancelled_->load()) throw std::runtime_error("The preview server stopped.");
            if (std::chrono::steady_clock::now() >= deadline)
                throw std::runtime_error("The browser stopped sending the request body.");
            // In slices, so that a stopping server is noticed.
            changed_.wait_for(lock, std::chrono::milliseconds(200));
        }
        // Everything held goes out in one piece.
        piece = std::move(pieces_.front());
        pieces_.pop_front();
        while (!pieces_.empty()) {
            piece += pieces_.front();
            pieces_.pop_front();
        }
        budget_->give(held_);
        held_ = 0;
        waiting = std::exchange(onRoom_, {});
    }
    if (waiting) waiting();
    return piece;
}

}  // namespace pelorin
