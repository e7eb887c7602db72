/*
 * Checks that a file lock admits one holder at a time, both within one process and between
 * processes, and that a busy lock is told apart from a file that cannot be opened. Every test
 * works on a path inside its fixture's own temporary folder, and locks are released by ending the
 * life of the InstanceLock object or of the process.
 */
#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
    }
    pelorin::testing::TempFolder temp_;
    fs::path dir_;
};

TEST_F(InstanceLockTest, OneHolderAtATimeUntilItLetsGo) {
    const fs::path file = dir_ / "app.lock";
    auto first = std::make_unique<InstanceLock>(file);
    ASSERT_TRUE(first->isHeld()) << first->error();
    EXPECT_FALSE(first->isHeldElsewhere());
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A second open file is refused, in this process as in any other, and
    // learns who holds the lock.
    InstanceLock second(file);
    EXPECT_FALSE(second.isHeld());
    EXPECT_TRUE(second.isHeldElsewhere());
    EXPECT_EQ(second.holder(), ::getpid());
    EXPECT_TRUE(second.error().empty());

    // Destroying the holder is what releases the lock. The refused second object is still alive
    // here and must not keep the file locked.
    first.reset();
    InstanceLock third(file);
    EXPECT_TRUE(third.isHeld());
}

TEST_F(InstanceLockTest, AskingWhetherItIsHeldNeitherCreatesNorTakesIt) {
    const fs::path file = dir_ / "app.lock";
    EXPECT_FALSE(InstanceLock::isHeldElsewhere(file));
    EXPECT_FALSE(fs::exists(file));
    {
        InstanceLock holder(file);
        ASSERT_TRUE(holder.isHeld());
        EXPECT_TRUE(InstanceLock::isHeldElsewhere(file));
    }
    EXPECT_FALSE(InstanceLock::isHeldElsewhere(file));
    // Asking left it free for the next holder.
    InstanceLock next(file);
    EXPECT_TRUE(next.isHeld());
}

TEST_F(InstanceLockTest, ALockOfAProcessThatDiedIsFree) {
    const fs::path file = dir_ / "app.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock(file);
        // The child reports its result over the pipe, so the parent's blocking read returns only
        // after the lock attempt is over and the child holds the lock while it pauses.
        char c = lock.isHeld() ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        InstanceLock whileAlive(file);
        EXPECT_TRUE(whileAlive.isHeldElsewhere());
        EXPECT_EQ(whileAlive.holder(), child);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    InstanceLock afterwards(file);
    EXPECT_TRUE(afterwards.isHeld());
}

TEST_F(InstanceLockTest, AFileThatCannotBeOpenedIsAnErrorNotAHolder) {
    // Two ways of failing to open: a parent folder that does not exist, and a symbolic link, here
    // one that leads to a directory.
    fs::create_directory_symlink(dir_, dir_ / "link.lock");
    for (const fs::path& file : {dir_ / "missing/app.lock", dir_ / "link.lock"}) {
        SCOPED_TRACE(file);
        InstanceLock lock(file);
        EXPECT_FALSE(lock.isHeld());
        EXPECT_FALSE(lock.isHeldElsewhere());
        EXPECT_FALSE(lock.error().empty());
    }
}

}  // namespace
}  // namespace pelorin
