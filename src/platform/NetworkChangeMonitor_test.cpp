#include "platform/NetworkChangeMonitor.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include "platform/testing/Eventually.h"

namespace pelorin {
namespace {

// Brings the loopback interface of the calling thread's network namespace
// up, which gives it its addresses.
bool bringLoopbackUp() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// In a network namespace of its own (so that nothing else on this machine
// sees the change), addresses appear when the loopback interface comes up:
// one burst, reported once it settled.
TEST(NetworkChangeMonitorTest, NewAddressesAreReportedOnceTheBurstSettles) {
    std::atomic<int> calls{0};
    std::promise<std::string> outcome;
    std::thread namespaced([&] {
        // The namespace belongs to this thread alone.
        if (::unshare(CLONE_NEWNET) != 0) return outcome.set_value("skip");
        std::string error;
        auto monitor = NetworkChangeMonitor::start([&] { ++calls; }, &error, std::chrono::milliseconds(300));
        if (!monitor) return outcome.set_value("no monitor: " + error);
        if (!bringLoopbackUp()) return outcome.set_value("the loopback interface did not come up");
        testing::eventually([&] { return calls.load() > 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        outcome.set_value("");
    });
    const std::string result = outcome.get_future().get();
    namespaced.join();
    if (result == "skip") GTEST_SKIP() << "this user may not make a network namespace";
    ASSERT_EQ(result, "");
    EXPECT_EQ(calls.load(), 1) << "one burst of address changes should be reported exactly once";
}

TEST(NetworkChangeMonitorTest, StopsWhenDestroyed) {
    auto monitor = NetworkChangeMonitor::start([] {});
    ASSERT_TRUE(monitor);
    monitor.reset();  // wakes the watching thread and joins it
}

}  // namespace
}  // namespace pelorin
