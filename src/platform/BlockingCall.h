#pragma once
// Shared by the calls that hand a function to another thread and wait for it
// (MainLoop::postAndWait, SerialQueue::sync): runs `fn` through `runBlocking`,
// which must not return before the block it is given has run, and hands back
// fn's result or rethrows what fn threw.
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace pelorin::detail {

template <class F, class Run>
auto callAndWait(Run&& runBlocking, F& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    std::exception_ptr error;
    if constexpr (std::is_void_v<R>) {
        runBlocking(std::function<void()>([&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        }));
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<R> result;
        runBlocking(std::function<void()>([&] {
            try {
                result.emplace(fn());
            } catch (...) {
                error = std::current_exception();
            }
        }));
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

}  // namespace pelorin::detail
