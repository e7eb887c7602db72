#pragma once
// Writes projects' configuration files on a thread of its own, so that the
// main thread only takes the snapshot of what to write: the text is put
// together, the file beside it checked, written, synced and renamed there.
//
// Writes of one project coalesce: a write asked for while an earlier one of
// the same project still waits replaces it (both askers learn the outcome of
// the one write; it is written only over the file as read when both were),
// and a write asked for while one is being written follows
// it, so the file always ends with the latest state asked for.
#include <atomic>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/Bookmark.h"
#include "model/ConfigFileWriter.h"
#include "model/ProjectConfigFile.h"
#include "platform/SerialQueue.h"
#include "platform/Value.h"

namespace pelorin {

// What to write for one project, and where.
struct ConfigFileWriteJob {
    std::int64_t project = 0;  // writes of one project coalesce
    // The whole text, or the parts it is put together from: the top-level
    // dictionary without "files", and the rendered entries of "files".
    std::optional<std::string> text;
    Value::Dictionary head;
    // Shared: a later write of an unchanged project hands on the same list.
    std::shared_ptr<const std::vector<ConfigFileWriter::RenderedMember>> files;
    // Shared the same way: the member of `head` under this name, put in
    // when the text is made (on the writer's thread).
    std::string sharedMemberName;
    std::shared_ptr<const Value> sharedMember;
    // The name in use and the other one; the project's root folder.
    std::string writePath;
    std::string removePath;
    std::string rootPath;
    // The folder is known to be gone, or must still be this one.
    bool folderMissing = false;
    std::optional<Bookmark> folder;
    // Set: written only over the file as it was read, never over a change
    // made to it since.
    std::optional<ConfigFileExpectation> onlyOver;
};

// The outcome of one write, handed to the main thread.
struct ConfigFileWriteResult {
    std::int64_t project = 0;
    bool written = false;
    std::string writePath;
    std::string writtenDigest;  // SHA-256 of what was written
    // Main thread: whether the expectation of this write (see setExpecting)
    // has been handed on already.
    std::shared_ptr<bool> expected = std::make_shared<bool>(false);
    std::string removePath;
    bool removed = false;               // the file under the other name went
    std::vector<std::string> logLines;  // for the application log
    // The write itself failed (a full disk, say), rather than being left
    // undone on purpose; `failure` says why.
    bool writeFailed = false;
    std::string failure;
};

// The outcome of a write as its asker sees it: wait() for it on a thread
// other than the main one, or co_await written() in a coroutine on the main
// thread.
class ConfigFileWriteCompletion : public std::enable_shared_from_this<ConfigFileWriteCompletion> {
public:
    static std::shared_ptr<ConfigFileWriteCompletion> make();
    // One that is over already, with the given outcome.
    static std::shared_ptr<ConfigFileWriteCompletion> finished(bool ok);

    // Blocks until the file is written (or the write failed); its outcome.
    bool wait();

    struct Awaiter {
        std::shared_ptr<ConfigFileWriteCompletion> completion;
        bool await_ready() const;
        bool await_suspend(std::coroutine_handle<> h);
        bool await_resume() const;
    };
    // Resumes the coroutine on the main thread once the write is over and
    // the main thread has taken note of it, in a turn of the main thread's
    // work queue.
    Awaiter written() { return Awaiter{shared_from_this()}; }

private:
    friend class ConfigFileWriteQueue;
    ConfigFileWriteCompletion() = default;
    // The outcome for the main thread, taken note of once.
    struct Note {
        std::atomic<bool> taken{false};
        ConfigFileWriteResult result;
    };
    void finish(bool ok, std::shared_ptr<Note> note);  // any thread
    void resumeWaiters();                              // main thread

    std::shared_ptr<Note> note_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool ok_ = false;
    bool noted_ = false;  // the main thread has taken note of the outcome
    std::vector<std::coroutine_handle<>> waiters_;
};

class ConfigFileWriteQueue {
public:
    // Runs on the main thread after each write, before the askers resume.
    using Finished = std::function<void(const ConfigFileWriteResult&)>;
    explicit ConfigFileWriteQueue(Finished onFinished);
    // Finishes the writes asked for; their main-thread part no longer runs.
    ~ConfigFileWriteQueue();
    ConfigFileWriteQueue(const ConfigFileWriteQueue&) = delete;
    ConfigFileWriteQueue& operator=(const ConfigFileWriteQueue&) = delete;

    // Runs on the main thread before each write lands, with the path and the
    // digest of what is about to be written there: the watcher may report
    // the write before `onFinished` runs. Set it before the first write. It
    // gives whether it could hand the expectation on (else `onFinished`
    // hands on the digest of the write as before).
    using Expecting = std::function<bool(const std::string& path, const std::string& digest)>;
    void setExpecting(Expecting expecting);

    // `alsoFor`: completions made earlier (see `isWriting`) that this write
    // serves as well.
    std::shared_ptr<ConfigFileWriteCompletion> schedule(
        ConfigFileWriteJob job, std::vector<std::shared_ptr<ConfigFileWriteCompletion>> alsoFor = {});
    // Whether a write of the project is queued or under way, or its outcome
    // not yet handed to the main thread. While it is, a caller on the main
    // thread may hold later changes back and ask for one write of them all
    // once the project is drained.
    bool isWriting(std::int64_t project) const;
    // Runs on the main thread when the last write of a project asked for so
    // far has been handed to the main thread and its askers resumed.
    using Drained = std::function<void(std::int64_t project)>;
    void setDrained(Drained drained);
    // Ends completions that no write will serve as failed; their waiters
    // resume on a later turn of the main loop.
    static void abandon(const std::vector<std::shared_ptr<ConfigFileWriteCompletion>>& completions);
    // On the main thread, after completion->wait(): hands the outcome to
    // `onFinished` now rather than on a later turn of the main loop (at most
    // once per write, whoever is first).
    void takeNote(const std::shared_ptr<ConfigFileWriteCompletion>& completion);
    // Blocks until every write asked for so far is on disk.
    void waitUntilIdle();

    // What the file looked like right after this queue wrote it: while it
    // still looks so, it is ours and is replaced without reading it back.
    struct KnownFile {
        unsigned long long device = 0, inode = 0;
        long long size = -1, seconds = 0, nanoseconds = 0;
        bool operator==(const KnownFile&) const = default;
        static std::optional<KnownFile> at(const std::string& path);
    };

private:
    struct State;
    static void runNext(const std::shared_ptr<State>& state, std::int64_t project);
    static void takeNote(State& state, const std::shared_ptr<ConfigFileWriteCompletion>& completion);
    static void finishedOne(const std::shared_ptr<State>& state, std::int64_t project);

    std::shared_ptr<State> state_;
    SerialQueue queue_;
};

}  // namespace pelorin
