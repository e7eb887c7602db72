/*
 * Tests of the pipe that carries a request body from the side that offers bytes to the side that
 * reads them. They pin down how an offer is answered, when the callback of a refused offer runs,
 * and how the held count of a budget shared by several pipes rises and falls. The later tests
 * cover the ends other than a finished body: failure, silence, a stop flag and a reader that gives
 * up.
 */
#include "preview/RequestBodyPipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Offer = RequestBodyPipe::Offer;

TEST(RequestBodyPipeTest, HoldsUpToItsCapacityAndCallsBackWhenThereIsRoom) {
    auto budget = std::make_shared<RequestBodyPipe::Budget>(1 << 20);
    RequestBodyPipe pipe(300, 150, budget);
    EXPECT_EQ(pipe.length(), 300u);
    std::string first(100, 'a'), second(100, 'b'), third(100, 'c');
    int calls = 0;
    EXPECT_EQ(pipe.offer(first, [&] { ++calls; }), Offer::taken);
    // 100 of 150 bytes are in use, so 100 more would make 200: the offer is refused whole, not
    // taken in part.
    EXPECT_EQ(pipe.offer(second, [&] { ++calls; }), Offer::full);
    EXPECT_EQ(second.size(), 100u);  // left with the caller
    EXPECT_EQ(budget->held(), 100u);
    EXPECT_EQ(pipe.read(), std::string(100, 'a'));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(budget->held(), 0u);
    EXPECT_EQ(pipe.offer(second, [&] { ++calls; }), Offer::taken);
    EXPECT_EQ(pipe.offer(third, [&] { ++calls; }), Offer::full);
    pipe.finish();
    EXPECT_EQ(pipe.read(), std::string(100, 'b'));
    EXPECT_EQ(calls, 2);
    // After finish and with nothing left to hand out, a read gives the empty string as the end of
    // the body.
    EXPECT_EQ(pipe.read(), "");
}

TEST(RequestBodyPipeTest, PipesOfOneServerShareTheirBudget) {
    auto budget = std::make_shared<RequestBodyPipe::Budget>(150);
    RequestBodyPipe a(std::nullopt, 1000, budget), b(std::nullopt, 1000, budget);
    std::string one(100, '1'), two(100, '2');
    EXPECT_EQ(a.offer(one, [] {}), Offer::taken);
    // The pipe itself has room for 1000; it is the shared budget that refuses, as 100 + 100 passes
    // 150.
    EXPECT_EQ(b.offer(two, [] {}), Offer::overBudget);
    EXPECT_EQ(a.read().size(), 100u);
    EXPECT_EQ(b.offer(two, [] {}), Offer::taken);
    // A pipe that goes away gives its bytes back.
    {
        RequestBodyPipe c(std::nullopt, 1000, budget);
        std::string three(40, '3');
        EXPECT_EQ(c.offer(three, [] {}), Offer::taken);
        EXPECT_EQ(budget->held(), 140u);
    }
    EXPECT_EQ(budget->held(), 100u);
}

TEST(RequestBodyPipeTest, EndsForTheReaderWhenTheBodyFailsOrStopsComing) {
    auto budget = std::make_shared<RequestBodyPipe::Budget>(1 << 20);
    RequestBodyPipe failing(10, 100, budget);
    std::string bytes(5, 'x');
    EXPECT_EQ(failing.offer(bytes, [] {}), Offer::taken);
    std::thread failer([&] {
        std::this_thread::sleep_for(50ms);
        failing.fail();
    });
    EXPECT_EQ(failing.read(), "xxxxx");
    EXPECT_THROW(failing.read(), std::runtime_error);  // woken by the failure
    failer.join();
    EXPECT_EQ(budget->held(), 0u);

    RequestBodyPipe silent(10, 100, budget);
    silent.setWaitLimits(100ms, nullptr);
    // No bytes are ever offered here, so the read ends by its 100 ms limit.
    EXPECT_THROW(silent.read(), std::runtime_error);

    std::atomic<bool> stopped{true};
    RequestBodyPipe stopping(10, 100, budget);
    // The flag is set before the read begins, and 60 s is far too long to wait for, so the throw
    // has to come from the flag.
    stopping.setWaitLimits(60s, &stopped);
    EXPECT_THROW(stopping.read(), std::runtime_error);
}

TEST(RequestBodyPipeTest, WhatComesAfterTheReaderGaveUpIsDropped) {
    auto budget = std::make_shared<RequestBodyPipe::Budget>(1 << 20);
    RequestBodyPipe pipe(300, 100, budget);
    std::string first(100, 'a'), second(100, 'b');
    bool woken = false;
    EXPECT_EQ(pipe.offer(first, [] {}), Offer::taken);
    EXPECT_EQ(pipe.offer(second, [&] { woken = true; }), Offer::full);
    pipe.abandon();
    EXPECT_TRUE(woken);  // the connection goes on reading, and dropping
    EXPECT_EQ(budget->held(), 0u);
    // Answered as taken though nothing is kept, so the sender does not wait for a read that will
    // not come.
    EXPECT_EQ(pipe.offer(second, [] {}), Offer::taken);
    EXPECT_EQ(budget->held(), 0u);
}

}  // namespace
}  // namespace pelorin
