#pragma once
// A new folder of the test's own in the system's temporary folder, removed
// with everything in it when the object goes. The test programs point the
// temporary folder at a folder of their own (TestMain.cpp), so that what a
// test or a process it started leaves behind goes with the program too.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace pelorin::testing {

class TempFolder {
public:
    // The folder's name starts with `prefix`; its path is canonical (no
    // symbolic links), as the code under test reports paths.
    explicit TempFolder(std::string_view prefix = "pelorin-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder " + pattern);
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempFolder() { remove(); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }
    operator const std::filesystem::path&() const { return path_; }

    // Writes `bytes` to `relative`, making the folders on the way; the
    // file's path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes = {}) const {
        std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        return file;
    }

    // Removes the folder now (see removeFolder).
    void remove() {
        removeFolder(path_);
        path_.clear();
    }

    // Removes `folder` with everything in it; folders made read-only by a
    // test are opened up first, so that nothing stays behind.
    static void removeFolder(const std::filesystem::path& folder) {
        if (folder.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::remove_all(folder, ec);
        if (!ec) return;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code ignored;
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(folder, ec);
    }

private:
    std::filesystem::path path_;
};

}  // namespace pelorin::testing
