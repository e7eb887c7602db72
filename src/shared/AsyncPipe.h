#pragma once
// A pipe whose reading end can be consumed as an asynchronous sequence of
// data chunks: a background reader delivers each chunk as it arrives into an
// unbounded buffer, and a coroutine takes them with `co_await next()`,
// resuming on the main thread.
//
//   Pipe pipe;
//   ... hand pipe.writeFd() to a writer, then pipe.closeWriteEnd() ...
//   auto stream = pipe.availableData().makeAsyncIterator();
//   while (auto chunk = co_await stream->next()) use(*chunk);
//   // or: std::string all = co_await pipe.availableData().joined();
#include <coroutine>
#include <memory>
#include <optional>
#include <string>

#include "platform/Task.h"

namespace pelorin {

class AsyncChunkStream;

// A sequence over one pipe's reading end. Every makeAsyncIterator() starts a
// fresh stream and stops the one before, so one pipe is read by one stream
// at a time.
class AsyncAvailableData {
public:
    std::shared_ptr<AsyncChunkStream> makeAsyncIterator() const;
    // Every chunk, in order, joined; empty when the writer closes without
    // writing.
    Task<std::string> joined() const;

    struct PipeState;  // the pipe's ends and its current stream (internal)

private:
    friend class Pipe;
    explicit AsyncAvailableData(std::shared_ptr<PipeState> pipe) : pipe_(std::move(pipe)) {}
    std::shared_ptr<PipeState> pipe_;
};

// Both ends of a pipe (close-on-exec); they close when the pipe goes away.
class Pipe {
public:
    Pipe();  // throws std::system_error when no pipe can be made
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readFd() const;
    int writeFd() const;  // -1 once closed
    void closeWriteEnd();

    AsyncAvailableData availableData() const { return AsyncAvailableData(state_); }

private:
    std::shared_ptr<AsyncAvailableData::PipeState> state_;
};

// One stream of chunks. Chunks are delivered whole, in the order read, never
// dropped; end of data is an empty read. Dropping the stream or calling
// cancel() stops the background reader.
class AsyncChunkStream {
public:
    ~AsyncChunkStream();
    AsyncChunkStream(const AsyncChunkStream&) = delete;
    AsyncChunkStream& operator=(const AsyncChunkStream&) = delete;

    struct Core;
    struct NextAwaiter {
        std::shared_ptr<Core> core;
        bool await_ready() const;
        bool await_suspend(std::coroutine_handle<> h) const;
        std::optional<std::string> await_resume() const;
    };

    // The next chunk, or nullopt at the end of the stream. Await one at a
    // time; the awaiting coroutine resumes on the main thread.
    NextAwaiter next() const { return NextAwaiter{core_}; }

    // Blocking form for worker threads: waits for the next chunk.
    std::optional<std::string> waitNext() const;

    // Stops reading; chunks already buffered can still be taken, then the
    // stream ends.
    void cancel() const;
    // True while the background reader runs.
    bool isReading() const;

private:
    friend class AsyncAvailableData;
    explicit AsyncChunkStream(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
};

}  // namespace pelorin
