#pragma once
// Runs a piece of work on a thread with a small stack, one that a call per
// element of a long chain (a recursive walk) would overrun, so that a test
// shows the work does not recurse that way.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace pelorin::testing {

inline void runOnSmallStack(std::function<void()> work, std::size_t stackSize = std::size_t{256} * 1024) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, stackSize) != 0)
        throw std::runtime_error("the thread's attributes could not be set");
    auto run = [](void* argument) -> void* {
        (*static_cast<std::function<void()>*>(argument))();
        return nullptr;
    };
    pthread_t thread;
    const int created = pthread_create(&thread, &attributes, run, &work);
    pthread_attr_destroy(&attributes);
    if (created != 0) throw std::runtime_error("the thread could not be started");
    pthread_join(thread, nullptr);
}

}  // namespace pelorin::testing
