// Entry point of every test program: a Qt core application owns the main
// thread, so code that posts to the main loop works the way it does in the
// application. Each test program gets its own data and config folders, so no
// test reads or writes the user's real preferences or store, and its own
// temporary folder: whatever a test, or a process it started and killed,
// leaves there goes when the program ends.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/TempFolder.h"

namespace {

std::filesystem::path isolateUserFolders() {
    std::string templ = (std::filesystem::temp_directory_path() / "pelorin-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) return {};
    const std::filesystem::path root(templ);
    for (auto [var, sub] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
                            std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"TMPDIR", "tmp"}}) {
        std::filesystem::create_directories(root / sub);
        setenv(var, (root / sub).c_str(), 1);
    }
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    const auto root = isolateUserFolders();
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QCoreApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    pelorin::testing::TempFolder::removeFolder(root);
    return status;
}
