// Entry point of the window's test programs: like every test program's, with
// the widget application object on the offscreen platform (no display
// needed), so that widgets can be made, laid out and grabbed.
#include <QApplication>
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
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    pelorin::testing::TempFolder::removeFolder(root);
    return status;
}
