#include "pipeline/StagedOutput.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A process id that no process holds now: a child that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// An application killed in the middle of a compile leaves its staged files
// beside the output; the next compile of that output clears them away, and
// nothing else.
TEST(StagedOutputTest, StagedFilesLeftByAnEndedProcessGoWhenTheOutputIsStagedAgain) {
    pelorin::testing::TempFolder tempFolder("pelorin-staged-output");
    const fs::path& folder = tempFolder.path();
    const std::string dead = std::to_string(endedProcess());
    const std::string alive = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    struct Entry {
        std::string name;
        bool stays;
    };
    const std::vector<Entry> entries = {
        {".main.css." + dead + "-3.pelorin-tmp", false},
        {".main.css." + dead + "-3.pelorin-tmp.map", false},
        {".main.css." + dead + "-4.pelorin-tmp.css", false},  // staged keeping the output's extension
        {".main.css." + dead + "-4.pelorin-tmp.css.map", false},
        {".main.css.x." + dead + "-4.pelorin-tmp", true},  // "main.css.x"'s
        {".main.css." + alive + "-3.pelorin-tmp", true},      // a running process's
        {".main.css." + self + "-999999.pelorin-tmp", true},  // this process's own
        {".other.css." + dead + "-3.pelorin-tmp", true},      // another output's
        {".main.css." + dead + "-3.css", true},               // another kind of staging
        {".main.css.notes", true},
        {"main.css", true},
    };
    for (const Entry& e : entries) std::ofstream(folder / e.name) << "x";
    {
        StagedOutput staged((folder / "main.css").string());
        for (const Entry& e : entries) EXPECT_EQ(fs::exists(folder / e.name), e.stays) << e.name;
    }
}

}  // namespace
}  // namespace pelorin
