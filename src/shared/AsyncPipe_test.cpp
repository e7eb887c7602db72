/*
 * Exercises pipes end to end with real descriptors and reader threads. Coroutine consumers need
 * the main loop to run, so those tests spin it until a captured variable shows completion; the
 * cancellation test takes chunks with the blocking waitNext instead. The optional results tell
 * "not finished yet" from "finished with no text".
 */
#include "shared/AsyncPipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/testing/LoopTesting.h"

namespace pelorin {
namespace {

using namespace std::chrono_literals;

void writeText(int fd, const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(AsyncPipeTest, WriterClosingWithoutWritingYieldsNothing) {
    Pipe pipe;
    pipe.closeWriteEnd();
    std::optional<std::string> all;
    pipe.availableData().joined().start([&](std::string s) { all = std::move(s); });
    ASSERT_TRUE(testing::runLoopUntil([&] { return all.has_value(); }));
    EXPECT_EQ(*all, "");
}

TEST(AsyncPipeTest, ChunksArriveInOrder) {
    Pipe pipe;
    std::vector<std::string> chunks;
    bool ended = false;
    // The coroutine reaches its captures through this lambda object, so the lambda is a named
    // local that outlives the loop run below rather than a temporary.
    auto consume = [&]() -> Task<void> {
        auto stream = pipe.availableData().makeAsyncIterator();
        while (auto chunk = co_await stream->next()) chunks.push_back(*chunk);
        ended = true;
    };
    consume().start();

    std::thread writer([fd = pipe.writeFd()] {
        for (const char* part : {"one ", "two ", "three"}) {
            writeText(fd, part);
            // The pauses make separate reads likely, not certain, hence the comparison of the
            // joined text.
            std::this_thread::sleep_for(30ms);
        }
    });
    writer.join();
    pipe.closeWriteEnd();
    ASSERT_TRUE(testing::runLoopUntil([&] { return ended; }));
    std::string joined;
    for (const auto& c : chunks) joined += c;
    EXPECT_EQ(joined, "one two three");  // possibly fewer, larger chunks; never reordered
    EXPECT_GE(chunks.size(), 1u);
}

TEST(AsyncPipeTest, JoinedCollectsMoreThanAPipeBuffer) {
    Pipe pipe;
    // 1 << 20 is 1,048,576 bytes, so with a 65,536-byte read buffer the reader needs at least 16
    // reads, and the writer blocks whenever the pipe is full.
    std::string big(1 << 20, 'p');
    std::optional<std::string> all;
    pipe.availableData().joined().start([&](std::string s) { all = std::move(s); });
    std::thread writer([&] {
        writeText(pipe.writeFd(), big);
        pipe.closeWriteEnd();
    });
    ASSERT_TRUE(testing::runLoopUntil([&] { return all.has_value(); }, 10s));
    writer.join();
    EXPECT_EQ(all->size(), big.size());
}

TEST(AsyncPipeTest, StoppingTheConsumerStopsTheReader) {
    Pipe pipe;
    auto stream = pipe.availableData().makeAsyncIterator();
    EXPECT_TRUE(stream->isReading());
    stream->cancel();
    ASSERT_TRUE(testing::runLoopUntil([&] { return !stream->isReading(); }));
    EXPECT_EQ(stream->waitNext(), std::nullopt);

    // A new stream replaces the previous one, which then ends.
    auto first = pipe.availableData().makeAsyncIterator();
    auto second = pipe.availableData().makeAsyncIterator();
    // Returns although nothing was written and the write end is open: only the stop can end this
    // stream. Waiting for that end before writing leaves the second reader as the sole taker of
    // the text.
    EXPECT_EQ(first->waitNext(), std::nullopt);
    writeText(pipe.writeFd(), "for the second");
    EXPECT_EQ(second->waitNext(), "for the second");
}

}  // namespace
}  // namespace pelorin
