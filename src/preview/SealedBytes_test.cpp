#include "preview/SealedBytes.h"

#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

std::string contentOf(int fd, std::size_t size) {
    std::string bytes(size + 1, '\0');
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// Where the application's folder can hold a file it is an unnamed read-only
// file there, else a sealed in-memory file; either way the bytes are all
// there, nobody can write them through what this process holds, and the
// file has no name and no write permission.
TEST(SealedBytesTest, HoldsTheBytesWhereNothingCanChangeThem) {
    const std::string bytes = std::string(70000, 'x') + "end";
    const fs::path folder = applicationSupportDirectoryPath();
    struct Case {
        bool folderExists;
        bool inMemory;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.folderExists ? "with the application's folder" : "without it");
        fs::remove_all(folder);
        if (c.folderExists) fs::create_directories(folder);
        auto sealed = SealedBytes::of(bytes);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->size(), bytes.size());
        EXPECT_EQ(contentOf(sealed->descriptor(), bytes.size()), bytes);
        EXPECT_LT(::pwrite(sealed->descriptor(), "y", 1, 0), 0);

        const std::string self = "/proc/self/fd/" + std::to_string(sealed->descriptor());
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(self.c_str(), target.data(), target.size());
        ASSERT_GT(n, 0);
        target.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(target.starts_with("/memfd:"), c.inMemory) << target;
        struct stat st {};
        ASSERT_EQ(::fstat(sealed->descriptor(), &st), 0);
        if (!c.inMemory) {
            EXPECT_EQ(st.st_nlink, 0u);
            EXPECT_EQ(st.st_mode & 0777, 0400u);
        } else {
            EXPECT_NE(::fcntl(sealed->descriptor(), F_GET_SEALS) & F_SEAL_WRITE, 0);
        }
        if (c.folderExists) {
            EXPECT_TRUE(fs::is_empty(folder));
        }
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pelorin
