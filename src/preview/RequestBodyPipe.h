#pragma once
// A request body on its way from a preview connection to the project's own
// server: the connection offers the pieces as they arrive, the proxy's
// thread reads them as it sends them on. It holds at most `capacity` bytes,
// and all pipes of a server together at most what their shared Budget
// allows; a connection whose offer does not fit stops reading its client
// until there is room, so a body is never held whole.
#include "preview/OriginProxy.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pelorin {

class RequestBodyPipe : public OriginProxy::RequestBody {
  public:
    // The bytes that every pipe of one server holds together.
    class Budget {
      public:
        explicit Budget(std::uint64_t limit) : limit_(limit) {}
        // Takes `bytes` when they fit; a piece always fits when nothing is held.
        bool take(std::uint64_t bytes);
        void give(std::uint64_t bytes) { held_.fetch_sub(bytes); }
        std::uint64_t held() const { return held_.load(); }

      private:
        const std::uint64_t limit_;
        std::atomic<std::uint64_t> held_{0};
    };

    enum class Offer {
        taken,       // held now, or dropped when nobody reads any more
        full,        // this pipe is full: `onRoom` is called once it has room
        overBudget,  // the pipes together are full: offer again a little later
    };

    // `length`: the body's length when the request gave one; none for a
    // chunked body.
    RequestBodyPipe(std::optional<std::uint64_t> length, std::size_t capacity, std::shared_ptr<Budget> budget);
    ~RequestBodyPipe() override;
    RequestBodyPipe(const RequestBodyPipe&) = delete;
    RequestBodyPipe& operator=(const RequestBodyPipe&) = delete;

    // --- The connection's side; never blocks. `bytes` are moved from when
    // taken. `onRoom` may be called on any thread.
    Offer offer(std::string& bytes, std::function<void()> onRoom);
    void finish();  // the whole body was offered
    void fail();    // the rest of the body will never come

    // --- The reader's side. read() waits for the next piece, at most
    // `idle` for each, and gives up soon after `cancelled` turns true.
    void setWaitLimits(std::chrono::milliseconds idle, const std::atomic<bool>* cancelled);
    std::optional<std::uint64_t> length() const override { return length_; }
    std::string read() override;
    // Nothing more will be read: what is held and what is offered later is
    // dropped.
    void abandon();

  private:
    void releaseHeld();  // under the lock

    const std::optional<std::uint64_t> length_;
    const std::size_t capacity_;
    const std::shared_ptr<Budget> budget_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> pieces_;
    std::uint64_t held_ = 0;
    bool finished_ = false;
    bool failed_ = false;
    bool abandoned_ = false;
    std::function<void()> onRoom_;
    std::chrono::milliseconds idle_{60000};
    const std::atomic<bool>* cancelled_ = nullptr;
};

}  // namespace pelorin
