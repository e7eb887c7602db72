// Programs started to outlive us: found on PATH, in their folder, and
// holding nothing of ours.
#include "platform/DetachedStart.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/Eventually.h"
#include "platform/testing/IgnoredSignals.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

// A file that cannot be opened reads as empty text, which is what waitForRecord takes for "not
// there yet".
std::string readAll(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DetachedStartTest : public ::testing::Test {
protected:
    // A script that writes what `command` prints to `record`, whole.
    std::string recorder(const std::string& name, const std::string& command, const std::string& record) {
        const std::string script = (temp_.path() / name).string();
        // The output goes to a ".part" file that is renamed when complete, so a test polling for
        // `record` finds either no file or the whole of it, never half a line.
        std::ofstream(script) << "#!/bin/sh\n{ " << command << "; } > " << record << ".part; mv " << record
                              << ".part " << record << "\n";
        ::chmod(script.c_str(), 0755);
        return script;
    }
    std::string waitForRecord(const std::string& record) {
        std::string text;
        // The command has to print something: an empty record looks the same as a missing one.
        testing::eventually([&] { return !(text = readAll(record)).empty(); });
        return text;
    }
    testing::TempFolder temp_;
};

TEST_F(DetachedStartTest, AProgramThatCannotStartIsReported) {
    EXPECT_FALSE(startDetached({}));
    // A name with a slash skips the PATH lookup and fails the access check; the next one has no
    // slash and fails in the lookup itself.
    EXPECT_FALSE(startDetached({"/no/such/program"}));
    EXPECT_FALSE(startDetached({"no-such-program-anywhere-on-the-path"}));
    // A working folder that is not there starts nothing.
    EXPECT_FALSE(startDetached({"/bin/true"}, (temp_.path() / "gone").string()));
}

TEST_F(DetachedStartTest, TheProgramWorksInTheFolderGivenWithItsArgumentsAsGiven) {
    const std::string record = (temp_.path() / "where.txt").string();
    // After the folder, the script prints its arguments one to a line, so "a b" split in two would
    // show as an extra line.
    const std::string script = recorder("where", "pwd; printf '%s\\n' \"$@\"", record);
    std::filesystem::create_directories(temp_.path() / "work here");
    ASSERT_TRUE(startDetached({script, "a b", "$(touch nope)"}, (temp_.path() / "work here").string()));
    EXPECT_EQ(waitForRecord(record), (temp_.path() / "work here").string() + "\na b\n$(touch nope)\n");
    // Had a shell expanded the second argument, its touch would have left this file in the working
    // folder.
    EXPECT_FALSE(std::filesystem::exists(temp_.path() / "work here/nope"));
}

// The program holds nothing of ours, not even what we opened without
// close-on-exec (as the servers' accepted connections are).
TEST_F(DetachedStartTest, TheProgramGetsNoneOfOurDescriptors) {
    // Opened without SOCK_CLOEXEC, so exec alone would leave it open in the program.
    const int inherited = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(inherited, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(inherited, &st), 0);
    // Linux shows a socket under /proc/<pid>/fd as a link with this text, holding the same inode
    // number that fstat gives.
    const std::string socket = "socket:[" + std::to_string(st.st_ino) + "]";
    const std::string record = (temp_.path() / "held.txt").string();
    const std::string script = recorder("descriptors", "for f in /proc/$$/fd/*; do readlink \"$f\"; done", record);
    // The result is kept and checked after the close, because a failed ASSERT returns from the
    // test at once and would leave the socket open.
    const bool started = startDetached({script});
    ::close(inherited);
    ASSERT_TRUE(started);
    const std::string held = waitForRecord(record);
    // An empty record would pass the search below without having shown anything.
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.find(socket), std::string::npos) << held;
}

TEST_F(DetachedStartTest, TheProgramStartsWithTheDefaultSIGPIPE) {
    // An ignored signal stays ignored across fork and exec, so the program would inherit this
    // state if execDetachedChild did not reset it.
    testing::IgnoringSIGPIPE likeTheApplication;
    const std::string record = (temp_.path() / "signals.txt").string();
    ASSERT_TRUE(startDetached({"/bin/sh", "-c", testing::recordIgnoredSignals(record)}));
    testing::eventually([&] { return std::filesystem::exists(record); });
    EXPECT_FALSE(testing::recordShowsSIGPIPEIgnored(record));
}

}  // namespace
}  // namespace pelorin
