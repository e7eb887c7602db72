/*
 * Launches small shell scripts in place of real openers and checks which reports reach the main
 * loop. The fixture points PATH at a temporary folder and installs a reporter that collects into
 * reports_. Launches are watched in the background, so the tests run the loop until the expected
 * reports are there, and compare them with what failed and notFound build directly.
 */
#include "platform/DesktopLaunch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/LoopTesting.h"
#include "platform/testing/TempFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace pelorin {
namespace {

// Runs with a folder of fake openers first on PATH, and collects reports.
class DesktopLaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Copied into a string, because the pointer from getenv may not survive the setenv that
        // follows.
        previousPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (folder_.path().string() + ":/usr/bin:/bin").c_str(), 1);
        DesktopLaunch::setReporter([this](const DesktopLaunch::Report& r) { reports_.push_back(r); });
    }
    void TearDown() override {
        // The reporter captures this fixture, so it is removed before the fixture and its reports_
        // are destroyed.
        DesktopLaunch::setReporter(nullptr);
        testing::runLoopFor(50ms);  // reports still on their way go nowhere
        ::setenv("PATH", previousPath_.c_str(), 1);
    }
    // A fake opener: records that it ran, then runs `body`.
    void opener(const std::string& name, const std::string& body) {
        const fs::path script = folder_.path() / name;
        // The temporary stream closes at the end of this statement, so the script is completely
        // written before it is started.
        std::ofstream(script) << "#!/bin/sh\necho ran >> '" << (folder_.path() / (name + ".ran")).string() << "'\n"
                              << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // The marker shows that the script really ran, which a missing report alone would not prove.
    bool ran(const std::string& name) { return fs::exists(folder_.path() / (name + ".ran")); }

    testing::TempFolder folder_{"desktop-launch"};
    std::string previousPath_;
    std::vector<DesktopLaunch::Report> reports_;
};

TEST_F(DesktopLaunchTest, AnOpenerThatFailsAtOnceIsReportedWithItsStatus) {
    struct Case {
        const char* name;
        const char* body;
        std::optional<int> status;  // what is reported; none for a good start
    };
    const Case cases[] = {
        {"exits-0", "exit 0", std::nullopt},
        {"keeps-running", "sleep 3", std::nullopt},
        {"exits-1", "exit 1", 1},
        {"xdg-open", "exit 3", 3},
        {"killed", "kill -TERM $$", 128 + 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports_.clear();
        opener(c.name, c.body);
        // A good start is followed by a failing one: once the second is
        // reported, the first had its time to be (wrongly) reported too.
        opener("then-fails", "sleep 1; exit 9");
        // The 600 ms watch is shorter than the 3 s sleep of "keeps-running", so that case must
        // count as a good start.
        DesktopLaunch::Request request{{c.name, "https://example.org/"}, {}, "the page", 600ms};
        ASSERT_TRUE(DesktopLaunch::start(request));
        // Fails after about 1 s: later than the first launch's 600 ms watch, but well within its
        // own 3000 ms.
        ASSERT_TRUE(DesktopLaunch::start({{"then-fails"}, {}, "the page", 3000ms}));
        std::vector<DesktopLaunch::Report> expected;
        // The bare name is enough here, although start passes on the full path, because failed
        // strips the folder.
        if (c.status) expected.push_back(DesktopLaunch::failed(c.name, *c.status, "the page"));
        expected.push_back(DesktopLaunch::failed("then-fails", 9, "the page"));
        ASSERT_TRUE(testing::runLoopUntil([&] { return reports_.size() >= expected.size(); }, 20s));
        EXPECT_TRUE(ran(c.name));
        ASSERT_EQ(reports_.size(), expected.size());
        // For a good start the front is the report of "then-fails"; otherwise it is that of the
        // case itself, which ends about a second earlier.
        EXPECT_EQ(reports_.front(), expected.front()) << reports_.front().text;
    }
    EXPECT_NE(DesktopLaunch::failed("xdg-open", 3, "the page").text.find("\"xdg-open\" ended with status 3, which "
                                                                       "means that no program is set to open it"),
              std::string::npos);
    // The folder is dropped from the name, and 143 - 128 gives signal 15.
    EXPECT_NE(DesktopLaunch::failed("/bin/x", 143, "the page").text.find("\"x\" was ended by signal 15"),
              std::string::npos);
}

TEST_F(DesktopLaunchTest, AMissingOpenerIsNotStartedAndIsReported) {
    ::setenv("PATH", folder_.path().c_str(), 1);  // no xdg-open here
    EXPECT_FALSE(DesktopLaunch::start({{"xdg-open", "https://example.org/"}, {}, "the page", 600ms}));
    // start has already returned false, but its report was only posted, so the loop must run
    // before it arrives.
    ASSERT_TRUE(testing::runLoopUntil([&] { return !reports_.empty(); }));
    EXPECT_EQ(reports_.front(), DesktopLaunch::notFound("xdg-open", "the page"));
    EXPECT_NE(reports_.front().text.find("Pelorin could not open the page: the program \"xdg-open\" was not found"),
              std::string::npos)
        << reports_.front().text;
}

}  // namespace
}  // namespace pelorin
