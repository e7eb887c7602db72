// The folder watcher on real folders, real inotify and the real main loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "indexing/FolderWatcher.h"
#include "indexing/IndexingLog.h"
#include "model/Bookmark.h"
#include "platform/MainLoop.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using testing::runLoopFor;
using testing::runLoopUntil;

using testing::TempFolder;

void writeFile(const std::string& path, const std::string& contents = "x\n") {
    std::ofstream(path, std::ios::binary) << contents;
}

class Recorder : public FolderWatcherListener {
public:
    void pathWatcherNoticedEvents(FolderWatcher&, const std::vector<FolderChange>& events) override {
        batches.push_back(events);
        deliveredAt.push_back(Clock::now());
    }
    std::uint64_t flagsFor(const std::string& path) const {
        std::uint64_t flags = 0;
        for (const auto& batch : batches) {
            for (const FolderChange& e : batch) flags |= e.eventPath == path ? e.eventFlags : 0;
        }
        return flags;
    }
    int countFor(const std::string& path) const {
        int count = 0;
        for (const auto& batch : batches) {
            for (const FolderChange& e : batch) count += e.eventPath == path ? 1 : 0;
        }
        return count;
    }
    bool waitFor(const std::string& path, std::uint64_t flags, std::chrono::milliseconds timeout = 5s) {
        return runLoopUntil([&] { return (flagsFor(path) & flags) == flags; }, timeout);
    }
    std::vector<std::vector<FolderChange>> batches;
    std::vector<Clock::time_point> deliveredAt;
};

// Starts watching and waits until the watches are in place.
void startAndSettle(FolderWatcher& watcher, const std::vector<std::string>& paths) {
    watcher.startWatchingPaths(paths);
    ASSERT_TRUE(runLoopUntil([&] { return watcher.isWatchingPaths(); }));
    ASSERT_TRUE(watcher.flushEventStreamSync());
}

constexpr std::uint64_t kFile = FolderChangeFlagItemIsFile;
constexpr std::uint64_t kDir = FolderChangeFlagItemIsDir;

// Without a quiet period, a batch is handed over the latency after its
// first change.
TEST(FolderWatcher, AWriteGivesOneEventForItsPath) {
    TempFolder root;
    Recorder recorder;
    FolderWatcher watcher(FolderWatcher::Options{.quiet = 0ms});
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string()});

    const Clock::time_point written = Clock::now();
    writeFile(root / "style.scss");
    ASSERT_TRUE(recorder.waitFor(root / "style.scss", kFile));
    runLoopFor(300ms);
    EXPECT_EQ(recorder.countFor(root / "style.scss"), 1);
    std::uint64_t flags = recorder.flagsFor(root / "style.scss");
    EXPECT_TRUE(flags & (FolderChangeFlagItemCreated | FolderChangeFlagItemModified));
    EXPECT_GE(recorder.deliveredAt.front() - written, 100ms);
    EXPECT_GT(recorder.batches.front().front().eventId, 0u);
    EXPECT_GT(recorder.batches.front().front().eventDate.secondsSinceReferenceDate, 0);
}

TEST(FolderWatcher, ABurstOfWritesIsOneBatch) {
    TempFolder root;
    Recorder recorder;
    FolderWatcher watcher(FolderWatcher::Options{.quiet = 0ms});
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string()});

    const Clock::time_point first = Clock::now();
    for (int i = 0; i < 20; ++i) writeFile(root / ("f" + std::to_string(i) + ".js"));
    if (Clock::now() - first >= 50ms) GTEST_SKIP() << "the twenty writes took 50 ms or more here";
    ASSERT_TRUE(recorder.waitFor(root / "f19.js", kFile));
    runLoopFor(300ms);
    ASSERT_EQ(recorder.batches.size(), 1u);
    EXPECT_EQ(recorder.batches[0].size(), 20u);
    EXPECT_GE(recorder.deliveredAt[0] - first, 100ms);
}

// An editor's save is one batch, ended by the quiet after it rather than by
// the latency (long here), whichever way the editor writes the file.
TEST(FolderWatcher, AnEditorsSaveIsOneBatchEndedByTheQuietAfterIt) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> save;
    } cases[] = {
        {"written in place", [](const fs::path& file) { writeFile(file, "a { b: c; }\n"); }},
        {"several writes in a row",
         [](const fs::path& file) {
             {
                 std::ofstream out(file, std::ios::binary | std::ios::trunc);
                 out << "a {" << std::flush << " b: c;" << std::flush;
             }
             std::ofstream(file, std::ios::binary | std::ios::app) << " }\n";
         }},
        {"a temporary file renamed over it",
         [](const fs::path& file) {
             const fs::path temporary = file.parent_path() / ".style.scss.swp";
             writeFile(temporary, "a { b: c; }\n");
             fs::rename(temporary, file);
         }},
        {"the old file moved away first",
         [](const fs::path& file) {
             const fs::path backup = file.string() + "~";
             fs::rename(file, backup);
             writeFile(file, "a { b: c; }\n");
             fs::remove(backup);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        const fs::path file = root / "style.scss";
        writeFile(file, "a { b: d; }\n");
        Recorder recorder;
        FolderWatcher watcher(FolderWatcher::Options{.quiet = 200ms});
        watcher.setNotificationLatency(60.0);
        watcher.setListener(&recorder);
        startAndSettle(watcher, {root.string()});

        c.save(file);
        ASSERT_TRUE(recorder.waitFor(file, kFile, 30s));
        ASSERT_TRUE(watcher.flushEventStreamSync());
        int batchesWithTheFile = 0;
        for (const auto& batch : recorder.batches) {
            batchesWithTheFile += std::any_of(batch.begin(), batch.end(),
                                              [&](const FolderChange& e) { return e.eventPath == file; });
        }
        EXPECT_EQ(batchesWithTheFile, 1);
        EXPECT_EQ(recorder.countFor(file), 1);
    }
}

// A file created and still being written keeps its batch open past the
// quiet, until it is closed: its save is one batch however slowly it is
// written. A file created and left alone (a link) does not hold it up.
TEST(FolderWatcher, AFileStillBeingWrittenKeepsItsBatchOpenPastTheQuiet) {
    TempFolder root;
    const fs::path file = root / "style.scss";
    const fs::path link = root / "link.scss";
    Recorder recorder;
    FolderWatcher watcher(FolderWatcher::Options{.quiet = 20ms});
    watcher.setNotificationLatency(60.0);
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string()});

    {
        std::ofstream out(file, std::ios::binary);
        out << "a {" << std::flush;
        runLoopFor(200ms);  // many quiet periods long
        EXPECT_EQ(recorder.countFor(file), 0) << "the batch ended while the file was still open";
        out << " b: c; }\n";
    }
    ASSERT_TRUE(recorder.waitFor(file, FolderChangeFlagItemModified | kFile, 10s));
    EXPECT_EQ(recorder.countFor(file), 1);

    fs::create_symlink(file, link);
    EXPECT_TRUE(recorder.waitFor(link, FolderChangeFlagItemCreated, 10s)) << "a link held its batch up";
}

// A file that was there before, moved to another name in its folder (an
// editor's backup), keeps its batch open past the quiet until its name
// comes back, so that the save that follows is in the same batch; a file
// made in the batch and renamed over another (a temporary file) does not.
TEST(FolderWatcher, AFileMovedAsideKeepsItsBatchOpenUntilItsNameIsBack) {
    TempFolder root;
    const fs::path file = root / "style.scss";
    const fs::path backup = root / "style.scss~";
    const fs::path other = root / "other.scss";
    writeFile(file);
    writeFile(other);
    Recorder recorder;
    FolderWatcher watcher(FolderWatcher::Options{.quiet = 20ms});
    watcher.setNotificationLatency(60.0);
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string()});

    fs::rename(file, backup);
    runLoopFor(200ms);  // many quiet periods long
    EXPECT_EQ(recorder.countFor(file), 0) << "the batch ended before the file was back";
    writeFile(file, "a { b: c; }\n");
    ASSERT_TRUE(recorder.waitFor(file, FolderChangeFlagItemCreated | kFile, 10s));
    EXPECT_EQ(recorder.batches.size(), 1u);
    EXPECT_NE(recorder.flagsFor(backup) & FolderChangeFlagItemRenamed, 0u);

    const fs::path temporary = root / ".other.scss.swp";
    writeFile(temporary, "a { b: e; }\n");
    fs::rename(temporary, other);
    EXPECT_TRUE(recorder.waitFor(other, FolderChangeFlagItemRenamed, 10s))
        << "a temporary file held its batch up";

    // An output put in place by trading names with its staged file, which
    // then goes, was replaced, not moved aside.
    const fs::path output = root / "site.css";
    writeFile(output, "a { b: c; }\n");
    ASSERT_TRUE(recorder.waitFor(output, FolderChangeFlagItemCreated, 10s));
    const fs::path staged = root / (".site.css." + std::to_string(::getpid()) + "-1.pelorin-tmp.css");
    writeFile(staged, "a { b: e; }\n");
    ASSERT_EQ(::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, output.c_str(), RENAME_EXCHANGE), 0)
        << std::strerror(errno);
    fs::remove(staged);
    EXPECT_TRUE(recorder.waitFor(output, FolderChangeFlagItemRenamed, 10s))
        << "the exchange held its batch up";
}

// Batches that piled up while the main loop was held are handed on whole and
// in order, but not all in one turn: work posted meanwhile runs between
// them once a turn has taken its few milliseconds. A flush hands on all.
TEST(FolderWatcher, PiledUpBatchesAreHandedOnWholeOverSeveralTurns) {
    TempFolder root;
    struct SlowRecorder : Recorder {
        void pathWatcherNoticedEvents(FolderWatcher& w, const std::vector<FolderChange>& events) override {
            Recorder::pathWatcherNoticedEvents(w, events);
            std::this_thread::sleep_for(6ms);
        }
    } recorder;
    FolderWatcher watcher;
    watcher.setNotificationLatency(0.01);
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string()});

    // The main loop is held here while the batches come in, one a file.
    constexpr int files = 6;
    for (int i = 0; i < files; ++i) {
        writeFile(root / ("f" + std::to_string(i) + ".js"));
        std::this_thread::sleep_for(80ms);
    }
    std::size_t deliveredBeforeOtherWork = 0;
    bool ran = false;
    MainLoop::post([&] {
        deliveredBeforeOtherWork = recorder.batches.size();
        ran = true;
    });
    const std::string last = root / ("f" + std::to_string(files - 1) + ".js");
    ASSERT_TRUE(recorder.waitFor(last, kFile, 10s));
    ASSERT_TRUE(ran);
    if (recorder.batches.size() < 3) GTEST_SKIP() << "the writes were reported in fewer batches here";
    EXPECT_GE(deliveredBeforeOtherWork, 1u);
    EXPECT_LT(deliveredBeforeOtherWork, recorder.batches.size()) << "the posted block waited for every batch";
    // Whole and in order: each file once, in the order written.
    std::vector<std::string> order;
    for (const auto& batch : recorder.batches)
        for (const FolderChange& e : batch)
            if (order.empty() || order.back() != e.eventPath) order.push_back(e.eventPath);
    std::vector<std::string> expected;
    expected.reserve(static_cast<std::size_t>(files));
    for (int i = 0; i < files; ++i) expected.push_back(root / ("f" + std::to_string(i) + ".js"));
    EXPECT_EQ(order, expected);

    // A flush delivers everything pending before it returns.
    for (int i = 0; i < files; ++i) {
        writeFile(root / ("g" + std::to_string(i) + ".js"));
        std::this_thread::sleep_for(40ms);
    }
    // (One write may reach the watcher as two changes, a creation and a
    // modification, that a busy machine hands over in two batches.)
    ASSERT_TRUE(watcher.flushEventStreamSync());
    for (int i = 0; i < files; ++i) {
        const std::string path = root / ("g" + std::to_string(i) + ".js");
        EXPECT_GE(recorder.countFor(path), 1) << i;
        EXPECT_TRUE(recorder.flagsFor(path) & (FolderChangeFlagItemCreated | FolderChangeFlagItemModified))
            << i;
    }
}

TEST(FolderWatcher, NewFoldersAreWatchedWithWhatTheyAlreadyHold) {
    TempFolder root;
    Recorder recorder;
    FolderWatcher watcher;
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string()});

    fs::create_directories(root / "a/b");
    writeFile(root / "a/b/c.js");
    ASSERT_TRUE(recorder.waitFor(root / "a/b/c.js", kFile));
    EXPECT_TRUE(recorder.flagsFor(root / "a/b") & kDir);

    // The new folders carry watches of their own from now on.
    writeFile(root / "a/b/d.js");
    EXPECT_TRUE(recorder.waitFor(root / "a/b/d.js", FolderChangeFlagItemModified | kFile));
}

TEST(FolderWatcher, FoldersOfNamesNeverIndexedAreNotWatched) {
    TempFolder root;
    for (const char* folder : {".git/objects", ".svn", ".hg", ".pelorin-cache/0123", ".sass-cache", "src"})
        fs::create_directories(root / folder);
    Recorder recorder;
    FolderWatcher watcher;
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.path()});

    // Written before the file in src/, so reported before it if at all.
    const char* unwatched[] = {".git/objects/ab", ".svn/wc.db", ".hg/store", ".pelorin-cache/0123/head.js",
                               ".sass-cache/a.scssc"};
    for (const char* file : unwatched) writeFile(root / file);
    writeFile(root / "src/a.js");
    ASSERT_TRUE(recorder.waitFor(root / "src/a.js", kFile));
    for (const char* file : unwatched) EXPECT_EQ(recorder.countFor(root / file), 0) << file;
}

TEST(FolderWatcher, ItemChangesCarryTheirFlags) {
    struct Row {
        const char* name;
        std::function<void(const TempFolder&)> setup;
        std::function<void(const TempFolder&)> change;
        const char* path;
        std::uint64_t flags;
    } rows[] = {
        {"remove file", [](auto& r) { writeFile(r / "x.css"); }, [](auto& r) { fs::remove(r / "x.css"); },
         "x.css", FolderChangeFlagItemRemoved | kFile},
        {"rename file (old)", [](auto& r) { writeFile(r / "x.css"); },
         [](auto& r) { fs::rename(r / "x.css", r / "y.css"); }, "x.css", FolderChangeFlagItemRenamed | kFile},
        {"rename file (new)", [](auto& r) { writeFile(r / "x.css"); },
         [](auto& r) { fs::rename(r / "x.css", r / "y.css"); }, "y.css", FolderChangeFlagItemRenamed | kFile},
        {"modify", [](auto& r) { writeFile(r / "x.css"); }, [](auto& r) { writeFile(r / "x.css", "more"); },
         "x.css", FolderChangeFlagItemModified | kFile},
        {"permissions", [](auto& r) { writeFile(r / "x.css"); },
         [](auto& r) { fs::permissions(r / "x.css", fs::perms::owner_read | fs::perms::owner_write); },
         "x.css", FolderChangeFlagItemInodeMetaMod | kFile},
        {"symlink", [](auto&) {}, [](auto& r) { fs::create_symlink("nowhere", r / "link"); }, "link",
         FolderChangeFlagItemCreated | FolderChangeFlagItemIsSymlink},
        {"remove folder", [](auto& r) { fs::create_directory(r / "d"); },
         [](auto& r) { fs::remove(r / "d"); }, "d", FolderChangeFlagItemRemoved | kDir},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder root;
        row.setup(root);
        Recorder recorder;
        FolderWatcher watcher;
        watcher.setListener(&recorder);
        startAndSettle(watcher, {root.string()});
        row.change(root);
        EXPECT_TRUE(recorder.waitFor(root / row.path, row.flags)) << std::hex << recorder.flagsFor(root / row.path);
    }
}

TEST(FolderWatcher, FoldersMovedWithinTheTreeAreRemappedAndMovedOutDropped) {
    TempFolder root;
    TempFolder outside;
    fs::create_directories(root / "old/inner");
    fs::create_directories(root / "leaving");
    Recorder recorder;
    FolderWatcher watcher;
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string()});

    fs::rename(root / "old", root / "new");
    fs::rename(root / "leaving", outside / "left");
    ASSERT_TRUE(watcher.flushEventStreamSync());
    writeFile(root / "new/inner/f.js");
    writeFile(outside / "left/g.js");
    ASSERT_TRUE(recorder.waitFor(root / "new/inner/f.js", kFile));
    runLoopFor(300ms);
    EXPECT_EQ(recorder.countFor(root / "old/inner/f.js"), 0);
    EXPECT_EQ(recorder.countFor(root / "leaving/g.js"), 0);
    EXPECT_EQ(recorder.countFor(outside / "left/g.js"), 0);
    EXPECT_EQ(watcher.watchedFolderCount(), 3u);  // root, new, new/inner
}

TEST(FolderWatcher, MovingOrDeletingTheRootOrAFolderAboveItChangesTheRoot) {
    const std::pair<const char*, std::function<void(const TempFolder&)>> rows[] = {
        {"root moved", [](auto& base) { fs::rename(base / "parent/root", base / "parent/renamed"); }},
        {"parent moved", [](auto& base) { fs::rename(base / "parent", base / "moved"); }},
        {"root deleted", [](auto& base) { fs::remove_all(base / "parent/root"); }},
    };
    for (const auto& [name, change] : rows) {
        SCOPED_TRACE(name);
        TempFolder base;
        fs::create_directories(base / "parent/root/css");
        const std::string root = base / "parent/root";
        Recorder recorder;
        FolderWatcher watcher;
        watcher.setListener(&recorder);
        startAndSettle(watcher, {root});
        change(base);
        EXPECT_TRUE(recorder.waitFor(root, FolderChangeFlagRootChanged));
    }
}

// A move the watcher follows (both ends watched) stays a rename, and the
// item is found where it went; a move out of every watched folder is a
// removal; a root that moves anywhere is found where it went.
TEST(FolderWatcher, MovesAreFollowedOrReportedAsRemovals) {
    TempFolder base;
    fs::create_directories(base / "site/css");
    fs::create_directories(base / "site/old");
    fs::create_directories(base / "other");
    fs::create_directories(base / "outside");
    writeFile(base / "site/css/a.css");
    writeFile(base / "site/css/b.css");
    writeFile(base / "site/old/c.js");
    Recorder recorder;
    FolderWatcher watcher;
    watcher.setListener(&recorder);
    startAndSettle(watcher, {base / "site", base / "other"});
    auto a = Bookmark::forPath(base / "site/css/a.css");
    auto old = Bookmark::forPath(base / "site/old");

    fs::rename(base / "site/css/a.css", base / "other/a.css");  // into another watched tree
    fs::rename(base / "site/css/b.css", base / "outside/b.css");
    fs::rename(base / "site/old", base / "outside/old");
    ASSERT_TRUE(watcher.flushEventStreamSync());
    struct Row {
        std::string path;
        std::uint64_t flags;
        std::uint64_t absent;
    } rows[] = {
        {base / "site/css/a.css", FolderChangeFlagItemRenamed | kFile, FolderChangeFlagItemRemoved},
        {base / "other/a.css", FolderChangeFlagItemRenamed | kFile, FolderChangeFlagItemRemoved},
        {base / "site/css/b.css", FolderChangeFlagItemRemoved | kFile, FolderChangeFlagItemRenamed},
        {base / "site/old", FolderChangeFlagItemRemoved | kDir, FolderChangeFlagItemRenamed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_TRUE(recorder.waitFor(row.path, row.flags)) << std::hex << recorder.flagsFor(row.path);
        EXPECT_EQ(recorder.flagsFor(row.path) & row.absent, 0u);
    }
    EXPECT_EQ(Bookmark::notedLocation(a->device, a->inode), base / "other/a.css");
    EXPECT_FALSE(Bookmark::notedLocation(old->device, old->inode));

    // The root itself, moved to another parent and then into the other
    // watched tree.
    auto root = Bookmark::forPath(base / "site");
    fs::create_directories(base / "away/deeper");
    fs::rename(base / "site", base / "away/deeper/site");
    EXPECT_TRUE(recorder.waitFor(base / "site", FolderChangeFlagRootChanged));
    EXPECT_EQ(Bookmark::notedLocation(root->device, root->inode), base / "away/deeper/site");

    TempFolder second;
    fs::create_directories(second / "moved/css");
    startAndSettle(watcher, {second / "moved"});
    fs::rename(second / "moved", base / "other/moved");
    EXPECT_TRUE(recorder.waitFor(second / "moved", FolderChangeFlagRootChanged));
    EXPECT_EQ(Bookmark::notedLocation(root->device, root->inode), base / "away/deeper/site");
    // Its folders are watched in their new place, under their new paths.
    writeFile(base / "other/moved/css/new.css");
    EXPECT_TRUE(recorder.waitFor(base / "other/moved/css/new.css", FolderChangeFlagItemCreated | kFile));
}

TEST(FolderWatcher, RemovingARootLeavesTheOthersWatching) {
    TempFolder a;
    TempFolder b;
    Recorder recorder;
    FolderWatcher watcher;
    watcher.setListener(&recorder);
    startAndSettle(watcher, {a.string(), b.string()});

    ASSERT_TRUE(watcher.stopWatchingPaths({a.string()}));
    // Written before the removal has even been carried out on the main loop.
    writeFile(b / "kept.js");
    ASSERT_TRUE(recorder.waitFor(b / "kept.js", kFile));
    ASSERT_TRUE(watcher.flushEventStreamSync());
    writeFile(a / "ignored.js");
    writeFile(b / "later.js");
    ASSERT_TRUE(recorder.waitFor(b / "later.js", kFile));
    runLoopFor(200ms);
    EXPECT_EQ(recorder.countFor(a / "ignored.js"), 0);
    EXPECT_EQ(watcher.watchedPaths(), std::vector<std::string>{b.string()});
}

// What happens in a folder while it is not watched is never reported, however
// late it would be handed over: a change already read when watching stops
// goes with it, also when the folder is watched again straight away.
TEST(FolderWatcher, ChangesReadBeforeWatchingStopsAreNotDeliveredAfterwards) {
    struct Case {
        const char* name;
        bool watchAgain;
    } cases[] = {{"stopped", false}, {"stopped and watched again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder a;
        TempFolder b;
        Recorder recorder;
        FolderWatcher watcher;
        watcher.setListener(&recorder);
        // Changes wait a while before they are handed over.
        watcher.setNotificationLatency(0.5);
        startAndSettle(watcher, {a.string(), b.string()});

        writeFile(a / "unwatched.js");
        ASSERT_TRUE(watcher.stopWatchingPaths({a.string()}));
        if (c.watchAgain) watcher.startWatchingPaths({a.string()});
        // The reading thread has long read the write when the main loop
        // carries the calls out.
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(runLoopUntil([&] { return watcher.watchedPaths().size() == (c.watchAgain ? 2u : 1u); }));
        ASSERT_TRUE(watcher.flushEventStreamSync());
        writeFile(b / "later.js");
        if (c.watchAgain) writeFile(a / "watched.js");
        ASSERT_TRUE(recorder.waitFor(b / "later.js", kFile));
        if (c.watchAgain) {
            EXPECT_TRUE(recorder.waitFor(a / "watched.js", kFile));
        }
        EXPECT_EQ(recorder.countFor(a / "unwatched.js"), 0);
    }
}

// A folder whose watching is stopped in the same main-loop turn it was asked
// for (before the start was carried out) ends unwatched, and a folder
// stopped and asked for again ends watched.
TEST(FolderWatcher, TheLastOfAStartAndAStopInOneTurnHoldsForTheFolder) {
    struct Case {
        const char* name;
        std::vector<const char*> calls;  // on folder a, in this order
        bool watched;
    } cases[] = {
        {"started, then stopped", {"start", "stop"}, false},
        {"started, stopped, started again", {"start", "stop", "start"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder a;
        TempFolder b;
        Recorder recorder;
        FolderWatcher watcher;
        watcher.setListener(&recorder);
        startAndSettle(watcher, {b.string()});
        for (const std::string call : c.calls) {
            if (call == "start") watcher.startWatchingPaths({a.string()});
            else watcher.stopWatchingPaths({a.string()});
        }
        bool turned = false;
        MainLoop::post([&] { turned = true; });
        ASSERT_TRUE(runLoopUntil([&] { return turned; }));
        ASSERT_TRUE(watcher.flushEventStreamSync());
        const std::vector<std::string> expected =
            c.watched ? std::vector<std::string>{b.string(), a.string()} : std::vector<std::string>{b.string()};
        EXPECT_EQ(watcher.watchedPaths(), expected);

        writeFile(a / "a.js");
        writeFile(b / "later.js");
        ASSERT_TRUE(recorder.waitFor(b / "later.js", kFile));
        if (c.watched) {
            EXPECT_TRUE(recorder.waitFor(a / "a.js", kFile));
        } else {
            ASSERT_TRUE(watcher.flushEventStreamSync());
            runLoopFor(200ms);
            EXPECT_EQ(recorder.countFor(a / "a.js"), 0);
        }
    }
}

TEST(FolderWatcher, ALargeTreeIsWatchedCompletely) {
    TempFolder root;
    std::vector<std::string> folders;
    for (int i = 0; i < 50; ++i) {
        for (int j = 0; j < 100; ++j) {
            folders.push_back(root / ("d" + std::to_string(i) + "/e" + std::to_string(j)));
        }
    }
    for (std::size_t k = 0; k < folders.size(); k += 100) fs::create_directories(fs::path(folders[k]).parent_path());
    for (const std::string& folder : folders) fs::create_directory(folder);
    Recorder recorder;
    FolderWatcher watcher;
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string()});
    EXPECT_EQ(watcher.watchedFolderCount(), 1u + 50u + 5000u);

    for (const std::string& folder : folders) writeFile(folder + "/f.css");
    ASSERT_TRUE(runLoopUntil(
        [&] {
            return recorder.flagsFor(folders.back() + "/f.css") != 0 &&
                   recorder.flagsFor(folders.front() + "/f.css") != 0;
        },
        10s));
    ASSERT_TRUE(watcher.flushEventStreamSync());
    int missing = 0;
    for (const std::string& folder : folders) missing += recorder.flagsFor(folder + "/f.css") & kFile ? 0 : 1;
    EXPECT_EQ(missing, 0);
}

// A start is waited for until every folder below the roots has its watch,
// without a flush: a change made right after is seen. A root that is gone
// by the time it would be watched (or never was there) holds up no one.
TEST(FolderWatcher, AWaitForTheWatchesEndsOnceEveryFolderHasOne) {
    struct Case {
        const char* name;
        bool rootThere;
        bool removedBeforeWatched;
        std::size_t watchedFolders;
    };
    for (const Case& c : {Case{"a tree", true, false, 1u + 20u + 400u}, Case{"a missing folder", false, false, 0u},
                          Case{"a folder removed meanwhile", true, true, 0u}}) {
        SCOPED_TRACE(c.name);
        TempFolder top;
        const std::string root = (top / "project").string();
        if (c.rootThere) {
            for (int i = 0; i < 20; ++i)
                for (int j = 0; j < 20; ++j)
                    fs::create_directories(root + "/d" + std::to_string(i) + "/e" + std::to_string(j));
        }
        Recorder recorder;
        FolderWatcher watcher;
        watcher.setListener(&recorder);
        EXPECT_FALSE(watcher.isSettingUpWatches());
        watcher.startWatchingPaths({root});
        EXPECT_TRUE(watcher.isSettingUpWatches());
        if (c.removedBeforeWatched) fs::remove_all(root);
        std::optional<std::size_t> watchedWhenDone;
        watcher.whenWatchesSetUp([&] { watchedWhenDone = watcher.watchedFolderCount(); });
        EXPECT_FALSE(watchedWhenDone.has_value());  // never inside the call
        ASSERT_TRUE(runLoopUntil([&] { return watchedWhenDone.has_value(); }));
        EXPECT_FALSE(watcher.isSettingUpWatches());
        EXPECT_EQ(*watchedWhenDone, c.watchedFolders);
        if (c.watchedFolders == 0) continue;

        const std::string deepest = root + "/d19/e19/f.css";
        writeFile(deepest);
        EXPECT_TRUE(recorder.waitFor(deepest, kFile));

        // Nothing being set up: the next wait ends on a later turn.
        bool again = false;
        watcher.whenWatchesSetUp([&] { again = true; });
        EXPECT_FALSE(again);
        EXPECT_TRUE(runLoopUntil([&] { return again; }));
    }
}

TEST(FolderWatcher, FoldersBeyondTheWatchLimitAreRescanned) {
    TempFolder root;
    for (const char* folder : {"a", "b", "c", "d"}) fs::create_directory(root / folder);
    std::vector<std::string> log;
    setIndexingLogSink([&](const std::string& line) { log.push_back(line); });
    Recorder recorder;
    {
        FolderWatcher watcher(FolderWatcher::Options{200ms, 3});
        watcher.setListener(&recorder);
        startAndSettle(watcher, {root.string()});
        EXPECT_GT(watcher.rescannedFolderCount(), 0u);
        for (const char* folder : {"a", "b", "c", "d"}) writeFile(root / (std::string(folder) + "/new.js"));
        for (const char* folder : {"a", "b", "c", "d"}) {
            EXPECT_TRUE(recorder.waitFor(root / (std::string(folder) + "/new.js"), kFile)) << folder;
        }
        fs::remove(root / "d/new.js");
        EXPECT_TRUE(recorder.waitFor(root / "d/new.js", FolderChangeFlagItemRemoved | kFile));
    }
    setIndexingLogSink({});
    int limitLines = 0;
    for (const std::string& line : log) limitLines += line.find("max_user_watches") != std::string::npos ? 1 : 0;
    EXPECT_EQ(limitLines, 1);
}

TEST(FolderWatcher, ListAndStateFollowTheCalls) {
    TempFolder a;
    TempFolder b;
    FolderWatcher watcher;
    EXPECT_FALSE(watcher.isWatchingPaths());
    EXPECT_FALSE(watcher.flushEventStreamSync());
    EXPECT_FALSE(watcher.stopWatchingPaths({}));

    watcher.startWatchingPaths({});
    runLoopFor(50ms);
    EXPECT_FALSE(watcher.isWatchingPaths());

    // A path given twice in one call is listed twice.
    watcher.startWatchingPaths({a.string(), b.string(), a.string()});
    ASSERT_TRUE(runLoopUntil([&] { return watcher.isWatchingPaths(); }));
    EXPECT_EQ(watcher.watchedPaths(), (std::vector<std::string>{a.string(), b.string(), a.string()}));

    // Stopped but listed; removing one path starts watching the rest.
    watcher.stopWatchingAllPathsAndClearArray(false);
    ASSERT_TRUE(runLoopUntil([&] { return !watcher.isWatchingPaths(); }));
    EXPECT_EQ(watcher.watchedPaths().size(), 3u);

    // Adding a listed path while idle watches the list again, unchanged.
    watcher.startWatchingPaths({b.string()});
    ASSERT_TRUE(runLoopUntil([&] { return watcher.isWatchingPaths(); }));
    EXPECT_EQ(watcher.watchedPaths().size(), 3u);
    watcher.stopWatchingAllPathsAndClearArray(false);
    ASSERT_TRUE(runLoopUntil([&] { return !watcher.isWatchingPaths(); }));
    EXPECT_TRUE(watcher.stopWatchingPaths({a.string()}));
    ASSERT_TRUE(runLoopUntil([&] { return watcher.isWatchingPaths(); }));
    EXPECT_EQ(watcher.watchedPaths(), std::vector<std::string>{b.string()});

    // Removing the last path leaves the watcher idle with an empty list.
    EXPECT_TRUE(watcher.stopWatchingPaths({b.string()}));
    ASSERT_TRUE(runLoopUntil([&] { return !watcher.isWatchingPaths(); }));
    EXPECT_TRUE(watcher.watchedPaths().empty());
}

TEST(FolderWatcher, BatchesWithoutAListenerAreDropped) {
    TempFolder root;
    Recorder recorder;
    FolderWatcher watcher;
    startAndSettle(watcher, {root.string()});
    writeFile(root / "dropped.js");
    ASSERT_TRUE(watcher.flushEventStreamSync());
    watcher.setListener(&recorder);
    writeFile(root / "seen.js");
    ASSERT_TRUE(watcher.flushEventStreamSync());
    EXPECT_EQ(recorder.countFor(root / "dropped.js"), 0);
    EXPECT_EQ(recorder.countFor(root / "seen.js"), 1);
}

}  // namespace
}  // namespace pelorin

namespace pelorin {
namespace {

TEST(FolderWatcher, QueueOverflowAsksEveryRootForARescan) {
    TempFolder root;
    TempFolder other;
    Recorder recorder;
    FolderWatcher watcher;
    watcher.setListener(&recorder);
    startAndSettle(watcher, {root.string(), other.string()});

    // Flood the kernel queue: alternating files keep the kernel from folding
    // repeated events into one.
    std::vector<std::thread> writers;
    writers.reserve(4);
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&root, t] {
            std::string a = root / ("a" + std::to_string(t)), b = root / ("b" + std::to_string(t));
            writeFile(a);
            writeFile(b);
            for (int i = 0; i < 40000; ++i) {
                ::chmod((i % 2 ? a : b).c_str(), i % 4 < 2 ? 0644 : 0600);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    const std::uint64_t rescan = FolderChangeFlagMustScanSubDirs | FolderChangeFlagKernelDropped;
    if (!recorder.waitFor(root.string(), rescan, 3s)) GTEST_SKIP() << "the kernel queue did not overflow here";
    EXPECT_TRUE(recorder.waitFor(other.string(), rescan));

    // Watches are in place again afterwards, also for folders made meanwhile.
    fs::create_directories(root / "made/after");
    ASSERT_TRUE(watcher.flushEventStreamSync());
    writeFile(root / "made/after/x.js");
    EXPECT_TRUE(recorder.waitFor(root / "made/after/x.js", FolderChangeFlagItemModified | kFile));
}

}  // namespace
}  // namespace pelorin
