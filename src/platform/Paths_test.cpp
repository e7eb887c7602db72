/*
 * Tests the path functions, both the purely textual ones and those that touch the disk.
 * Environment variables and a temporary folder take the place of the user's real home, so the
 * application folders are made inside the test's own tree. ScopedEnv puts a variable back when a
 * test ends, which keeps the tests independent of their order. Several tests walk a table of cases
 * and name the failing input in the message. The tests that resolve links take the canonical form
 * of the temporary folder first, since that folder may itself be reached through a link.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/testing/TempFolder.h"
#include "BuildPaths.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. setenv copies the text, so a value taken
    // from a temporary path's c_str() is fine here, while the name is kept as a pointer and must
    // outlive the object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, because setenv and unsetenv may invalidate
        // the pointer that getenv returned. An unset variable leaves old_ empty, which the
        // destructor tells apart from one set to empty text.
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

using testing::TempFolder;

// HOME is fixed so that the tilde cases have known answers. A tilde means home at the start of the
// path when a slash or the end follows, so ~other/x and /a/b~/c stay as written. In a/../.. the
// first climb cancels a and the second stays as "..", whereas in /a/b/../../.. the third climb has
// nowhere to go above the root.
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
        {"/a/..", "/"},
        {"/a/b/.", "/a/b"},
        {"/a/", "/a"},
        {"/.a/b..", "/.a/b.."},
    };
    for (const auto& c : cases) EXPECT_EQ(standardizePath(c.input), c.expected) << c.input;
}

// A dot starts an extension when it has a name before it and text after it within the last
// component: .bashrc, trailingdot. and /a.dir/file have none, and archive.tar.gz gives gz alone.
// The root is its own last component and its own parent, while a bare name has an empty parent.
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
    // Joining leaves one slash at the seam whichever side brings it, and an empty side adds none.
    EXPECT_EQ(appendingPathComponent("/a/", "/b"), "/a/b");
    EXPECT_EQ(appendingPathComponent("/", "b"), "/b");
    EXPECT_EQ(appendingPathComponent("", "b"), "b");
    EXPECT_EQ(appendingPathComponent("/a", ""), "/a");
}

TEST(PathsTest, ApplicationFoldersFollowXdgAndArePrivate) {
    // Declared first, so it is destroyed last, after both variables have been put back.
    TempFolder temp;
    ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").c_str());
    ScopedEnv config("XDG_CONFIG_HOME", (temp.path() / "config").c_str());

    // The call creates the folder as well as naming it, so it has to come before the stat.
    fs::path support = applicationSupportDirectory();
    EXPECT_EQ(support, temp.path() / "data" / "com.mirrowdale.Pelorin3");
    struct stat st;
    ASSERT_EQ(::stat(support.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // st_mode also carries the file type, so the mask leaves just the permission bits to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::path conf = configDirectory();
    EXPECT_EQ(conf, temp.path() / "config" / "com.mirrowdale.Pelorin3");
    ASSERT_EQ(::stat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Asking again finds the same folder.
    EXPECT_EQ(applicationSupportDirectory(), support);
}

TEST(PathsTest, RelativeOrMissingXdgFallsBackToHome) {
    TempFolder temp;
    // HOME points into the temporary folder, because the calls below create what they return and
    // would otherwise leave folders in the real home.
    ScopedEnv home("HOME", temp.path().c_str());
    // The XDG rules accept absolute paths, so a relative value is ignored just as an unset one is.
    ScopedEnv data("XDG_DATA_HOME", "relative/data");
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(applicationSupportDirectory(),
              temp.path() / ".local/share/com.mirrowdale.Pelorin3");
    EXPECT_EQ(configDirectory(), temp.path() / ".config/com.mirrowdale.Pelorin3");
}

TEST(PathsTest, ApplicationFolderBlockedByAFileThrows) {
    TempFolder temp;
    ScopedEnv data("XDG_DATA_HOME", temp.path().c_str());
    // A plain file takes the name the application folder would have, so the folder cannot be made
    // there.
    std::FILE* f = std::fopen((temp.path() / "com.mirrowdale.Pelorin3").c_str(), "w");
    std::fclose(f);
    EXPECT_THROW(applicationSupportDirectory(), fs::filesystem_error);
}

// The data folder is used only when it is this user's alone.
TEST(PathsTest, ClaimedFolderIsMadePrivateOrRefused) {
    TempFolder temp;
    // One row for each starting state of the folder; whichever it is, the claim must end with a
    // folder of mode 0700.
    struct Case {
        const char* name;
        std::optional<mode_t> existingMode;  // nullopt: missing
        bool reachedThroughLink;
    } cases[] = {
        {"missing", std::nullopt, false},
        {"open to all", 0777, false},
        {"group writable with setgid", 02775, false},
        {"already private", 0700, false},
        {"open to all behind a link", 0777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path target = temp.path() / c.name;
        if (c.existingMode) {
            fs::create_directory(target);
            // create_directory applies the umask, so the mode is set afterwards to get the exact
            // bits of the row.
            ASSERT_EQ(::chmod(target.c_str(), *c.existingMode), 0);
        }
        fs::path dir = target;
        if (c.reachedThroughLink) {
            dir = temp.path() / (std::string(c.name) + " link");
            fs::create_directory_symlink(target, dir);
        }
        EXPECT_NO_THROW(claimPrivateDirectory(dir));
        struct stat st {};
        // The target itself is examined, so putting a new private folder in place of the link
        // would not pass.
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 07777 takes in the setuid, setgid and sticky bits too: 02775 must come out as
        // 0700, and a setgid bit left behind would give 02700 and fail.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }

    std::FILE* f = std::fopen((temp.path() / "file").c_str(), "w");
    std::fclose(f);
    // A file cannot be claimed as a folder. filesystem_error derives from runtime_error, so either
    // type satisfies this.
    EXPECT_THROW(claimPrivateDirectory(temp.path() / "file"), std::runtime_error);

    ScopedEnv data("XDG_DATA_HOME", (temp.path() / "data").c_str());
    fs::create_directories(temp.path() / "data/com.mirrowdale.Pelorin3");
    // The application folder exists beforehand and is open to all, which shows that claiming it
    // tightens an existing folder and not just a new one.
    ASSERT_EQ(::chmod((temp.path() / "data/com.mirrowdale.Pelorin3").c_str(), 0777), 0);
    EXPECT_EQ(claimApplicationSupportDirectory(), temp.path() / "data/com.mirrowdale.Pelorin3");
    EXPECT_EQ(fs::status(temp.path() / "data/com.mirrowdale.Pelorin3").permissions(), fs::perms::owner_all);
}

TEST(PathsTest, ClaimedFolderOfAnotherUserIsRefusedAndLeftAlone) {
    // Giving a folder away with chown takes root's rights, so other users skip the test instead of
    // failing it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    TempFolder temp;
    fs::path dir = temp.path() / "theirs";
    fs::create_directory(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    // The test runs as uid 0 here, so a folder owned by uid 65534 is another user's even though
    // root could write in it.
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    try {
        claimPrivateDirectory(dir);
        // Reached when the claim returns normally. The failure is recorded without ending the
        // test, so the mode is still checked below.
        ADD_FAILURE() << "a folder of another user was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("belongs to another user (uid 65534)"), std::string::npos) << e.what();
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // The refusal must come before any change of mode, so 0777 is still there.
    EXPECT_EQ(st.st_mode & 07777, 0777u);
}

TEST(PathsTest, ResolveSymlinksOfExistingPart) {
    TempFolder temp;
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
    // x does not exist, yet x/.. is removed as text first, which leaves link/sub; following the
    // path on disk from left to right would stop at x.
    EXPECT_EQ(resolveSymlinksInPath(messy), (real / "sub").string());
}

// A path lies in a folder by where both lead: a link inside that leads out
// is outside, a link to the folder is the folder, a missing end is taken as
// written, and nothing lies in a folder that cannot be named.
TEST(PathsTest, LiesInRealFolderFollowsLinksOnBothSides) {
    TempFolder temp;
    const fs::path base = fs::canonical(temp.path());
    fs::create_directories(base / "project/css");
    // This name begins with the same letters as project, so a bare comparison of string prefixes
    // would count it as inside.
    fs::create_directories(base / "project-other");
    fs::create_directories(base / "outside");
    // The three links cover a way out of the project, a second name for it, and a way back in from
    // outside: outside/css-link/a.css leads to project/css/a.css.
    fs::create_directory_symlink(base / "outside", base / "project/out");
    fs::create_directory_symlink(base / "project", base / "to-project");
    fs::create_directory_symlink(base / "project/css", base / "outside/css-link");
    struct Case {
        fs::path path;
        fs::path root;
        bool inside;
    };
    const Case cases[] = {
        {base / "project/css/a.css", base / "project", true},
        {base / "project", base / "project", true},
        {base / "project/", base / "project", true},
        {base / "project/missing/new.css", base / "project", true},
        {base / "project/out/secret.txt", base / "project", false},
        {base / "project/css/../../outside", base / "project", false},
        {base / "project-other/a.css", base / "project", false},
        {base / "outside/css-link/a.css", base / "project", true},
        {base / "project/css/a.css", base / "to-project", true},
        {base / "to-project/out/secret.txt", base / "to-project", false},
        {base / "project/css/a.css", "/", true},
        {base / "project/css/a.css", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(liesInRealFolder(c.path, c.root), c.inside) << c.path << " in " << c.root;
}

// Whatever the existing part of a path holds, it resolves as
// std::filesystem::canonical resolves it: chains of links, links with
// relative targets that climb, a link to a file, a pipe, a loop of links and
// a dangling link (both kept as they are).
TEST(PathsTest, ResolvingAgreesWithCanonicalForAnythingOnTheWay) {
    TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    fs::create_directories(root / "a" / "b" / "c");
    std::ofstream(root / "a" / "b" / "c" / "f.css") << "x";
    // A relative target counts from the folder that holds the link: a/up climbs out of a, goes
    // through toB to a/b and ends at a/b/c, so a/up/f.css is the file a/b/c/f.css.
    fs::create_directory_symlink("a/b", root / "toB");
    fs::create_directory_symlink("../toB/c", root / "a" / "up");
    fs::create_symlink(root / "a" / "b" / "c" / "f.css", root / "toFile");
    fs::create_directory_symlink(root / "toB", root / "chain");
    // Opening a pipe for reading waits for a writer, so a resolver that opened what it finds would
    // hang on this row.
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    fs::create_symlink("loop2", root / "loop1");
    fs::create_symlink("loop1", root / "loop2");
    fs::create_symlink("nowhere", root / "dangling");
    // Rows with a missing end, a loop or a dangling link spell out their answer, because canonical
    // throws for them.
    const struct Case {
        std::string path;
        std::string expected;  // empty: what canonical gives
    } cases[] = {
        {"toB/c/f.css", ""},
        {"a/up/f.css", ""},
        {"chain/c", ""},
        {"toFile", ""},
        {"pipe", ""},
        {"chain/c/new/file.css", (root / "a/b/c/new/file.css").string()},
        {"loop1", (root / "loop1").string()},
        {"dangling", (root / "dangling").string()},
        {"dangling/more", (root / "dangling/more").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string expected = c.expected.empty() ? fs::canonical(root / c.path).string() : c.expected;
        EXPECT_EQ(resolveSymlinksInPath((root / c.path).string()), expected);
    }
    EXPECT_EQ(resolveSymlinksInPath("/"), "/");
}

TEST(PathsTest, ResourcesDirectoryCanBeOverridden) {
    {
        // The braces put the variable back before the next override starts.
        ScopedEnv over("PELORIN_RESOURCES", "/opt/elsewhere/resources");
        EXPECT_EQ(resourcesDirectory(), fs::path("/opt/elsewhere/resources"));
    }
    // Unsetting it makes the default visible even when the environment of the test run sets the
    // variable.
    ScopedEnv over("PELORIN_RESOURCES", nullptr);
    EXPECT_EQ(resourcesDirectory(), fs::path(PELORIN_SOURCE_DIR) / "resources");
}

}  // namespace
}  // namespace pelorin
