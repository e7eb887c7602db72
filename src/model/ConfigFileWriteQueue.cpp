#include "model/ConfigFileWriteQueue.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "model/ProjectConfigFile.h"
#include "platform/Hash.h"
#include "platform/MainLoop.h"
#include "platform/MainLoopWorkQueue.h"

namespace pelorin {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- completion

std::shared_ptr<ConfigFileWriteCompletion> ConfigFileWriteCompletion::make() {
    return std::shared_ptr<ConfigFileWriteCompletion>(new ConfigFileWriteCompletion());
}

std::shared_ptr<ConfigFileWriteCompletion> ConfigFileWriteCompletion::finished(bool ok) {
    auto c = make();
    c->done_ = true;
    c->ok_ = ok;
    c->noted_ = true;
    return c;
}

bool ConfigFileWriteCompletion::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return done_; });
    return ok_;
}

void ConfigFileWriteCompletion::finish(bool ok, std::shared_ptr<Note> note) {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        ok_ = ok;
        note_ = std::move(note);
    }
    cv_.notify_all();
}

void ConfigFileWriteCompletion::resumeWaiters() {
    std::vector<std::coroutine_handle<>> waiters;
    {
        std::lock_guard lock(mutex_);
        noted_ = true;
        waiters.swap(waiters_);
    }
    // One write answers every change that came in while it was made: its
    // askers go on a few at a time, in turns of the main thread's queue.
    for (std::coroutine_handle<> h : waiters) MainLoopWorkQueue::shared().add([h] { h.resume(); });
}

bool ConfigFileWriteCompletion::Awaiter::await_ready() const {
    std::lock_guard lock(completion->mutex_);
    return completion->noted_;
}

bool ConfigFileWriteCompletion::Awaiter::await_suspend(std::coroutine_handle<> h) {
    std::lock_guard lock(completion->mutex_);
    if (completion->noted_) return false;
    completion->waiters_.push_back(h);
    return true;
}

bool ConfigFileWriteCompletion::Awaiter::await_resume() const {
    std::lock_guard lock(completion->mutex_);
    return completion->ok_;
}

// ---------------------------------------------------------------- queue

std::optional<ConfigFileWriteQueue::KnownFile> ConfigFileWriteQueue::KnownFile::at(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    KnownFile k;
    k.device = info.st_dev;
    k.inode = info.st_ino;
    k.size = info.st_size;
    k.seconds = info.st_mtim.tv_sec;
    k.nanoseconds = info.st_mtim.tv_nsec;
    return k;
}

namespace {

// What this queue last wrote at a path. Such a file is replaced only while
// it still holds `digest` (or, for a write over the file as read, what was
// read): an edit made by hand that nobody has read yet is kept, and read
// once the watcher reports it. The digest is kept when a later write does
// not go through, so that a file changed meanwhile stays so until it is
// read. While the file still has `stamp`, nobody has touched it since and
// it is replaced without reading it back.
struct WrittenFile {
    std::string digest;
    std::optional<ConfigFileWriteQueue::KnownFile> stamp;
};

}  // namespace

struct ConfigFileWriteQueue::State {
    std::mutex mutex;
    struct Pending {
        ConfigFileWriteJob job;
        std::vector<std::shared_ptr<ConfigFileWriteCompletion>> completions;
    };
    std::map<std::int64_t, Pending> pending;  // by project
    // Writes asked for and not yet handed to the main thread, by project.
    std::map<std::int64_t, int> outstanding;
    Finished onFinished;                      // main thread only
    Expecting expecting;                      // main thread only
    Drained drained;                          // main thread only
    // Writer thread only: what this queue last wrote at each path.
    std::map<std::string, WrittenFile> written;
};

namespace {

ConfigFileWriteResult writeJob(const ConfigFileWriteJob& job, std::map<std::string, WrittenFile>& written,
                               const std::function<void(const std::string&)>& beforeWriting) {
    ConfigFileWriteResult r;
    r.project = job.project;
    r.writePath = job.writePath;
    r.removePath = job.removePath;
    // Only into the project's own folder, as long as it is there: never into
    // a folder that has gone (or been replaced by another) at that path.
    if (job.folderMissing || (job.folder && !job.folder->isAt(job.rootPath))) {
        r.logLines.push_back("LPModelController did not write the configuration file of the project at " +
                             job.rootPath + " because its folder is no longer there.");
        return r;
    }
    std::string text;
    if (job.text) {
        text = *job.text;
    } else {
        const std::vector<ConfigFileWriter::RenderedMember> noFiles;
        const std::vector<ConfigFileWriter::RenderedMember>& files = job.files ? *job.files : noFiles;
        if (job.sharedMember) {
            Value::Dictionary head = job.head;
            head[job.sharedMemberName] = *job.sharedMember;
            text = ConfigFileWriter::textWithRenderedMember(head, "files", files);
        } else {
            text = ConfigFileWriter::textWithRenderedMember(job.head, "files", files);
        }
    }

    const std::string digest = sha256Hex(text);
    beforeWriting(digest);

    // Over a file this queue wrote, only while it holds what was written; a
    // file that is not there has nothing to lose, and one this queue never
    // wrote is written as asked.
    std::optional<ConfigFileExpectation> onlyOver = job.onlyOver;
    std::error_code missing;
    auto last = written.find(job.writePath);
    if (!onlyOver && last != written.end() && fs::exists(fs::symlink_status(job.writePath, missing)))
        onlyOver = ConfigFileExpectation{job.writePath, last->second.digest};

    // A file this queue wrote and nobody changed since is ours: replaced
    // without reading it back.
    std::optional<ConfigFileWriteQueue::KnownFile> now = ConfigFileWriteQueue::KnownFile::at(job.writePath);
    const bool ours = now && last != written.end() && last->second.stamp == *now;
    ProjectConfigFileWriteOutcome outcome = ProjectConfigFile::writeText(job.writePath, text, ours, onlyOver);
    if (outcome.status != ProjectConfigFileWriteOutcome::Status::written) {
        if (last != written.end()) last->second.stamp.reset();
        r.writeFailed = outcome.status == ProjectConfigFileWriteOutcome::Status::failed;
        r.failure = outcome.message;
        // A file changed since it was read is left on purpose: no failure.
        r.logLines.push_back(outcome.status == ProjectConfigFileWriteOutcome::Status::keptChangedFile
                                 ? outcome.message
                                 : "LPModelController -exportProject: failed to write JSON data to file at path: " +
                                       job.writePath + " Error: " + outcome.message);
        return r;
    }
    r.written = true;
    r.writtenDigest = digest;
    written[job.writePath] = WrittenFile{digest, ConfigFileWriteQueue::KnownFile::at(job.writePath)};

    std::error_code ec;
    if (fs::exists(fs::symlink_status(job.removePath, ec))) {
        // A file under the other name that is not a configuration file is
        // the user's, not ours to delete.
        if (ProjectConfigFile::isSafeToReplace(job.removePath)) {
            fs::remove(job.removePath, ec);
            written.erase(job.removePath);
            r.removed = true;
        } else {
            r.logLines.push_back("LPModelController left " + job.removePath +
                                 " in place because it does not read as a configuration file.");
        }
    }
    return r;
}

}  // namespace

ConfigFileWriteQueue::ConfigFileWriteQueue(Finished onFinished)
    : state_(std::make_shared<State>()), queue_("ConfigFileWriteQueue") {
    state_->onFinished = std::move(onFinished);
}

ConfigFileWriteQueue::~ConfigFileWriteQueue() {
    waitUntilIdle();
    state_->onFinished = nullptr;
}

std::shared_ptr<ConfigFileWriteCompletion> ConfigFileWriteQueue::schedule(
    ConfigFileWriteJob job, std::vector<std::shared_ptr<ConfigFileWriteCompletion>> alsoFor) {
    auto completion = ConfigFileWriteCompletion::make();
    alsoFor.push_back(completion);
    const std::int64_t project = job.project;
    bool queued = false;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->pending.find(project);
        if (it != state_->pending.end()) {
            // Not started yet: this newer state replaces it, and is written
            // whatever the file holds when the earlier one was to be.
            const bool unconditional = !it->second.job.onlyOver;
            it->second.job = std::move(job);
            if (unconditional) it->second.job.onlyOver.reset();
            for (auto& c : alsoFor) it->second.completions.push_back(std::move(c));
            queued = true;
        } else {
            state_->pending.emplace(project, State::Pending{std::move(job), std::move(alsoFor)});
            ++state_->outstanding[project];
        }
    }
    if (!queued) queue_.async([state = state_, project] { runNext(state, project); });
    return completion;
}

bool ConfigFileWriteQueue::isWriting(std::int64_t project) const {
    std::lock_guard lock(state_->mutex);
    return state_->outstanding.count(project) != 0;
}

void ConfigFileWriteQueue::setDrained(Drained drained) { state_->drained = std::move(drained); }

void ConfigFileWriteQueue::abandon(const std::vector<std::shared_ptr<ConfigFileWriteCompletion>>& completions) {
    if (completions.empty()) return;
    for (const auto& c : completions) c->finish(false, nullptr);
    MainLoop::post([completions] {
        for (const auto& c : completions) c->resumeWaiters();
    });
}

// Main thread.
void ConfigFileWriteQueue::finishedOne(const std::shared_ptr<State>& state, std::int64_t project) {
    bool drained = false;
    {
        std::lock_guard lock(state->mutex);
        auto it = state->outstanding.find(project);
        if (it != state->outstanding.end() && --it->second <= 0) {
            state->outstanding.erase(it);
            drained = true;
        }
    }
    if (drained && state->drained) state->drained(project);
}

void ConfigFileWriteQueue::runNext(const std::shared_ptr<State>& state, std::int64_t project) {
    State::Pending pending;
    {
        std::lock_guard lock(state->mutex);
        auto it = state->pending.find(project);
        if (it == state->pending.end()) {
            std::weak_ptr<State> weak = state;
            MainLoop::post([weak, project] {
                if (std::shared_ptr<State> alive = weak.lock()) finishedOne(alive, project);
            });
            return;
        }
        pending = std::move(it->second);
        state->pending.erase(it);
    }
    auto note = std::make_shared<ConfigFileWriteCompletion::Note>();
    std::weak_ptr<State> expecting = state;
    auto expected = std::make_shared<bool>(false);
    note->result = writeJob(pending.job, state->written, [&](const std::string& digest) {
        // Posted before the file changes, so the main thread hears of it
        // before any report of the change the watcher posts after it.
        MainLoop::post([expecting, expected, path = pending.job.writePath, digest] {
            if (*expected) return;
            if (std::shared_ptr<State> alive = expecting.lock())
                if (alive->expecting && alive->expecting(path, digest)) *expected = true;
        });
    });
    note->result.expected = expected;
    const bool written = note->result.written;
    for (const auto& c : pending.completions) c->finish(written, note);
    // The main thread takes note (the watcher is told what we wrote) before
    // the askers that await the write go on; then the project may be
    // written again with what was held back meanwhile.
    std::weak_ptr<State> weak = state;
    MainLoop::post([weak, project, completions = std::move(pending.completions)] {
        std::shared_ptr<State> alive = weak.lock();
        if (alive)
            for (const auto& c : completions) takeNote(*alive, c);
        for (const auto& c : completions) c->resumeWaiters();
        if (alive) finishedOne(alive, project);
    });
}

void ConfigFileWriteQueue::setExpecting(Expecting expecting) { state_->expecting = std::move(expecting); }

void ConfigFileWriteQueue::takeNote(const std::shared_ptr<ConfigFileWriteCompletion>& completion) {
    takeNote(*state_, completion);
}

void ConfigFileWriteQueue::takeNote(State& state, const std::shared_ptr<ConfigFileWriteCompletion>& completion) {
    std::shared_ptr<ConfigFileWriteCompletion::Note> note;
    {
        std::lock_guard lock(completion->mutex_);
        note = completion->note_;
    }
    if (!note || note->taken.exchange(true)) return;
    if (state.onFinished) state.onFinished(note->result);
}

void ConfigFileWriteQueue::waitUntilIdle() { queue_.drain(); }

}  // namespace pelorin
