/*
 * Turns inotify events below a set of root folders into batches of changes for one handler. Public
 * calls queue commands and wake a single thread that owns the watch tables, so those need no lock.
 * Kernel events go through handle() to emit(), which merges them by path, and handOver() delivers
 * the batch when its deadline passes or a flush asks for it. Folders that cannot get a watch for
 * lack of room, or because inotify did not start, are compared with snapshots at intervals and
 * feed the same emit(). Lost roots are retried at that interval too.
 */
#include "indexing/InotifyTreeWatcher.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "indexing/FolderChange.h"
#include "indexing/IndexingLog.h"
#include "model/Bookmark.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "shared/NeverIndexedNames.h"

namespace pelorin {

namespace {

using Clock = std::chrono::steady_clock;

// There is no IN_MODIFY here: written content is reported once, when the writer closes the file.
// IN_ONLYDIR makes the call fail if the path has become something else than a folder, and
// IN_EXCL_UNLINK silences entries that are already unlinked but still open.
constexpr std::uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                    IN_EXCL_UNLINK;
// Folders above a root report just their own move or deletion, so busy siblings of a root cause no
// events.
constexpr std::uint32_t kAncestorMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The folder right above a root also reports the root's deletion: the
// descriptor held on the root keeps the root's own deletion event back
// until it is closed.
constexpr std::uint32_t kParentMask = kAncestorMask | IN_DELETE;

// Roots are looked up by exact path, so "/home/a//" and "/home/a" must become the same key. "/"
// stays as it is.
std::string normalisedRoot(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Adds a slash only where one is missing: "/" and "a" give "/a", not "//a".
std::string joinPath(const std::string& folder, std::string_view name) {
    std::string result = folder;
    if (result.empty() || result.back() != '/') result.push_back('/');
    result.append(name);
    return result;
}

// Calls `visit(name, path, entry)` for each entry of the folder but "." and
// "..". Nothing happens when the folder cannot be opened.
template <typename Visit>
void forEachEntry(const std::string& folder, Visit&& visit) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(name, joinPath(folder, name), *entry);
    }
    ::closedir(dir);
}

// Walks the folders at and below `top` depth first, each once even where
// links or bind mounts lead back, calling `visit(name, path, entry)` for
// each entry; the walk goes into an entry's folder when `visit` answers true.
template <typename Visit>
void forEachItemBelow(const std::string& top, Visit&& visit) {
    // An explicit stack instead of recursion, so a deep tree cannot use up the call stack.
    std::vector<std::string> stack{top};
    std::set<std::pair<dev_t, ino_t>> visited;
    while (!stack.empty()) {
        std::string folder = std::move(stack.back());
        stack.pop_back();
        struct stat st;
        // A folder may have vanished or been replaced since it was pushed; it is then passed over.
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // Device and inode together name a folder whatever path led to it, which ends loops made
        // by bind mounts.
        if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
        forEachEntry(folder, [&](std::string_view name, const std::string& child, const dirent& entry) {
            if (visit(name, child, entry)) stack.push_back(child);
        });
    }
}

// "/a/b" gives "/a" and "/a" gives "/". The parent of "/" is "/" again, so a loop that climbs must
// stop there itself. A path without a slash gives an empty string.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// What is neither link nor folder, such as a socket or a pipe, counts as a file.
std::uint64_t kindFlagsOfMode(mode_t mode) {
    if (S_ISLNK(mode)) return FolderChangeFlagItemIsSymlink;
    if (S_ISDIR(mode)) return FolderChangeFlagItemIsDir;
    return FolderChangeFlagItemIsFile;
}

// The hint spares the lstat. An item that is already gone is called a file, since its kind can no
// longer be found out.
std::uint64_t kindFlagsAt(const std::string& path, bool isDirHint) {
    if (isDirHint) return FolderChangeFlagItemIsDir;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return FolderChangeFlagItemIsFile;
    return kindFlagsOfMode(st.st_mode);
}

// The kind of a folder entry, from the folder listing where it tells.
std::uint64_t kindOfEntry(const dirent& entry, const std::string& path) {
    if (entry.d_type == DT_DIR) return FolderChangeFlagItemIsDir;
    if (entry.d_type == DT_LNK) return FolderChangeFlagItemIsSymlink;
    if (entry.d_type != DT_UNKNOWN) return FolderChangeFlagItemIsFile;
    // Some file systems leave the type out of the listing; the item itself is asked then.
    return kindFlagsAt(path, false);
}

// Reads the number at the start of a small kernel file, or gives -1 when it cannot be read. One
// byte of the zeroed buffer is held back so the text stays terminated.
long readSysctlLong(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buffer[64] = {};
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return -1;
    return std::strtol(buffer, nullptr, 10);
}

}  // namespace

// After construction the tables belong to the reading thread. Other threads reach it through
// commands_, guarded by commandMutex_, and through the atomic counters.
class InotifyTreeWatcher::Impl {
public:
    // A failed inotify start is not fatal: inotifyFd_ stays -1, and attach() then polls the roots
    // instead of watching them.
    Impl(BatchHandler handler, Options options) : handler_(std::move(handler)), options_(std::move(options)) {
        inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotifyFd_ < 0) {
            indexingLog(std::string("Folder watching could not start inotify (") + std::strerror(errno) +
                        "); watched folders are rescanned every " +
                        std::to_string(options_.rescanInterval.count()) + " ms instead.");
        }
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // Started last, when both descriptors are set and the members are initialised, because
        // run() uses them at once.
        thread_ = std::thread([this] { run(); });
    }

    // The thread is joined before the descriptors it polls are closed. Changes still waiting for
    // their deadline are not delivered. Must not run on the reading thread, for instance inside
    // the handler, as a thread cannot join itself.
    ~Impl() {
        enqueue(Command{Command::Stop});
        if (thread_.joinable()) thread_.join();
        for (auto& [path, root] : roots_) closeAnchor(root);
        if (inotifyFd_ >= 0) ::close(inotifyFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    // `path` serves Add and Remove, `latency` serves SetLatency, and `done` is set by flush()
    // alone.
    struct Command {
        enum Kind { Add, Remove, Flush, SetLatency, Stop } kind;
        std::string path;
        std::chrono::milliseconds latency{0};
        std::shared_ptr<std::promise<void>> done;
    };

    // May be called from any thread, the reading thread included. The command is in the queue
    // before the wake-up is written, so the woken thread finds it.
    void enqueue(Command command) {
        {
            std::lock_guard lock(commandMutex_);
            commands_.push_back(std::move(command));
        }
        std::uint64_t one = 1;
        // The write adds one to the eventfd's counter. A counter too full to take it is readable
        // anyway and wakes the thread just the same, so that failure needs no handling.
        ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
        (void)ignored;
    }

    // Blocks until the reading thread has read the kernel's queue and run the handler for what was
    // waiting. Calling it from the handler or another callback on that thread would wait forever.
    void flush() {
        Command command{Command::Flush};
        command.done = std::make_shared<std::promise<void>>();
        std::future<void> finished = command.done->get_future();
        enqueue(std::move(command));
        finished.wait();
    }

    // Copies of the table sizes made by updateCounts(), so other threads can ask for them without
    // touching the maps.
    std::atomic<std::size_t> treeCount_{0};
    std::atomic<std::size_t> polledCount_{0};
    // Additions asked for, and carried out (by the reading thread).
    std::atomic<std::uint64_t> additionsAsked_{0};
    std::atomic<std::uint64_t> additionsCarriedOut_{0};

private:
    // ---- State owned by the reading thread ----
    struct Watch {
        // The kernel keeps one watch per folder and inotify instance, so a folder inside one root
        // and above another has a single entry that fills both roles below.
        std::string path;
        bool tree = false;
        std::set<std::string> ancestorOf;  // roots this folder lies above
    };
    // A root keeps its entry after its folder goes away; it leaves roots_ only through
    // detachRoot().
    struct Root {
        std::string path;
        // True while the folder is gone or moved. The root then has no watches, covers nothing and
        // is tried again by rescan().
        bool lost = false;
        // Stays -1 when the root folder has no tree watch of its own, as when it is polled.
        int rootWd = -1;
        std::vector<int> ancestorWds;
        // A descriptor on the root folder itself (O_PATH: it opens nothing
        // for reading), through which the kernel tells where the folder is
        // after it moved: the inotify watch follows the folder but names no
        // path.
        int anchorFd = -1;
    };
    // A move away from a watched folder, waiting for its arrival.
    struct PendingMove {
        // The path the item had before the move; the arrival is matched by the event's cookie, the
        // key of pendingMoves_.
        std::string path;
        bool isDir = false;
    };
    // What a rescan compares. Folders keep time and size at zero, so a change inside one is
    // reported for the item and not for the folder as well. The inode shows a file swapped for
    // another of equal size and time.
    struct Stamp {
        std::int64_t mtimeNs = 0;
        std::int64_t size = 0;
        ino_t inode = 0;
        std::uint64_t kind = 0;
        bool operator==(const Stamp&) const = default;
    };
    using Snapshot = std::map<std::string, Stamp>;

    BatchHandler handler_;
    Options options_;
    int inotifyFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
    std::mutex commandMutex_;
    std::deque<Command> commands_;

    std::unordered_map<int, Watch> watches_;
    // The way back from path to descriptor for tree watches. It is sorted so that a folder's
    // subtree can be found from lower_bound() on.
    std::map<std::string, int> treeByPath_;
    std::map<std::string, Root> roots_;
    std::map<std::string, Snapshot> polled_;  // folders rescanned instead of watched
    std::unordered_map<std::uint32_t, PendingMove> pendingMoves_;
    bool limitReported_ = false;

    std::vector<WatchedChange> pending_;
    // Position of each path in pending_. It must be rebuilt whenever elements are taken out of
    // pending_.
    std::unordered_map<std::string, std::size_t> pendingIndex_;
    // Empty while no batch is waiting; run() then sets no timeout for one.
    std::optional<Clock::time_point> deadline_;
    Clock::time_point latest_{};  // the batch's first change + latency
    // Files of the batch created and not yet closed after writing: while
    // one is being written the quiet does not end the batch (the latency
    // still does), so a save that creates its file stays one batch however
    // long its writing takes.
    std::unordered_set<std::string> beingWritten_;
    // Files that were there before the batch, renamed within their folder,
    // whose name has not come back: until it does (an editor's save that
    // first moves the file to its backup name, then writes it anew) the
    // quiet does not end the batch either.
    std::unordered_set<std::string> awaitingReturn_;
    // Not moved on while nothing needs a rescan, so after a calm stretch the first lost root or
    // polled folder is looked at without waiting a full interval.
    Clock::time_point nextRescan_ = Clock::now();
    std::uint64_t nextEventId_ = 1;

    void updateCounts() {
        treeCount_ = treeByPath_.size();
        polledCount_ = polled_.size();
    }

    // ---- Batching ----
    void emit(const std::string& path, std::uint64_t flags) {
        const Clock::time_point now = Clock::now();
        // The latency counts from the first change of the batch and later changes do not extend
        // it.
        if (pending_.empty()) latest_ = now + options_.latency;
        // With a latency of 1000 ms and a quiet of 100 ms, changes at 0 and 50 end the batch at
        // 150, while a change at 950 ends it at 1000 and not at 1050. The two sets are consulted
        // here, so handle() must update them before it emits.
        deadline_ = options_.quiet.count() > 0 && beingWritten_.empty() && awaitingReturn_.empty()
                        ? std::min(latest_, now + options_.quiet)
                        : latest_;
        std::uint64_t id = nextEventId_++;
        auto it = pendingIndex_.find(path);
        if (it != pendingIndex_.end()) {
            // A path appears once per batch. A file created and then written keeps its place,
            // carries both flags and takes the newer id, so ids need not rise along the batch.
            WatchedChange& change = pending_[it->second];
            change.flags |= flags;
            change.eventId = id;
            return;
        }
        pendingIndex_.emplace(path, pending_.size());
        pending_.push_back(WatchedChange{id, path, flags});
    }

    // Tells a file that is new in this batch from one that was there before it.
    bool createdInThisBatch(const std::string& path) const {
        auto it = pendingIndex_.find(path);
        return it != pendingIndex_.end() && (pending_[it->second].flags & FolderChangeFlagItemCreated);
    }

    void handOver() {
        // Comes first because it still rewrites flags in the waiting changes.
        settleUnpairedMoves();
        deadline_.reset();
        beingWritten_.clear();
        awaitingReturn_.clear();
        if (pending_.empty()) return;
        std::vector<WatchedChange> batch;
        // The batch is moved out and the members are empty before the handler runs. It runs on the
        // reading thread, so commands and events wait until it returns.
        batch.swap(pending_);
        pendingIndex_.clear();
        handler_(std::move(batch));
    }

    // ---- The thread ----
    void run() {
        for (;;) {
            // Without a deadline or a rescan to come, poll sleeps until something happens.
            int timeout = -1;
            Clock::time_point now = Clock::now();
            auto clampMs = [&](Clock::time_point when) {
                // Rounded up: 1.2 ms left gives 2. Rounding down would wake the thread just before
                // the deadline and make it spin with a timeout of 0. A moment already past gives
                // 0.
                auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
                return static_cast<int>(std::max<long long>(0, ms));
            };
            if (deadline_) timeout = clampMs(*deadline_);
            if (needsRescan()) {
                int rescanIn = clampMs(nextRescan_);
                timeout = timeout < 0 ? rescanIn : std::min(timeout, rescanIn);
            }
            pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {inotifyFd_, POLLIN, 0}};
            // Leaves the inotify descriptor out when it could not be opened.
            int count = inotifyFd_ >= 0 ? 2 : 1;
            int ready = ::poll(fds, count, timeout);
            if (ready < 0 && errno != EINTR) {
                indexingLog(std::string("Folder watching stopped: poll failed: ") + std::strerror(errno));
                return;
            }
            // Events go before commands, so a Remove also drops the changes read here.
            if (ready > 0 && count == 2 && (fds[1].revents & POLLIN)) drainKernelQueue();
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                std::uint64_t value;
                // One read sets the counter back to zero however many commands were queued. It
                // comes before the queue is taken, so a command queued later wakes the thread
                // again.
                ssize_t ignored = ::read(wakeFd_, &value, sizeof value);
                (void)ignored;
                if (!runCommands()) return;
            }
            now = Clock::now();
            if (needsRescan() && now >= nextRescan_) {
                rescan();
                // Counted from the end of the rescan, so a slow one is still followed by a pause.
                nextRescan_ = Clock::now() + options_.rescanInterval;
            }
            if (deadline_ && Clock::now() >= *deadline_) {
                // The arrival of a move may sit in the kernel's queue still.
                drainKernelQueue();
                handOver();
            }
        }
    }

    bool runCommands() {
        std::deque<Command> commands;
        {
            std::lock_guard lock(commandMutex_);
            // Taken out in one go, so the commands and their callbacks run without the lock and
            // may queue further commands.
            commands.swap(commands_);
        }
        for (Command& command : commands) {
            switch (command.kind) {
                case Command::Add:
                    attachNewRoot(command.path);
                    // Done here as well as after the switch, so that additionsDone finds the
                    // counts up to date.
                    updateCounts();
                    // Fires when the additions carried out catch up with those asked for: with
                    // three asked before the first is handled, it fires after the third. A root
                    // that is missing or already known counts too.
                    if (++additionsCarriedOut_ == additionsAsked_.load() && options_.additionsDone)
                        options_.additionsDone();
                    break;
                case Command::Remove:
                    detachRoot(command.path);
                    break;
                case Command::SetLatency:
                    options_.latency = command.latency;
                    break;
                case Command::Flush:
                    // Reads what the kernel already holds, so changes made before the flush are in
                    // the batch it hands over.
                    drainKernelQueue();
                    handOver();
                    break;
                case Command::Stop:
                    // Releases callers still waiting in flush(), since their commands will not be
                    // carried out.
                    for (Command& rest : commands) {
                        if (rest.done) rest.done->set_value();
                    }
                    return false;
            }
            if (command.done) {
                command.done->set_value();
                // Dropped once fulfilled, because the Stop case goes over the whole queue again
                // and setting a promise twice throws.
                command.done.reset();
            }
            updateCounts();
        }
        return true;
    }

    bool needsRescan() const {
        // A rescan serves polled folders and lost roots; without either the thread has no periodic
        // work.
        if (!polled_.empty()) return true;
        for (const auto& [path, root] : roots_) {
            if (root.lost) return true;
        }
        return false;
    }

    // ---- Roots ----
    void attachNewRoot(const std::string& given) {
        std::string path = normalisedRoot(given);
        // Adding a known root again changes nothing, whether it is being watched or lost.
        if (path.empty() || roots_.count(path)) return;
        Root& root = roots_[path];
        root.path = path;
        if (!attach(root, false)) {
            // Gone before it could be watched (deleted while it was being
            // indexed, say): the owner is told as for a root that went away
            // later.
            root.lost = true;
            emit(path, FolderChangeFlagRootChanged);
        }
    }

    // Watches the root's tree and the folders above it. False when the root
    // is not a folder now.
    bool attach(Root& root, bool reportContents) {
        struct stat st;
        // Follows links, so a root may itself be a link to a folder.
        if (::stat(root.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        root.lost = false;
        closeAnchor(root);
        root.anchorFd = ::open(root.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (inotifyFd_ < 0) {
            startPolling(root.path, reportContents);
            return true;
        }
        addTree(root.path, reportContents, true);
        auto it = treeByPath_.find(root.path);
        // Not found when the root was polled for want of a watch.
        root.rootWd = it != treeByPath_.end() ? it->second : -1;
        root.ancestorWds.clear();
        // Climbs to "/" because a move is reported to the moved folder alone: when "/a" is
        // renamed, a root at "/a/b/c" gets no event of its own.
        for (std::string folder = parentOf(root.path); !folder.empty(); folder = parentOf(folder)) {
            const std::uint32_t mask = folder == parentOf(root.path) ? kParentMask : kAncestorMask;
            // IN_MASK_ADD keeps the events already asked for. Without it, a folder that is also in
            // another root's tree would have its tree mask replaced by this narrower one.
            int wd = ::inotify_add_watch(inotifyFd_, folder.c_str(), mask | IN_MASK_ADD);
            if (wd >= 0) {
                Watch& watch = watches_[wd];
                // A folder that already has a watch keeps the path it is known by.
                if (watch.path.empty()) watch.path = folder;
                watch.ancestorOf.insert(root.path);
                root.ancestorWds.push_back(wd);
            }
            // The parent of "/" is "/", so the loop would not end by itself.
            if (folder == "/") break;
        }
        return true;
    }

    void detachRoot(const std::string& given) {
        std::string path = normalisedRoot(given);
        auto it = roots_.find(path);
        if (it != roots_.end()) {
            // Copied and erased before release(), which would otherwise find the tree still
            // covered by this very root and keep its watches.
            Root root = it->second;
            roots_.erase(it);
            release(root);
            dropPendingBelow(path);
        }
        // Called for an unknown root as well, with the path as the caller wrote it, before the
        // trailing slashes were cut.
        if (options_.rootRemoved) options_.rootRemoved(given);
    }

    // Forgets the changes waiting below a root that is no longer watched
    // (those below another root stay).
    void dropPendingBelow(const std::string& root) {
        // With roots "/a" and "/a/b", removing "/a" drops a change at "/a/x" and keeps one at
        // "/a/b/y". The root must already be out of roots_ for this test.
        auto gone = [&](const std::string& path) { return liesIn(path, root) && !coveredByActiveRoot(path); };
        for (auto it = pendingMoves_.begin(); it != pendingMoves_.end();) {
            it = gone(it->second.path) ? pendingMoves_.erase(it) : std::next(it);
        }
        std::erase_if(beingWritten_, [&](const std::string& path) { return gone(path); });
        std::erase_if(awaitingReturn_, [&](const std::string& path) { return gone(path); });
        auto first = std::remove_if(pending_.begin(), pending_.end(),
                                    [&](const WatchedChange& change) { return gone(change.path); });
        if (first == pending_.end()) return;
        pending_.erase(first, pending_.end());
        // Taking elements out shifted the positions, so the index is built anew.
        pendingIndex_.clear();
        for (std::size_t i = 0; i < pending_.size(); ++i) pendingIndex_.emplace(pending_[i].path, i);
        // With nothing left to deliver the deadline goes too; the next change starts a fresh
        // batch.
        if (pending_.empty()) deadline_.reset();
    }

    // Drops the watches a root alone needed.
    void release(Root& root) {
        // The root must be lost or out of roots_ by now, or it would count as covering its own
        // tree.
        untreeSubtree(root.path, /*keepCovered=*/true, /*removeKernelWatch=*/true);
        for (int wd : root.ancestorWds) {
            auto it = watches_.find(wd);
            if (it == watches_.end()) continue;
            it->second.ancestorOf.erase(root.path);
            // A folder above several roots, or part of another tree, keeps its watch until its
            // last use is gone.
            if (!it->second.tree && it->second.ancestorOf.empty()) {
                ::inotify_rm_watch(inotifyFd_, wd);
                watches_.erase(it);
            }
        }
        root.ancestorWds.clear();
        root.rootWd = -1;
        closeAnchor(root);
    }

    static void closeAnchor(Root& root) {
        if (root.anchorFd >= 0) ::close(root.anchorFd);
        // Marked as closed, so a second call does nothing.
        root.anchorFd = -1;
    }

    // Notes where a root that moved (itself or with a folder above it) is
    // now, read from its anchor; nothing when it was deleted.
    static void noteWhereRootWent(const Root& root) {
        if (root.anchorFd < 0) return;
        struct stat st;
        // A link count of zero means the folder was deleted, so there is no new place to note.
        if (::fstat(root.anchorFd, &st) != 0 || st.st_nlink == 0) return;
        char target[PATH_MAX];
        // The kernel shows the present path of an open descriptor as the target of this link.
        const std::string link = "/proc/self/fd/" + std::to_string(root.anchorFd);
        ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || target[0] != '/') return;
        const std::string now(target, static_cast<std::size_t>(n));
        struct stat there;
        // The target is taken only if it leads to the same folder by inode and device. The kernel
        // may add " (deleted)" to the text, and another folder may have taken the name. An
        // unchanged path means there was no move to note.
        if (now == root.path || ::lstat(now.c_str(), &there) != 0 || there.st_ino != st.st_ino ||
            there.st_dev != st.st_dev)
            return;
        Bookmark::noteLocation(now);
    }

    // Lost roots do not count, which is what lets release() clear the tree of a root just marked
    // lost.
    bool coveredByActiveRoot(const std::string& path) const {
        for (const auto& [rootPath, root] : roots_) {
            if (!root.lost && liesIn(path, rootPath)) return true;
        }
        return false;
    }

    // A root, or a folder above it, moved or was deleted.
    void rootsMoved(int wd) {
        // One folder may lie above several roots, so the search goes on after the first hit. A
        // descriptor that belongs to no root or ancestor changes nothing.
        for (auto& [path, root] : roots_) {
            if (root.lost) continue;
            bool affected = root.rootWd == wd;
            for (int ancestor : root.ancestorWds) affected = affected || ancestor == wd;
            if (!affected) continue;
            // Must come before release(), which closes the anchor this reads.
            noteWhereRootWent(root);
            emit(root.path, FolderChangeFlagRootChanged);
            // Set before release(), so the root no longer keeps its own watches alive.
            root.lost = true;
            release(root);
        }
    }

    // ---- Folder watches ----
    bool outOfWatches() const { return options_.maxWatches > 0 && watches_.size() >= options_.maxWatches; }

    void reportWatchLimit(const std::string& folder) {
        // Said once in the life of the watcher, however many folders end up without a watch.
        if (limitReported_) return;
        limitReported_ = true;
        long limit = readSysctlLong("/proc/sys/fs/inotify/max_user_watches");
        indexingLog("Folder watching ran out of inotify watches (fs.inotify.max_user_watches is " +
                    (limit >= 0 ? std::to_string(limit) : std::string("unknown")) +
                    ") at " + folder + ". Folders without a watch are rescanned every " +
                    std::to_string(options_.rescanInterval.count()) +
                    " ms instead. To raise the limit, run: echo fs.inotify.max_user_watches=524288 | "
                    "sudo tee /etc/sysctl.d/60-inotify-watches.conf && sudo sysctl --system");
    }

    // True for a polled folder and for whatever lies below it, as its snapshot takes in the
    // subtree.
    bool isPolled(const std::string& folder) const {
        for (const auto& [path, snapshot] : polled_) {
            if (liesIn(folder, path)) return true;
        }
        return false;
    }

    // Watches `top` and every folder below it. With `reportContents`, every
    // item found below `top` is reported as created (a folder that just
    // appeared may already hold files).
    void addTree(const std::string& top, bool reportContents, bool topIsRoot,
                 std::set<std::string>* seen = nullptr) {
        std::set<std::pair<dev_t, ino_t>> visited;
        std::vector<std::string> stack{top};
        while (!stack.empty()) {
            std::string folder = std::move(stack.back());
            stack.pop_back();
            // The root itself may be a link and is followed. Folders further down are not, both in
            // the lstat and through IN_DONT_FOLLOW.
            const bool isTop = topIsRoot && folder == top;
            struct stat st;
            int statResult = isTop ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
            if (statResult != 0 || !S_ISDIR(st.st_mode)) continue;
            if (!visited.insert({st.st_dev, st.st_ino}).second) continue;
            // The snapshot of a polled folder covers its subtree, so watching it too would report
            // changes twice.
            if (isPolled(folder)) continue;
            int wd = -1;
            if (!outOfWatches()) {
                std::uint32_t mask = kTreeMask | (isTop ? 0u : static_cast<std::uint32_t>(IN_DONT_FOLLOW));
                wd = ::inotify_add_watch(inotifyFd_, folder.c_str(), mask);
            } else {
                // Makes the configured limit look like the kernel's refusal, so both take the path
                // below.
                errno = ENOSPC;
            }
            if (wd < 0) {
                // Other failures, such as a folder deleted meanwhile or one that may not be read,
                // skip the folder without polling it.
                if (errno == ENOSPC) {
                    reportWatchLimit(folder);
                    startPolling(folder, reportContents);
                }
                continue;
            }
            auto known = watches_.find(wd);
            // inotify answers with the existing descriptor when the folder is already watched. If
            // "/r/a" is on record, "/r/b/a" is asked for and "/r/a" no longer leads there, the
            // folder has moved. If both paths still lead to it, as with a bind mount, the code
            // goes on below and the first path stays.
            if (known != watches_.end() && known->second.tree && known->second.path != folder &&
                !isSameFolder(known->second.path, st)) {
                // One watch per folder: this folder was watched under the
                // path it had before it moved here (from a tree whose move
                // away is reported separately). Its watches follow it.
                const std::string before = known->second.path;  // remap() rewrites it
                remap(before, folder);
                if (seen) {
                    // Names that merely begin with the folder's ("/a-b" after
                    // "/a") sort among the folder's own paths: skip them.
                    for (auto it = treeByPath_.lower_bound(folder);
                         it != treeByPath_.end() && it->first.compare(0, folder.size(), folder) == 0; ++it)
                        if (liesIn(it->first, folder)) seen->insert(it->first);
                }
                if (reportContents) reportTree(folder);
                continue;
            }
            Watch& watch = watches_[wd];
            // A watch that so far served an ancestor takes this path; a tree watch keeps the one
            // it has.
            if (!watch.tree || watch.path.empty()) watch.path = folder;
            watch.tree = true;
            treeByPath_[folder] = wd;
            if (seen) seen->insert(folder);

            // Listed after the watch is set, so an item made in between is seen in the listing or
            // as an event. If it is seen in both, emit() merges the two.
            forEachEntry(folder, [&](std::string_view name, const std::string& child, const dirent& entry) {
                std::uint64_t kind = kindOfEntry(entry, child);
                if (reportContents) emit(child, FolderChangeFlagItemCreated | kind);
                // A folder with a never indexed name is reported itself, but nothing below it is
                // watched.
                if (kind == FolderChangeFlagItemIsDir && !isNeverIndexedName(name)) stack.push_back(child);
            });
        }
    }

    // True when the folder at `path` is the one `st` describes.
    static bool isSameFolder(const std::string& path, const struct stat& st) {
        struct stat there;
        return ::lstat(path.c_str(), &there) == 0 && there.st_ino == st.st_ino && there.st_dev == st.st_dev;
    }

    // Reports every item below `top` as created.
    void reportTree(const std::string& top) {
        // Needed for a folder whose watches were remapped: addTree() does not list such a folder
        // itself.
        forEachItemBelow(top, [&](std::string_view name, const std::string& child, const dirent& entry) {
            std::uint64_t kind = kindOfEntry(entry, child);
            emit(child, FolderChangeFlagItemCreated | kind);
            return kind == FolderChangeFlagItemIsDir && !isNeverIndexedName(name);
        });
    }

    // Forgets the folder watches at and below `folder`. With `keepCovered`,
    // folders that another root still covers stay watched.
    void untreeSubtree(const std::string& folder, bool keepCovered, bool removeKernelWatch) {
        // Collected first, since erasing from the map during the walk would invalidate its
        // iterator.
        std::vector<std::pair<std::string, int>> doomed;
        for (auto it = treeByPath_.lower_bound(folder);
             it != treeByPath_.end() && it->first.compare(0, folder.size(), folder) == 0; ++it) {
            // The prefix range after "/a" also holds "/a-b", which is not inside the folder.
            if (!liesIn(it->first, folder)) continue;
            if (keepCovered && coveredByActiveRoot(it->first)) continue;
            doomed.emplace_back(it->first, it->second);
        }
        for (const auto& [path, wd] : doomed) {
            treeByPath_.erase(path);
            auto it = watches_.find(wd);
            if (it == watches_.end()) continue;
            if (it->second.path != path) continue;  // the watch was re-mapped elsewhere
            it->second.tree = false;
            // A folder that lies above a root keeps its entry; its kernel watch is narrowed to
            // kParentMask, which replaces the tree mask as IN_MASK_ADD is not given. The kernel
            // call is left out for a deleted folder, whose watch the kernel removes itself.
            if (it->second.ancestorOf.empty()) {
                if (removeKernelWatch) ::inotify_rm_watch(inotifyFd_, wd);
                watches_.erase(it);
            } else if (removeKernelWatch) {
                ::inotify_add_watch(inotifyFd_, path.c_str(), kParentMask);
            }
        }
        for (auto it = polled_.begin(); it != polled_.end();) {
            if (liesIn(it->first, folder) && !(keepCovered && coveredByActiveRoot(it->first))) {
                it = polled_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A folder moved within a watched tree: its watches follow it.
    void remap(const std::string& from, const std::string& to) {
        // Only paths change, as the kernel's watches follow the folders. Moving "/r/a" to "/r/b"
        // turns "/r/a/x" into "/r/b/x" under the same descriptor.
        std::vector<std::pair<std::string, int>> moved;
        for (auto it = treeByPath_.lower_bound(from);
             it != treeByPath_.end() && it->first.compare(0, from.size(), from) == 0; ++it) {
            if (liesIn(it->first, from)) moved.emplace_back(it->first, it->second);
        }
        for (const auto& [path, wd] : moved) {
            treeByPath_.erase(path);
            std::string newPath = to + path.substr(from.size());
            treeByPath_[newPath] = wd;
            auto it = watches_.find(wd);
            if (it != watches_.end()) it->second.path = newPath;
        }
        std::vector<std::string> polledMoved;
        for (const auto& [path, snapshot] : polled_) {
            if (liesIn(path, from)) polledMoved.push_back(path);
        }
        for (const std::string& path : polledMoved) {
            Snapshot old = std::move(polled_[path]);
            polled_.erase(path);
            Snapshot renamed;
            // The stored items are renamed as well; otherwise the next rescan would report the old
            // paths as removed and the new ones as created.
            for (auto& [item, stamp] : old) renamed[to + item.substr(from.size())] = stamp;
            polled_[to + path.substr(from.size())] = std::move(renamed);
        }
    }

    // ---- Kernel events ----
    void drainKernelQueue() {
        if (inotifyFd_ < 0) return;
        // Aligned because events are read in place. The buffer has room for many events per read.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            ssize_t n = ::read(inotifyFd_, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;  // EAGAIN: the queue is empty
            }
            if (n == 0) break;
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                handle(*event);
                // Events vary in length: the name follows the fixed part and `len` counts its
                // padding too.
                p += sizeof(inotify_event) + event->len;
            }
        }
        updateCounts();
    }

    // Moves away whose arrival no watched folder saw by the time the batch
    // is handed over left the watched trees: for the owner they are
    // removals (unless something else already took the name), and a folder
    // that left takes its watches with it.
    void settleUnpairedMoves() {
        for (auto& [cookie, move] : pendingMoves_) {
            if (move.isDir) untreeSubtree(move.path, false, true);
            struct stat st;
            // The old name exists again, so its change is not turned into a removal.
            if (::lstat(move.path.c_str(), &st) == 0) continue;
            auto at = pendingIndex_.find(move.path);
            if (at == pendingIndex_.end()) continue;
            WatchedChange& change = pending_[at->second];
            // A file moved out of the watched trees thus arrives as removed, with its other flags
            // kept.
            change.flags =
                (change.flags & ~std::uint64_t(FolderChangeFlagItemRenamed)) | FolderChangeFlagItemRemoved;
        }
        if (!pendingMoves_.empty()) {
            pendingMoves_.clear();
            updateCounts();
        }
    }

    void handle(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            // Events were lost, so the owner is asked to scan whole roots; the watches are then
            // brought in line without reporting single items.
            for (const auto& [path, root] : roots_) {
                if (!root.lost) emit(path, FolderChangeFlagMustScanSubDirs | FolderChangeFlagKernelDropped);
            }
            resynchronise();
            return;
        }
        auto it = watches_.find(event.wd);
        // Events already queued for a watch that was dropped since are passed over.
        if (it == watches_.end()) return;
        if (event.mask & IN_IGNORED) {
            const std::string path = it->second.path;
            auto tree = treeByPath_.find(path);
            // The path may belong to a newer folder's watch by now, so it is forgotten only if it
            // still points to this descriptor.
            if (tree != treeByPath_.end() && tree->second == event.wd) treeByPath_.erase(tree);
            watches_.erase(it);
            return;
        }
        if (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
            // For a folder that is neither a root nor above one this does nothing; the watch on
            // its parent reports the change by name.
            rootsMoved(event.wd);
            return;
        }
        if (event.mask & IN_UNMOUNT) {
            if (it->second.tree) emit(it->second.path, FolderChangeFlagUnmount);
            return;
        }
        if ((event.mask & IN_DELETE) && event.len > 0 && !it->second.ancestorOf.empty()) {
            // The folder above a root sees the root's name go, although the anchor still holds the
            // folder itself.
            auto root = roots_.find(joinPath(it->second.path, event.name));
            if (root != roots_.end() && !root->second.lost) {
                emit(root->second.path, FolderChangeFlagRootChanged);
                root->second.lost = true;
                release(root->second);
            }
            // release() may have erased this entry, so the iterator from before cannot be used
            // further.
            it = watches_.find(event.wd);
            if (it == watches_.end()) return;
        }
        // Watches that serve ancestors alone end here, as do events that carry no name.
        if (!it->second.tree || event.len == 0) return;
        const std::string folder = it->second.path;
        const std::string_view name(event.name);
        const std::string path = joinPath(folder, name);
        const bool isDir = event.mask & IN_ISDIR;

        // The name is back, so it stops holding the batch open. This comes before emit() works out
        // the deadline.
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) awaitingReturn_.erase(path);
        if (event.mask & IN_CREATE) {
            struct stat made {};
            // Regular files alone are entered: a link or a pipe made here would not bring the
            // close after writing that takes it out again.
            if (!isDir && ::lstat(path.c_str(), &made) == 0 && S_ISREG(made.st_mode)) beingWritten_.insert(path);
            emit(path, FolderChangeFlagItemCreated | kindFlagsAt(path, isDir));
            // Items may have been put into the new folder before its watch existed, so its
            // contents are reported.
            if (isDir && !isNeverIndexedName(name)) addTree(path, true, false);
        }
        // Taken out before the change is emitted, so the close after writing already lets the
        // quiet period count again.
        if (event.mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM)) beingWritten_.erase(path);
        if (event.mask & IN_CLOSE_WRITE)
            emit(path, FolderChangeFlagItemModified | FolderChangeFlagItemIsFile);
        if (event.mask & IN_ATTRIB) emit(path, FolderChangeFlagItemInodeMetaMod | kindFlagsAt(path, isDir));
        if (event.mask & IN_DELETE) {
            emit(path, FolderChangeFlagItemRemoved |
                           (isDir ? FolderChangeFlagItemIsDir : FolderChangeFlagItemIsFile));
            // The kernel drops the watch of a deleted folder itself, so just the tables are
            // cleared.
            if (isDir) untreeSubtree(path, false, false);
        }
        if (event.mask & IN_MOVED_FROM) {
            emit(path, FolderChangeFlagItemRenamed |
                           (isDir ? FolderChangeFlagItemIsDir : FolderChangeFlagItemIsFile));
            // The arrival carries the same cookie. Until it comes, or the batch is handed over, it
            // is open whether the item stayed in a watched folder.
            pendingMoves_[event.cookie] = PendingMove{path, isDir};
        }
        if (event.mask & IN_MOVED_TO) {
            auto move = pendingMoves_.find(event.cookie);
            // A file moved to one of our own temporary names was replaced
            // by exchanging names with its new content, not put aside.
            if (move != pendingMoves_.end() && !isDir && deletingLastPathComponent(move->second.path) == folder &&
                !createdInThisBatch(move->second.path) && !isOwnTemporaryFileName(name))
                awaitingReturn_.insert(move->second.path);
            emit(path, FolderChangeFlagItemRenamed | kindFlagsAt(path, isDir));
            if (move != pendingMoves_.end()) {
                // A move the watcher followed: bookmarks find the item here.
                Bookmark::noteLocation(path);
                // The folder's watches and snapshots keep working under the new path, and its
                // contents are not reported one by one.
                if (isDir) remap(std::string(move->second.path), path);
                // A paired move must go, or settleUnpairedMoves() would treat it as one that left
                // the trees.
                pendingMoves_.erase(move);
            } else if (isDir && !isNeverIndexedName(name)) {
                // The folder came from somewhere unwatched. It gets watches, but the owner is told
                // of the folder alone and not of its contents.
                addTree(path, false, false);
            }
        }
    }

    // After lost events: watch every folder that exists now, forget the rest.
    void resynchronise() {
        std::set<std::string> seen;
        for (auto& [path, root] : roots_) {
            // Contents are not reported here, because the scan flags already emitted for the roots
            // cover them.
            if (!root.lost) addTree(path, false, true, &seen);
        }
        std::vector<std::string> stale;
        for (const auto& [path, wd] : treeByPath_) {
            // Folders under a polled one are skipped by addTree() and so are missing from `seen`,
            // though they still exist.
            if (!seen.count(path) && !isPolled(path)) stale.push_back(path);
        }
        // Coverage is not asked for: these paths lie inside active roots and would otherwise be
        // kept.
        for (const std::string& path : stale) untreeSubtree(path, false, true);
    }

    // ---- Rescanning ----
    Snapshot snapshotOf(const std::string& top) const {
        Snapshot snapshot;
        forEachItemBelow(top, [&](std::string_view name, const std::string& child, const dirent&) {
            struct stat cst;
            // The item went away after the folder was listed; it is left out and will count as
            // removed if it was known.
            if (::lstat(child.c_str(), &cst) != 0) return false;
            Stamp stamp;
            stamp.kind = kindFlagsOfMode(cst.st_mode);
            stamp.inode = cst.st_ino;
            bool descend = false;
            if (!S_ISDIR(cst.st_mode)) {
                stamp.size = cst.st_size;
                stamp.mtimeNs = std::int64_t(cst.st_mtim.tv_sec) * 1000000000 + cst.st_mtim.tv_nsec;
            } else {
                // Folders with never indexed names get an entry themselves, but their contents do
                // not.
                descend = !isNeverIndexedName(name);
            }
            snapshot[child] = stamp;
            return descend;
        });
        return snapshot;
    }

    void startPolling(const std::string& folder, bool reportContents) {
        // A folder already polled keeps its older snapshot, so changes since then are still found.
        if (polled_.count(folder)) return;
        Snapshot snapshot = snapshotOf(folder);
        if (reportContents) {
            for (const auto& [path, stamp] : snapshot) emit(path, FolderChangeFlagItemCreated | stamp.kind);
        }
        // This snapshot is the baseline: the next rescan reports only what differs from it.
        polled_[folder] = std::move(snapshot);
    }

    void rescan() {
        for (auto& [folder, old] : polled_) {
            Snapshot now = snapshotOf(folder);
            for (const auto& [path, stamp] : now) {
                auto before = old.find(path);
                if (before == old.end()) {
                    emit(path, FolderChangeFlagItemCreated | stamp.kind);
                } else if (!(before->second == stamp)) {
                    // Another kind at the same path, say a folder where a file was, is reported as
                    // created; a difference in size, time or inode alone is reported as modified.
                    emit(path, (before->second.kind == stamp.kind ? FolderChangeFlagItemModified
                                                                  : FolderChangeFlagItemCreated) |
                                   stamp.kind);
                }
            }
            for (const auto& [path, stamp] : old) {
                // The item is gone, so its kind comes from the old snapshot.
                if (!now.count(path)) emit(path, FolderChangeFlagItemRemoved | stamp.kind);
            }
            old = std::move(now);
        }
        for (auto& [path, root] : roots_) {
            // A root whose folder is back is watched again and reported once as changed. This
            // follows the loop over polled_, as attach() may add entries there.
            if (root.lost && attach(root, false)) emit(root.path, FolderChangeFlagRootChanged);
        }
        updateCounts();
    }
};

InotifyTreeWatcher::InotifyTreeWatcher(BatchHandler handler, Options options)
    : impl_(std::make_unique<Impl>(std::move(handler), std::move(options))) {}

InotifyTreeWatcher::~InotifyTreeWatcher() = default;

void InotifyTreeWatcher::addRoot(const std::string& path) {
    // Counted before the command is queued. Otherwise the thread could carry it out first, and the
    // two counters would not match when it checks them.
    ++impl_->additionsAsked_;
    impl_->enqueue(Impl::Command{Impl::Command::Add, path});
}

bool InotifyTreeWatcher::hasPendingAdditions() const {
    // True from the call of addRoot() until the reading thread has set up the watches or found the
    // folder missing.
    return impl_->additionsCarriedOut_.load() != impl_->additionsAsked_.load();
}

void InotifyTreeWatcher::removeRoot(const std::string& path) {
    impl_->enqueue(Impl::Command{Impl::Command::Remove, path});
}

// Affects batches that start after the command is carried out; a batch already waiting keeps its
// latest moment.
void InotifyTreeWatcher::setLatency(std::chrono::milliseconds latency) {
    Impl::Command command{Impl::Command::SetLatency};
    command.latency = latency;
    impl_->enqueue(std::move(command));
}

void InotifyTreeWatcher::flush() { impl_->flush(); }

// The figure of the last update by the reading thread, so it may lag behind an addRoot() just
// made.
std::size_t InotifyTreeWatcher::watchedFolderCount() const { return impl_->treeCount_.load(); }

std::size_t InotifyTreeWatcher::polledFolderCount() const { return impl_->polledCount_.load(); }

}  // namespace pelorin
