/*
 * Turns Qt's main loop by hand in short steps, until a condition holds or a time has passed.
 */
#include "platform/testing/LoopTesting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <thread>

namespace pelorin::testing {

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // Tested after done(), so even a zero timeout checks the condition once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        // processEvents() returns at once when nothing is pending; without the sleep this would
        // spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void runLoopFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace pelorin::testing
