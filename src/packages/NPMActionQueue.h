#pragma once
// npm never works twice at the same time in one project: installs and
// readings of a project's packages queue up under the project's key and run
// one after the other, in the order they were asked for, while work of other
// projects goes on in parallel. Searches and registry requests do not queue.
//
// Main thread: enqueue() is called there and its operation starts there (it
// may itself run its work elsewhere and resume on the main thread). An
// operation that throws hands its exception to its caller; the next one
// still runs.
#include <coroutine>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/Task.h"

namespace pelorin {

class NPMActionQueue {
public:
    // The application's one queue.
    static NPMActionQueue& shared();

    NPMActionQueue() = default;
    NPMActionQueue(const NPMActionQueue&) = delete;
    NPMActionQueue& operator=(const NPMActionQueue&) = delete;

    template <class T>
    Task<T> enqueue(std::string key, std::function<Task<T>()> operation) {
        auto turn = Turn{this, key};
        co_await turn;
        Release release{this, key};
        Task<T> work = operation();
        co_return co_await work;
    }

    // Whether work of the key is scheduled or running.
    bool hasEntry(const std::string& key) const { return keys_.count(key) > 0; }
    std::size_t entryCount() const { return keys_.size(); }

private:
    struct Waiting {
        std::deque<std::coroutine_handle<>> waiters;
    };
    struct Turn {
        NPMActionQueue* queue;
        std::string key;
        bool await_ready() { return queue->tryEnter(key); }
        void await_suspend(std::coroutine_handle<> handle) { queue->keys_[key].waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };
    struct Release {
        NPMActionQueue* queue;
        std::string key;
        ~Release() { queue->leave(key); }
    };
    bool tryEnter(const std::string& key);
    void leave(const std::string& key);

    // A key is present while its work runs; its waiters follow in order.
    std::map<std::string, Waiting> keys_;
};

}  // namespace pelorin
