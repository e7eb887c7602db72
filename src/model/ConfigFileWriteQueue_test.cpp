// The configuration-file writer's thread: real files in a real folder.
#include "model/ConfigFileWriteQueue.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/Hash.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ConfigFileWriteQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = folder_.path();
    }
    void TearDown() override {
        queue_.reset();
        folder_.remove();
    }
    ConfigFileWriteJob job(int n) {
        ConfigFileWriteJob j;
        j.project = 1;
        j.text = text(n);
        j.writePath = (root_ / "config.pelorin3").string();
        j.removePath = (root_ / ".config.pelorin3").string();
        j.rootPath = root_.string();
        return j;
    }
    static std::string text(int n) {
        return "{\n  \"creatorBuild\" : \"1\",\n  \"n\" : " + std::to_string(n) + ",\n  \"settingsFileVersion\" : \"3\"\n}";
    }
    std::string onDisk() {
        std::ifstream in(root_ / "config.pelorin3", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    pelorin::testing::TempFolder folder_{"pelorin-config-write-queue"};
    fs::path root_;
    std::vector<ConfigFileWriteResult> finished_;
    std::unique_ptr<ConfigFileWriteQueue> queue_ = std::make_unique<ConfigFileWriteQueue>(
        [this](const ConfigFileWriteResult& r) { finished_.push_back(r); });
};

// Writes of one project asked for while one is written coalesce: every asker
// learns that the file is written, the file ends with the latest state, and
// far fewer writes than asks reach the disk.
TEST_F(ConfigFileWriteQueueTest, WritesOfOneProjectCoalesceAndTheLatestWins) {
    constexpr int kAsks = 40;
    std::vector<std::shared_ptr<ConfigFileWriteCompletion>> completions;
    for (int n = 1; n <= kAsks; ++n) completions.push_back(queue_->schedule(job(n)));
    for (const auto& c : completions) EXPECT_TRUE(c->wait());
    EXPECT_EQ(onDisk(), text(kAsks));
    ASSERT_TRUE(runLoopUntil([&] { return !finished_.empty() && finished_.back().written; }, 10s));
    queue_->waitUntilIdle();
    runLoopFor(50ms);
    EXPECT_LT(finished_.size(), static_cast<std::size_t>(kAsks / 2));
}

// A file this queue wrote is replaced without reading it back only while it
// is unchanged: once someone else put text there that is no configuration
// file, it is kept, and the write fails with a line for the log.
TEST_F(ConfigFileWriteQueueTest, AFileChangedByHandSinceOurWriteIsCheckedAgain) {
    ASSERT_TRUE(queue_->schedule(job(1))->wait());
    { std::ofstream(root_ / "config.pelorin3", std::ios::trunc) << "my own notes, not JSON at all"; }
    auto refused = queue_->schedule(job(2));
    EXPECT_FALSE(refused->wait());
    EXPECT_EQ(onDisk(), "my own notes, not JSON at all");
    queue_->takeNote(refused);
    ASSERT_FALSE(finished_.empty());
    ASSERT_EQ(finished_.back().logLines.size(), 1u);
    EXPECT_NE(finished_.back().logLines[0].find("failed to write JSON data"), std::string::npos);
}

// The file under the other name goes when it is a configuration file, and
// the main thread hears of both paths.
TEST_F(ConfigFileWriteQueueTest, TheOtherNameIsRemovedWhenItIsAConfigurationFile) {
    { std::ofstream(root_ / ".config.pelorin3") << text(0); }
    auto done = queue_->schedule(job(1));
    ASSERT_TRUE(done->wait());
    queue_->takeNote(done);
    EXPECT_FALSE(fs::exists(root_ / ".config.pelorin3"));
    ASSERT_EQ(finished_.size(), 1u);
    EXPECT_TRUE(finished_[0].removed);
    // Taken note of once only, even when the main loop turns afterwards.
    runLoopFor(50ms);
    EXPECT_EQ(finished_.size(), 1u);
}

// A write asked for over the file as it was read (the end of a refresh)
// leaves a file changed since as it is, with a line for the log, and is no
// failed write; the same write over the file as read goes through. A write
// that must land whatever the file holds stays so when such a write
// replaces it before it started.
TEST_F(ConfigFileWriteQueueTest, AWriteOverTheFileAsReadLeavesAnEditMadeSince) {
    ASSERT_TRUE(queue_->schedule(job(1))->wait());
    const ConfigFileExpectation asRead{(root_ / "config.pelorin3").string(), sha256Hex(text(1))};
    { std::ofstream(root_ / "config.pelorin3", std::ios::trunc) << text(7); }
    ConfigFileWriteJob overRead = job(2);
    overRead.onlyOver = asRead;
    auto kept = queue_->schedule(overRead);
    EXPECT_FALSE(kept->wait());
    EXPECT_EQ(onDisk(), text(7));
    queue_->takeNote(kept);
    ASSERT_FALSE(finished_.empty());
    EXPECT_FALSE(finished_.back().written);
    EXPECT_FALSE(finished_.back().writeFailed);
    ASSERT_EQ(finished_.back().logLines.size(), 1u);
    EXPECT_NE(finished_.back().logLines[0].find("left it as it is"), std::string::npos);

    overRead.onlyOver = ConfigFileExpectation{asRead.path, sha256Hex(text(7))};
    ASSERT_TRUE(queue_->schedule(overRead)->wait());
    EXPECT_EQ(onDisk(), text(2));

    // An unconditional write still waiting is taken over by a write over a
    // file read long ago: the file is written all the same.
    std::vector<std::shared_ptr<ConfigFileWriteCompletion>> asks;
    for (int n = 10; n < 30; ++n) {
        ConfigFileWriteJob ask = job(n);
        if (n % 2) ask.onlyOver = ConfigFileExpectation{asRead.path, sha256Hex("a file never there")};
        asks.push_back(queue_->schedule(ask));
    }
    queue_->waitUntilIdle();
    // The thread may have begun the last unconditional write (28) before
    // the last ask came: that one is then written, and the ask over a file
    // never there leaves it. Either way the file is written.
    const std::string last = onDisk();
    EXPECT_TRUE(last == text(29) || last == text(28)) << last;
}

// A write of the model's settings replaces a file this queue wrote only
// while it still holds what was written: an edit by hand that no refresh
// has read yet is kept (the watcher reports it and it is read). The
// refresh's write over the file as it read it goes through, and the writes
// after it too; a file that is gone, or one never written here, is written.
TEST_F(ConfigFileWriteQueueTest, AnEditByHandNobodyHasReadIsNeverWrittenOver) {
    const std::string path = (root_ / "config.pelorin3").string();
    auto write = [&](ConfigFileWriteJob j) {
        auto done = queue_->schedule(std::move(j));
        const bool ok = done->wait();
        queue_->takeNote(done);
        return ok;
    };
    auto byHand = [&](int n) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text(n); };

    ASSERT_TRUE(write(job(1)));
    byHand(7);
    EXPECT_FALSE(write(job(2)));
    EXPECT_EQ(onDisk(), text(7));
    ASSERT_FALSE(finished_.empty());
    EXPECT_FALSE(finished_.back().writeFailed);  // left on purpose, not retried
    // Still kept by the next write of the model's settings.
    EXPECT_FALSE(write(job(3)));
    EXPECT_EQ(onDisk(), text(7));

    // The refresh that read it writes over what it read; then the file is
    // ours again.
    ConfigFileWriteJob overRead = job(4);
    overRead.onlyOver = ConfigFileExpectation{path, sha256Hex(text(7))};
    EXPECT_TRUE(write(overRead));
    EXPECT_TRUE(write(job(5)));
    EXPECT_EQ(onDisk(), text(5));

    // Nothing to lose: a file removed by hand is written again.
    fs::remove(path);
    EXPECT_TRUE(write(job(6)));
    EXPECT_EQ(onDisk(), text(6));

    // A file this queue never wrote is written as asked.
    queue_ = std::make_unique<ConfigFileWriteQueue>([this](const ConfigFileWriteResult& r) { finished_.push_back(r); });
    byHand(8);
    EXPECT_TRUE(write(job(9)));
    EXPECT_EQ(onDisk(), text(9));
}

}  // namespace
}  // namespace pelorin::testing
