#pragma once
// Tells work that outlives a call (a posted closure, a timer, a coroutine
// that resumes later, a reply) whether the object that started it is still
// there. The object holds a token; the work takes a watch of it, which is
// cheap to copy and to check, and holds nothing alive. A token ends with
// its holder, or earlier with end(): a destructor that must turn callbacks
// away before its members go ends it first.
//
// Checking a watch is safe on any thread; using the holder after the check
// is safe only where the holder cannot end meanwhile (on the holder's own
// thread, as a rule the main loop's).
#include <memory>

namespace pelorin {

class LivenessToken {
  public:
    class Watch {
      public:
        // Watches nothing: never alive.
        Watch() = default;
        bool isAlive() const { return !state_.expired(); }
        explicit operator bool() const { return isAlive(); }

      private:
        friend class LivenessToken;
        explicit Watch(const std::shared_ptr<const char>& state) : state_(state) {}
        std::weak_ptr<const char> state_;
    };

    LivenessToken() : state_(std::make_shared<const char>(0)) {}
    LivenessToken(const LivenessToken&) = delete;
    LivenessToken& operator=(const LivenessToken&) = delete;

    Watch watch() const { return Watch(state_); }
    // Every watch sees the holder gone from now on; idempotent.
    void end() { state_.reset(); }

private:
    std::shared_ptr<const char> state_;
};

}  // namespace pelorin
