#include "platform/Teardown.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace pelorin {
namespace {

// What the stopping function throws stays inside the destructor and is
// written out with what was being stopped.
TEST(Teardown, AnExceptionIsReportedNotRethrown) {
    struct Case {
        const char* name;
        void (*stop)();
        std::string expected;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("port still bound"); },
         "pelorin: stopping the server failed: port still bound\n"},
        {"anything else", [] { throw 42; }, "pelorin: stopping the server failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        tearDown("the server", c.stop);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

}  // namespace
}  // namespace pelorin
