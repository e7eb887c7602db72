#pragma once
// Task<T>: a coroutine for code that awaits. A task is lazy: it starts when
// awaited (co_await task) or when started with start()/detach(). Whoever
// awaits a task resumes on the main thread when it finishes, with its value
// or its exception.
//
//   Task<int> countFiles() {
//       int n = co_await runOn(queue, [] { return scan(); });  // back on main
//       co_await MainLoop::delay(std::chrono::milliseconds(100));
//       co_return n;
//   }
//   countFiles().start([](int n) { ... }, [](std::exception_ptr e) { ... });
//
// Start tasks from the main thread. runOn(executor, fn) runs fn on a
// SerialQueue or WorkerPool (anything with async(std::function<void()>)) and
// resumes the awaiting coroutine on the main thread.
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/MainLoop.h"

namespace pelorin {

template <class T = void>
class Task;

namespace detail {

// Writes an exception nobody awaited to standard error.
void reportUnobservedTaskException(std::exception_ptr e) noexcept;

struct TaskPromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
    bool detached = false;

    std::suspend_always initial_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <class Promise>
struct TaskFinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) const noexcept {
        Promise& p = h.promise();
        if (p.continuation) {
            if (MainLoop::isMain()) return p.continuation;
            MainLoop::post([c = p.continuation] { c.resume(); });
            return std::noop_coroutine();
        }
        if (p.detached) {
            if (MainLoop::isMain()) {
                p.complete();
                h.destroy();
            } else {
                MainLoop::post([h] {
                    h.promise().complete();
                    h.destroy();
                });
            }
        }
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T>
struct TaskValueCallback {
    using type = std::function<void(T)>;
};
template <>
struct TaskValueCallback<void> {
    using type = std::function<void()>;
};

template <class T>
struct TaskResult {
    std::optional<T> value;
    template <class U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
    T take() { return std::move(*value); }
};

template <>
struct TaskResult<void> {
    void return_void() noexcept {}
    void take() noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using ValueCallback = typename detail::TaskValueCallback<T>::type;
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    struct promise_type : detail::TaskPromiseBase, detail::TaskResult<T> {
        ValueCallback onValue;
        ErrorCallback onError;

        Task get_return_object() noexcept {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        detail::TaskFinalAwaiter<promise_type> final_suspend() noexcept { return {}; }

        // Hands the outcome of a started task to its callbacks.
        void complete() noexcept {
            try {
                if (exception) {
                    if (onError)
                        onError(exception);
                    else
                        detail::reportUnobservedTaskException(exception);
                } else if (onValue) {
                    if constexpr (std::is_void_v<T>)
                        onValue();
                    else
                        onValue(this->take());
                }
            } catch (...) {
                detail::reportUnobservedTaskException(std::current_exception());
            }
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    Task(Task&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (h_) h_.destroy();
            h_ = std::exchange(other.h_, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool valid() const noexcept { return static_cast<bool>(h_); }

    // Starts the task now; when it finishes, on the main thread, `onValue`
    // gets its value or `onError` its exception (an exception with no
    // `onError` is written to standard error). The task frees itself.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): false positive, onError is moved into the promise
    void start(ValueCallback onValue = nullptr, ErrorCallback onError = nullptr) {
        Handle h = std::exchange(h_, nullptr);
        if (!h) return;
        promise_type& promise = h.promise();
        promise.detached = true;
        promise.onValue = std::move(onValue);
        promise.onError = std::move(onError);
        h.resume();
    }

    // Fire and forget.
    void detach() { start(); }

    struct Awaiter {
        Handle h;
        bool await_ready() const noexcept { return !h || h.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
            h.promise().continuation = awaiting;
            return h;
        }
        T await_resume() {
            if (!h) throw std::logic_error("awaited an empty Task");
            if (h.promise().exception) std::rethrow_exception(h.promise().exception);
            return h.promise().take();
        }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{h_}; }
    Awaiter operator co_await() && noexcept { return Awaiter{h_}; }

private:
    explicit Task(Handle h) noexcept : h_(h) {}
    Handle h_;
};

namespace detail {

template <class R>
struct RunOnResult {
    std::optional<R> value;
    template <class F>
    void run(F& fn) {
        value.emplace(fn());
    }
    R take() { return std::move(*value); }
};

template <>
struct RunOnResult<void> {
    template <class F>
    void run(F& fn) {
        fn();
    }
    void take() noexcept {}
};

template <class Executor, class F>
struct RunOnAwaiter {
    using R = std::invoke_result_t<F&>;
    Executor& executor;
    F fn;
    RunOnResult<R> result;
    std::exception_ptr error;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        executor.async([this, h] {
            try {
                result.run(fn);
            } catch (...) {
                error = std::current_exception();
            }
            MainLoop::post([h] { h.resume(); });
        });
    }
    R await_resume() {
        if (error) std::rethrow_exception(error);
        return result.take();
    }
};

}  // namespace detail

// Awaitable: runs `fn` on `executor` (a SerialQueue, a WorkerPool), then
// resumes the awaiting coroutine on the main thread with fn's value or
// exception.
template <class Executor, class F>
auto runOn(Executor& executor, F fn) {
    return detail::RunOnAwaiter<Executor, F>{executor, std::move(fn), {}, {}};
}

}  // namespace pelorin
