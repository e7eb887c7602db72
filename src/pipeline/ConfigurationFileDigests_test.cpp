// Telling the application's own writes of configuration files from edits by
// hand, by the digests of their content, on a real file and the main loop.
#include "pipeline/ConfigurationFileDigests.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/ModelController.h"
#include "platform/Hash.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ConfigurationFileDigestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tempFolder_.string();
        config_ = root_ + "/config.pelorin3";
    }
    void TearDown() override { tempFolder_.remove(); }

    // Puts the content in the file, has it checked, and says whether it was
    // taken for an edit by hand.
    bool judgedEdited(const std::string& path, const std::optional<std::string>& content) {
        if (content) std::ofstream(path) << *content;
        bool edited = false;
        digests_.check(path, [&](const std::string& reported) {
            EXPECT_EQ(reported, path);
            edited = true;
        });
        EXPECT_TRUE(digests_.isChecking());
        EXPECT_TRUE(runLoopUntil([&] { return !digests_.isChecking(); }, 20s));
        return edited;
    }
    static std::string content(int i) { return "{\"write\": " + std::to_string(i) + "}"; }

    pelorin::testing::TempFolder tempFolder_{"pelorin-config-digests"};
    std::string root_;
    std::string config_;
    ConfigurationFileDigests digests_;
};

TEST_F(ConfigurationFileDigestsTest, ConfigurationFileNames) {
    const struct {
        const char* name;
        bool isConfiguration;
    } cases[] = {
        {"config.pelorin3", true},
        {".config.pelorin3", true},
        {"CONFIG.Pelorin3", true},
        {"config.pelorin3.tmp", false},
        {"xconfig.pelorin3", false},
        {"config.pelorin", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigurationFileDigests::isConfigurationFileName(c.name), c.isConfiguration) << c.name;
}

// Writes told one after another, none of them seen yet, are ours up to the
// last 64 distinct ones; the same write told twice in a row counts once.
TEST_F(ConfigurationFileDigestsTest, TheLast64WritesToldAreKnownAsOurs) {
    auto writes = [](int count) {
        std::vector<int> told;
        told.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) told.push_back(i);
        return told;
    };
    std::vector<int> lastTwice = writes(64);
    lastTwice.push_back(63);
    const struct {
        const char* what;
        std::vector<int> told;
        bool firstIsEdit;
    } cases[] = {
        {"64 writes", writes(64), false},
        {"65 writes", writes(65), true},
        {"64 writes, the last told twice", lastTwice, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        digests_.forget(config_);
        for (int i : c.told) digests_.rememberWrite(config_, sha256Hex(content(i)));
        EXPECT_EQ(judgedEdited(config_, content(0)), c.firstIsEdit);
    }
}

// Once one of our writes is seen, the writes told before it are gone for
// good: their content again is an edit by hand.
TEST_F(ConfigurationFileDigestsTest, SeeingAWriteForgetsTheOnesBeforeIt) {
    digests_.rememberWrite(config_, sha256Hex(content(1)));
    digests_.rememberWrite(config_, sha256Hex(content(2)));
    EXPECT_FALSE(judgedEdited(config_, content(2)));
    EXPECT_TRUE(judgedEdited(config_, content(1)));
    // What was seen last is known: seen again, it is nothing new.
    EXPECT_FALSE(judgedEdited(config_, content(1)));
}

TEST_F(ConfigurationFileDigestsTest, ContentTakenAsKnownAndFilesThatCannotBeRead) {
    std::ofstream(config_) << content(1);
    EXPECT_TRUE(digests_.takeContentAsKnown(config_));
    EXPECT_FALSE(judgedEdited(config_, std::nullopt));

    // A file that cannot be read forgets what was known of it, and its
    // change is passed on.
    digests_.rememberWrite(config_, sha256Hex(content(2)));
    fs::remove(config_);
    EXPECT_FALSE(digests_.takeContentAsKnown(config_));
    EXPECT_TRUE(judgedEdited(config_, std::nullopt));
    EXPECT_TRUE(judgedEdited(config_, content(2)));
}

// A project about to be removed takes what is known of both of its
// configuration files' names with it, and of no other project's.
TEST_F(ConfigurationFileDigestsTest, ARemovedProjectsFilesAreForgotten) {
    fs::create_directories(root_ + "/other");
    const std::string dotted = root_ + "/.config.pelorin3", other = root_ + "/other/config.pelorin3";
    for (const std::string& path : {config_, dotted, other})
        digests_.rememberWrite(path, sha256Hex(content(1)));
    NotificationCenter::defaultCenter().post(ModelController::WillRemoveProjectOrFrameworkNotification,
                                             nullptr, {{"rootFolderPath", std::any(root_)}});
    EXPECT_TRUE(judgedEdited(config_, content(1)));
    EXPECT_TRUE(judgedEdited(dotted, content(1)));
    EXPECT_FALSE(judgedEdited(other, content(1)));
}

// A check still reading when its owner goes away reports nothing: what the
// read hands back to the main thread finds the owner gone.
TEST_F(ConfigurationFileDigestsTest, ACheckOutlivedByItsReadReportsNothing) {
    std::ofstream(config_) << content(1);
    bool edited = false;
    {
        ConfigurationFileDigests owner;
        owner.check(config_, [&](const std::string&) { edited = true; });
    }
    // The owner's reads end with it; what they posted runs before this.
    bool turned = false;
    MainLoop::post([&] { turned = true; });
    ASSERT_TRUE(runLoopUntil([&] { return turned; }, 20s));
    EXPECT_FALSE(edited);
}

}  // namespace
}  // namespace pelorin::testing
