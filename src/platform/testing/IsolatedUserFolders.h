#pragma once
// Gives a test program its own data, config, cache and temporary folders
// (under one new folder, through the XDG_* variables and TMPDIR), so that no
// test reads or writes the user's real preferences or store. The test
// programs' main functions call it first and remove the folder at the end.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace pelorin::testing {

inline std::filesystem::path isolateUserFolders() {
    std::string templ = (std::filesystem::temp_directory_path() / "pelorin-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) return {};
    std::filesystem::path root(templ);
    for (auto [var, sub] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
                            std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"TMPDIR", "tmp"}}) {
        std::filesystem::create_directories(root / sub);
        setenv(var, (root / sub).c_str(), 1);
    }
    return root;
}

}  // namespace pelorin::testing
