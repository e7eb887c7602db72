/*
 * Reads a pipe on a detached thread and hands the bytes, chunk by chunk, to a coroutine or a
 * blocking caller. Thread and consumer share a Core: the thread queues chunks under its mutex,
 * then wakes the consumer, posting a suspended coroutine to the main loop. Starting a stream stops
 * the pipe's previous one, through a flag plus an eventfd that interrupts poll. Descriptors close
 * with the last holder of the shared state, so a reader still winding down keeps the read end
 * open.
 */
#include "shared/AsyncPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/MainLoop.h"

namespace pelorin {

struct AsyncAvailableData::PipeState {
    int readFd = -1;
    int writeFd = -1;
    std::mutex readMutex;    // one reader reads at a time
    std::mutex streamMutex;  // guards current
    // Weak because the Core owns this state: a strong pointer would form a cycle.
    std::weak_ptr<AsyncChunkStream::Core> current;

    ~PipeState() {
        if (readFd >= 0) ::close(readFd);
        if (writeFd >= 0) ::close(writeFd);
    }
};

struct AsyncChunkStream::Core {
    std::shared_ptr<AsyncAvailableData::PipeState> pipe;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> chunks;
    bool finished = false;
    std::coroutine_handle<> waiting;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> reading{true};
    int wakeFd = -1;

    ~Core() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    // Expects the lock held and returns with it released, so a woken consumer can take the mutex
    // at once. Clearing the handle under the lock means one suspension is resumed once, even when
    // a push and the finish follow closely.
    void resumeWaiter(std::unique_lock<std::mutex>& lock) {
        std::coroutine_handle<> h = std::exchange(waiting, nullptr);
        lock.unlock();
        changed.notify_all();
        if (h) MainLoop::post([h] { h.resume(); });
    }

    void push(std::string chunk) {
        std::unique_lock lock(mutex);
        chunks.push_back(std::move(chunk));
        resumeWaiter(lock);
    }

    void finish() {
        std::unique_lock lock(mutex);
        if (finished) return;
        finished = true;
        resumeWaiter(lock);
    }

    void requestStop() {
        // Set before the wake-up, so the reader sees the flag when poll returns.
        stopRequested = true;
        std::uint64_t one = 1;
        ssize_t ignored = ::write(wakeFd, &one, sizeof one);
        (void)ignored;
    }

    // The background reader: reads whatever is available each time the pipe
    // becomes readable, until end of file or until stopped.
    static void run(const std::shared_ptr<Core>& core) {
        char buffer[65536];
        for (;;) {
            pollfd fds[2] = {{core->pipe->readFd, POLLIN, 0}, {core->wakeFd, POLLIN, 0}};
            int ready = ::poll(fds, 2, -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (core->stopRequested) break;
            // A closed writer may report POLLHUP without POLLIN; the read must still happen, as
            // its 0 result ends the loop.
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
            ssize_t n;
            {
                std::lock_guard lock(core->pipe->readMutex);
                // A stop may arrive while this reader waits for the mutex; checking again keeps it
                // from then taking bytes that a newer stream should get.
                if (core->stopRequested) break;
                n = ::read(core->pipe->readFd, buffer, sizeof buffer);
            }
            if (n > 0) {
                core->push(std::string(buffer, static_cast<std::size_t>(n)));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                break;  // end of file (or an unreadable pipe)
            }
        }
        // Cleared before finish, so a consumer that has seen the end also sees isReading() as
        // false.
        core->reading = false;
        core->finish();
    }
};

Pipe::Pipe() : state_(std::make_shared<AsyncAvailableData::PipeState>()) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    state_->readFd = fds[0];
    state_->writeFd = fds[1];
}

Pipe::~Pipe() {
    std::shared_ptr<AsyncChunkStream::Core> current;
    {
        std::lock_guard lock(state_->streamMutex);
        current = state_->current.lock();
    }
    if (current) current->requestStop();
    closeWriteEnd();
}

int Pipe::readFd() const { return state_->readFd; }

int Pipe::writeFd() const { return state_->writeFd; }

// The reader gets end of file only after every copy of the write end is closed. The -1 turns a
// repeated call, such as the destructor's, into a no-op.
void Pipe::closeWriteEnd() {
    if (state_->writeFd >= 0) ::close(state_->writeFd);
    state_->writeFd = -1;
}

std::shared_ptr<AsyncChunkStream> AsyncAvailableData::makeAsyncIterator() const {
    auto core = std::make_shared<AsyncChunkStream::Core>();
    core->pipe = pipe_;
    // Made before the Core is published as current, since a later stream may call requestStop on
    // it from then on.
    core->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    {
        std::lock_guard lock(pipe_->streamMutex);
        if (auto previous = pipe_->current.lock()) previous->requestStop();
        pipe_->current = core;
    }
    if (core->wakeFd < 0) {
        core->reading = false;
        core->finish();
    } else {
        std::thread(&AsyncChunkStream::Core::run, core).detach();
    }
    return std::shared_ptr<AsyncChunkStream>(new AsyncChunkStream(core));
}

namespace {
// Holds the stream by value: the coroutine keeps it alive while suspended, where dropping it would
// cancel the reader.
Task<std::string> joinStream(std::shared_ptr<AsyncChunkStream> stream) {
    std::string all;
    while (auto chunk = co_await stream->next()) all += *chunk;
    co_return all;
}
}  // namespace

Task<std::string> AsyncAvailableData::joined() const { return joinStream(makeAsyncIterator()); }

AsyncChunkStream::~AsyncChunkStream() { cancel(); }

void AsyncChunkStream::cancel() const {
    if (core_->reading) core_->requestStop();
}

bool AsyncChunkStream::isReading() const { return core_->reading; }

std::optional<std::string> AsyncChunkStream::waitNext() const {
    std::unique_lock lock(core_->mutex);
    core_->changed.wait(lock, [&] { return !core_->chunks.empty() || core_->finished; });
    if (core_->chunks.empty()) return std::nullopt;
    std::string chunk = std::move(core_->chunks.front());
    core_->chunks.pop_front();
    return chunk;
}

bool AsyncChunkStream::NextAwaiter::await_ready() const {
    std::lock_guard lock(core->mutex);
    return !core->chunks.empty() || core->finished;
}

bool AsyncChunkStream::NextAwaiter::await_suspend(std::coroutine_handle<> h) const {
    std::lock_guard lock(core->mutex);
    // A chunk may arrive between await_ready and here. Checking again under the lock that push
    // takes avoids sleeping through it; false resumes the coroutine at once.
    if (!core->chunks.empty() || core->finished) return false;
    core->waiting = h;
    return true;
}

std::optional<std::string> AsyncChunkStream::NextAwaiter::await_resume() const {
    std::lock_guard lock(core->mutex);
    // Does not wait: an empty queue counts as the end, which holds only while no other consumer
    // takes chunks from the same stream.
    if (core->chunks.empty()) return std::nullopt;
    std::string chunk = std::move(core->chunks.front());
    core->chunks.pop_front();
    return chunk;
}

}  // namespace pelorin
