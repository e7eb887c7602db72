/*
 * Drives the scheduler on the test's own thread, turning the main loop by hand, so that what
 * happens inside a call can be told from what happens on a later turn. Most scenarios fill the
 * budget with bare beginStep reservations, start operations through withSlot and then free units
 * one step at a time, checking the cost in use, the waiters and the order of starts. The
 * operations are either jobs that the test releases or short sleeps on a worker pool that measure
 * real overlap.
 */
#include "pipeline/BuildScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/WorkerPool.h"
#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;
using Cost = BuildScheduler::WorkCost;
using testing::runLoopFor;
using testing::runLoopUntil;

// An operation that notes when it starts and then waits until released.
struct Job {
    std::string name;
    // Shared by the jobs of a test, so that it records the order in which they start.
    std::shared_ptr<std::vector<std::string>> started;
    bool released = false;
    bool finished = false;
    BuildSlot slotSeen;
};

// The job is held by pointer across suspensions, so it must outlive the coroutine. Its start is
// noted before the first suspension, which lets a test see at once whether it was admitted.
Task<int> runJob(Job* job, BuildSlot slot) {
    job->started->push_back(job->name);
    job->slotSeen = slot;
    while (!job->released) co_await MainLoop::delay(1ms);
    co_return 7;
}

// Returns once the operation first suspends or the request is queued. The job is captured by
// reference and must live until finished is set.
void startJob(BuildScheduler& s, Cost cost, Job& job, BuildSlot slot = BuildSlot::none()) {
    s.withSlot<int>(cost, slot, [&job](BuildSlot given) { return runJob(&job, given); })
        .start([&job](int) { job.finished = true; });
}

TEST(BuildScheduler, BudgetBelowFiveBecomesFour) {
    // 4 and 5 are the two sides of the limit: 4 comes out as 4 either way, and 5 is the lowest
    // budget kept as given.
    for (auto [given, kept] : {std::pair{3, 4}, {0, 4}, {-2, 4}, {4, 4}, {5, 5}, {24, 24}})
        EXPECT_EQ(BuildScheduler(given).costBudget(), kept) << given;
}

TEST(BuildScheduler, CostOfEachKindOfStep) {
    using E = EngineID;
    for (const EngineID& e : {E::json, E::optiPNG, E::jpegOptim, E::gifsicle, E::svgo, E::webP, E::cacheBuster, E::copy})
        EXPECT_EQ(BuildScheduler::cost(e), Cost::light) << e.descriptor().displayName;
    for (const EngineID& e : {E::sass, E::less, E::stylus, E::coffeeScript, E::kit, E::pug, E::haml, E::slim,
                              E::markdown, E::postCSS, E::lightningCSS, E::htmlMinifier, E::hook("x")})
        EXPECT_EQ(BuildScheduler::cost(e), Cost::medium) << e.descriptor().displayName;
    for (const EngineID& e : {E::typescript, E::babel, E::rollup, E::terser, E::esLint})
        EXPECT_EQ(BuildScheduler::cost(e), Cost::heavy) << e.descriptor().displayName;
}

TEST(BuildScheduler, ReservationsIgnoreTheBudgetAndEndOnce) {
    BuildScheduler s(12);
    EXPECT_EQ(s.beginStep(Cost::heavy), 1u);
    EXPECT_EQ(s.beginStep(Cost::heavy), 2u);
    EXPECT_EQ(s.beginStep(Cost::heavy), 3u);
    EXPECT_EQ(s.activeCost(), 12);
    EXPECT_FALSE(s.hasCapacity());
    // Three heavy steps fill the budget of 12, yet beginStep still reserves and takes the sum to
    // 13.
    EXPECT_EQ(s.beginStep(Cost::light), 4u);
    EXPECT_EQ(s.activeCost(), 13);
    EXPECT_EQ(s.activeReservationCount(), 4u);

    s.endStep(2);
    EXPECT_EQ(s.activeCost(), 9);
    EXPECT_TRUE(s.hasCapacity());
    // One token already ended, one that is never given out and one not given out yet: none may
    // free units a second time.
    for (BuildScheduler::Token unknown : {BuildScheduler::Token{2}, BuildScheduler::Token{0},
                                          BuildScheduler::Token{99}}) {
        s.endStep(unknown);
        EXPECT_EQ(s.activeCost(), 9);
        EXPECT_EQ(s.activeReservationCount(), 3u);
    }
    // Tokens are never reused.
    EXPECT_EQ(s.beginStep(Cost::medium), 5u);
}

TEST(BuildScheduler, ARequestThatFitsIsAdmittedAheadOfOneThatWaits) {
    BuildScheduler s(12);
    s.beginStep(Cost::heavy);
    s.beginStep(Cost::heavy);
    const auto medium = s.beginStep(Cost::medium);  // 10 in use
    auto started = std::make_shared<std::vector<std::string>>();
    Job heavy{"heavy", started}, light{"light", started};
    // 10 + 4 exceeds 12, so the heavy request queues, while 10 + 1 fits and the light one goes
    // ahead of it.
    startJob(s, Cost::heavy, heavy);
    startJob(s, Cost::light, light);
    // Checked before the loop has turned: a request that fits starts its operation inside the
    // call.
    EXPECT_EQ(*started, std::vector<std::string>{"light"});
    EXPECT_EQ(s.activeCost(), 11);
    EXPECT_EQ(s.waitingCount(), 1u);
    EXPECT_TRUE(light.slotSeen.isHeld);

    light.released = true;
    ASSERT_TRUE(runLoopUntil([&] { return light.finished; }));
    // The light job's end also offers capacity to the waiter, but 10 + 4 still does not fit.
    EXPECT_EQ(s.activeCost(), 10);
    s.endStep(medium);  // 8 in use: the heavy request fits now
    ASSERT_TRUE(runLoopUntil([&] { return started->size() == 2; }));
    EXPECT_EQ(s.activeCost(), 12);
    heavy.released = true;
    ASSERT_TRUE(runLoopUntil([&] { return heavy.finished; }));
    // What remains are the two heavy reservations made at the start, which no one ends.
    EXPECT_EQ(s.activeCost(), 8);
    EXPECT_EQ(s.activeReservationCount(), 2u);
}

TEST(BuildScheduler, WaitersAreServedStrictlyInOrder) {
    BuildScheduler s(12);
    s.beginStep(Cost::heavy);
    s.beginStep(Cost::heavy);
    const auto m1 = s.beginStep(Cost::medium);
    const auto m2 = s.beginStep(Cost::medium);  // 12 in use
    auto started = std::make_shared<std::vector<std::string>>();
    Job heavy{"heavy", started}, light{"light", started};
    startJob(s, Cost::heavy, heavy);
    startJob(s, Cost::light, light);
    EXPECT_TRUE(started->empty());
    EXPECT_EQ(s.waitingCount(), 2u);

    s.endStep(m1);  // 10: the light one would fit, but the heavy one is first
    // Turning the loop gives a wrongly posted resumption the chance to run and show up in started.
    runLoopFor(20ms);
    EXPECT_EQ(s.activeCost(), 10);
    EXPECT_TRUE(started->empty());

    s.endStep(m2);  // 8: the heavy one gets 12 and the light one still waits
    // True before the loop turns: endStep reserves for the waiter at once, and only the start of
    // its operation is put off.
    EXPECT_EQ(s.activeCost(), 12);
    EXPECT_EQ(s.waitingCount(), 1u);
    ASSERT_TRUE(runLoopUntil([&] { return started->size() == 1; }));
    runLoopFor(20ms);
    EXPECT_EQ(*started, std::vector<std::string>{"heavy"});

    // 12 falls to 8 when the heavy job ends, and 8 + 1 fits.
    heavy.released = true;  // its reservation ends: the light one runs
    ASSERT_TRUE(runLoopUntil([&] { return started->size() == 2; }));
    EXPECT_EQ(*started, (std::vector<std::string>{"heavy", "light"}));
    light.released = true;
    ASSERT_TRUE(runLoopUntil([&] { return light.finished; }));
    EXPECT_EQ(s.activeCost(), 8);
    EXPECT_EQ(s.waitingCount(), 0u);
}

TEST(BuildScheduler, InsideAHeldSlotNothingIsReservedOrAwaited) {
    BuildScheduler s(4);
    s.beginStep(Cost::heavy);  // full
    auto started = std::make_shared<std::vector<std::string>>();
    Job job{"inner", started};
    // The budget is full, as when an outer step holds it all. Were the inner request to queue, it
    // would wait for units that its own caller gives back only after it ends.
    startJob(s, Cost::heavy, job, BuildSlot::held());
    EXPECT_EQ(*started, std::vector<std::string>{"inner"});
    EXPECT_EQ(s.activeCost(), 4);
    EXPECT_EQ(s.activeReservationCount(), 1u);
    EXPECT_EQ(s.waitingCount(), 0u);
    job.released = true;
    ASSERT_TRUE(runLoopUntil([&] { return job.finished; }));
    EXPECT_EQ(s.activeCost(), 4);
}

Task<int> toolOnPool(WorkerPool& pool, std::atomic<int>* running, std::atomic<int>* most,
                     std::vector<int>* order, int index) {
    // Written before the hop to the pool, so on the main thread and without a lock; the two
    // counters are changed by workers and must be atomic.
    order->push_back(index);
    co_await runOn(pool, [running, most] {
        int now = ++*running;
        int seen = most->load();
        // Raises the maximum to now. A failed exchange reloads seen, so the loop ends once this
        // thread has stored its value or another has stored one at least as high.
        while (now > seen && !most->compare_exchange_weak(seen, now)) {
        }
        // Keeps the step running long enough for steps admitted beyond the budget to overlap and
        // be counted.
        std::this_thread::sleep_for(5ms);
        --*running;
    });
    co_return index;
}

TEST(BuildScheduler, MoreWorkThanTheBudgetWaitsAndThenRunsInOrderOfArrival) {
    BuildScheduler s(5);  // room for two medium steps at a time
    // More threads than the two steps allowed at once, so that the limit measured is the
    // scheduler's and not the pool's.
    WorkerPool pool(6, "test.scheduler");
    std::atomic<int> running{0}, most{0};
    std::vector<int> order;
    int finished = 0;
    // 98 of the 100 wait. When the 65th of them is served, the served part is over 64 and more
    // than half the list, so it is erased and 33 entries stay.
    const int kJobs = 100;  // enough for the waiting list to be compacted on the way
    for (int i = 0; i < kJobs; ++i) {
        // The index is captured by value because most of these operations are called only after
        // the loop has ended.
        s.withSlot<int>(Cost::medium, BuildSlot::none(),
                        [&, i](BuildSlot) { return toolOnPool(pool, &running, &most, &order, i); })
            .start([&](int) { ++finished; });
    }
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(s.waitingCount(), std::size_t(kJobs - 2));
    ASSERT_TRUE(runLoopUntil([&] { return finished == kJobs; }, 20s));
    EXPECT_LE(most.load(), 2);
    std::vector<int> expected(kJobs);
    for (int i = 0; i < kJobs; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(s.activeCost(), 0);
    EXPECT_EQ(s.activeReservationCount(), 0u);
    EXPECT_EQ(s.waitingCount(), 0u);
}

Task<int> throwsAfterAWhile() {
    // Suspends first, so that the exception arises on a later turn, while the reservation is held,
    // and not inside the call that starts it.
    co_await MainLoop::delay(1ms);
    throw std::runtime_error("tool crashed");
}

TEST(BuildScheduler, AFailingOperationEndsItsReservationAndPassesTheErrorOn) {
    BuildScheduler s(4);
    std::string error;
    bool done = false;
    s.withSlot<int>(Cost::heavy, BuildSlot::none(), [](BuildSlot) { return throwsAfterAWhile(); })
        .start([&](int) { done = true; },
               [&](std::exception_ptr e) {
                   try {
                       std::rethrow_exception(std::move(e));
                   } catch (const std::exception& ex) {
                       error = ex.what();
                   }
                   done = true;
               });
    EXPECT_EQ(s.activeCost(), 4);
    ASSERT_TRUE(runLoopUntil([&] { return done; }));
    EXPECT_EQ(error, "tool crashed");
    // withSlot ends the reservation before it rethrows, so the units are already free when the
    // error arrives.
    EXPECT_EQ(s.activeCost(), 0);
    EXPECT_EQ(s.activeReservationCount(), 0u);
}

}  // namespace
}  // namespace pelorin
