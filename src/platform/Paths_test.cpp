#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include "BuildPaths.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "pelorin-paths-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(PathsTest, StandardizePath) {
    ScopedEnv home("HOME", "/home/tester");
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"/a//b///c/", "/a/b/c"},
        {"/a/./b/.", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/../../..", "/"},
        {"/..", "/"},
        {"a/b/..", "a"},
        {"a/../..", ".."},
        {"./a", "a"},
        {".", "."},
        {"~", "/home/tester"},
        {"~/Sites/../x", "/home/tester/x"},
        {"~other/x", "~other/x"},
        {"/a/b~/c", "/a/b~/c"},
        {"/a/.hidden/..name", "/a/.hidden/..name"},
    };
    for (const auto& c : cases) EXPECT_EQ(standardizePath(c.input), c.expected) << c.input;
}

TEST(PathsTest, PathComponents) {
    struct Case {
        const char* path;
        const char* last;
        const char* parent;
        const char* extension;
        const char* withoutExtension;
    } cases[] = {
        {"/a/b/c.scss", "c.scss", "/a/b", "scss", "/a/b/c"},
        {"/a/b/", "b", "/a", "", "/a/b"},
        {"/top", "top", "/", "", "/top"},
        {"/", "/", "/", "", "/"},
        {"name", "name", "", "", "name"},
        {"/a/.bashrc", ".bashrc", "/a", "", "/a/.bashrc"},
        {"/a/archive.tar.gz", "archive.tar.gz", "/a", "gz", "/a/archive.tar"},
        {"/a/trailingdot.", "trailingdot.", "/a", "", "/a/trailingdot."},
        {"/a.dir/file", "file", "/a.dir", "", "/a.dir/file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(deletingLastPathComponent(c.path), c.parent) << c.path;
        EXPECT_EQ(pathExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(deletingPathExtension(c.path), c.withoutExtension) << c.path;
    }
    EXPECT_EQ(appendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(appendingPathComponent("/", "b"), "/b");
    EXPECT_EQ(appendingPathComponent("", "b"), "b");
    EXPECT_EQ(appendingPathComponent("/a", ""), "/a");
}

TEST(PathsTest, ApplicationFoldersFollowXdgAndArePrivate) {
    TempDir temp;
    ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (temp.path() / "config").c_str());

    fs::path support = applicationSupportDirectory();
    EXPECT_EQ(support, temp.path() / "data" / "com.mirrowdale.Pelorin3");
    struct stat st;
    ASSERT_EQ(::stat(support.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::path conf = configDirectory();
    EXPECT_EQ(conf, temp.path() / "config" / "com.mirrowdale.Pelorin3");
    ASSERT_EQ(::stat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Asking again finds the same folder.
    EXPECT_EQ(applicationSupportDirectory(), support);
}

TEST(PathsTest, RelativeOrMissingXdgFallsBackToHome) {
    TempDir temp;
    ScopedEnv home("HOME", temp.path().c_str());
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(applicationSupportDirectory(),
              temp.path() / ".local/share/com.mirrowdale.Pelorin3");
    EXPECT_EQ(configDirectory(), temp.path() / ".config/com.mirrowdale.Pelorin3");
}

TEST(PathsTest, ApplicationFolderBlockedByAFileThrows) {
    TempDir temp;
    ScopedEnv data("XDG_DATA_HOME", temp.path().c_str());
    std::FILE* f = std::fopen((temp.path() / "com.mirrowdale.Pelorin3").c_str(), "w");
    std::fclose(f);
    EXPECT_THROW(applicationSupportDirectory(), fs::filesystem_error);
}

TEST(PathsTest, ResolveSymlinksOfExistingPart) {
    TempDir temp;
    fs::path real = fs::canonical(temp.path()) / "real";
    fs::create_directories(real / "sub");
    fs::create_directory_symlink(real, temp.path() / "link");

    std::string viaLink = (temp.path() / "link" / "sub").string();
    EXPECT_EQ(resolveSymlinksInPath(viaLink), (real / "sub").string());
    // The part that does not exist is appended as given.
    std::string missing = (temp.path() / "link" / "sub" / "not" / "there.css").string();
    EXPECT_EQ(resolveSymlinksInPath(missing), (real / "sub" / "not" / "there.css").string());
    // Lexical clean-up comes first.
    std::string messy = (temp.path() / "link" / "x" / ".." / "sub" / "").string();
    EXPECT_EQ(resolveSymlinksInPath(messy), (real / "sub").string());
}

TEST(PathsTest, ResourcesDirectoryCanBeOverridden) {
    {
        ScopedEnv over("PELORIN_RESOURCES", "/opt/elsewhere/resources");
        EXPECT_EQ(resourcesDirectory(), fs::path("/opt/elsewhere/resources"));
    }
    ScopedEnv over("PELORIN_RESOURCES", nullptr);
    EXPECT_EQ(resourcesDirectory(), fs::path(PELORIN_SOURCE_DIR) / "resources");
}

}  // namespace
}  // namespace pelorin
