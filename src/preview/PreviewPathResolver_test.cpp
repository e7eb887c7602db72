/*
 * Checks how a request target is split into parts and how the resolver maps it to a path, a
 * redirect or a refusal. The cases run against real files and links on disk, held by a fixture
 * that gtest constructs anew for each test, so a test may rename or replace folders freely. Most
 * go through the fixture's resolve(), which pairs the public folder with the project folder as a
 * further root; tests about the root itself build their own resolver.
 */
#include "preview/PreviewPathResolver.h"
#include "preview/PreviewTestFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace pelorin {
namespace {

using Kind = PreviewPathResolver::Existence::Kind;

// The fragment is cut off first, so the "?" in "/p#frag?notquery" belongs to the fragment and
// starts no query. An empty part differs from an absent one: "/?" has an empty query, "#" has
// none. An empty path becomes "/".
TEST(RequestTarget, SplitsPathQueryAndFragmentWithoutDecoding) {
    struct Case {
        const char* target;
        const char* path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const Case cases[] = {
        {"/a%20b.html?x=1#top", "/a%20b.html", "x=1", "top"},
        {"/?", "/", "", std::nullopt},
        {"#", "/", std::nullopt, ""},
        {"/p#frag?notquery", "/p", std::nullopt, "frag?notquery"},
        {"", "/", std::nullopt, std::nullopt},
        {"?q=1", "/", "q=1", std::nullopt},
    };
    for (const auto& c : cases) {
        RequestTarget target(c.target);
        EXPECT_EQ(target.encodedPath, c.path) << c.target;
        EXPECT_EQ(target.query, c.query) << c.target;
        EXPECT_EQ(target.fragment, c.fragment) << c.target;
    }
    // Decoding is a separate step that leaves alone what it cannot decode: "%zz" is no hex pair
    // and "%ff" is not UTF-8, so both stay as typed. "+" stays too, since it stands for a space
    // only in form data.
    EXPECT_EQ(RequestTarget("/a%20b.html").decodedPath(), "/a b.html");
    EXPECT_EQ(RequestTarget("/a+b").decodedPath(), "/a+b");
    EXPECT_EQ(RequestTarget("/%zz.html").decodedPath(), "/%zz.html");
    EXPECT_EQ(RequestTarget("/%ff.html").decodedPath(), "/%ff.html");  // not UTF-8
    EXPECT_EQ(RequestTarget("/%C3%A9").decodedPath(), "/\xC3\xA9");
    // The slash goes at the end of the path, before the query, and not at the end of the whole
    // target.
    EXPECT_EQ(RequestTarget("/docs?x=1#y").targetWithTrailingSlash(), "/docs/?x=1#y");
}

class PreviewPathResolverTest : public ::testing::Test {
  protected:
    testing::PreviewTestFolder folder;
    // Builds a new resolver for each call, so no result can depend on an earlier one. The project
    // folder is passed as a further root, which is what lets links from the public folder into the
    // project be followed.
    PreviewPathResolver::Resolution resolve(const std::string& target, bool index = true) {
        return PreviewPathResolver(folder.publicRoot(), {folder.projectRoot()})
            .resolve(RequestTarget(target), index);
    }
};

TEST_F(PreviewPathResolverTest, ServesFilesAndIndexFilesInsideTheFolder) {
    const std::string root = folder.publicRoot();
    struct Case {
        const char* target;
        std::string path;
        std::optional<std::string> redirect;
        Kind kind;
    };
    // For "/docs" both the index file and the redirect are set, so a caller has to look at the
    // redirect first. A missing file still has its path, because absence of a path means refusal
    // and not "not found".
    const Case cases[] = {
        {"/a%20b.html?x=1#top", root + "/a b.html", std::nullopt, Kind::file},
        {"/%zz.html", root + "/%zz.html", std::nullopt, Kind::file},
        {"/sub/../page.html", root + "/page.html", std::nullopt, Kind::file},
        {"/", root + "/index.htm", std::nullopt, Kind::file},
        {"/docs", root + "/docs/index.html", "/docs/", Kind::file},
        {"/docs?x=1#y", root + "/docs/index.html", "/docs/?x=1#y", Kind::file},
        {"/nested/", root + "/nested/index.htm", std::nullopt, Kind::file},
        {"/bare/", root + "/bare", std::nullopt, Kind::directory},
        {"/missing.html", root + "/missing.html", std::nullopt, Kind::missing},
        // Source maps point into the framework file cache.
        {"/.pelorin-cache/a.js", root + "/.pelorin-cache/a.js", std::nullopt, Kind::missing},
        {"/.gitignore", root + "/.gitignore", std::nullopt, Kind::file},
        // A link that stays inside the project is followed.
        {"/in-project.txt", folder.projectRoot() + "/readme.txt", std::nullopt, Kind::file},
    };
    for (const auto& c : cases) {
        auto resolution = resolve(c.target);
        EXPECT_EQ(resolution.filePath, c.path) << c.target;
        EXPECT_EQ(resolution.redirectTarget, c.redirect) << c.target;
        EXPECT_EQ(resolution.existence.kind, c.kind) << c.target;
    }
    // With index resolution off the folder itself is the answer, and its path carries no trailing
    // slash although the target had one.
    auto withoutIndex = resolve("/docs/", false);
    EXPECT_EQ(withoutIndex.filePath, root + "/docs");
    EXPECT_TRUE(withoutIndex.isDirectory());
    EXPECT_EQ(resolve("/sub/data.txt").existence, PreviewPathResolver::Existence::file(36));
}

// Refusal shows as an absent path, which differs from a missing file. The table mixes plain and
// encoded "..", encoded slashes, links that lead out, refused names in either letter case and at
// any depth, and an encoded NUL, which would cut the path short in a C file call.
TEST_F(PreviewPathResolverTest, RefusesEveryWayOutAndEverySecret) {
    const char* refused[] = {
        "/../outside/secret.txt",
        "/%2e%2e/outside/secret.txt",
        "/%2E%2E/%2e%2e/outside/secret.txt",
        "/sub/../../../outside/secret.txt",
        "/..%2f..%2foutside%2fsecret.txt",
        "/out-link.txt",
        "/relative-out.txt",
        "/out-dir/secret.txt",
        "/out-dir/",
        "/.env",
        "/.ENV",
        "/.env.local",
        "/.envrc",
        "/.npmrc",
        "/.htpasswd",
        "/.git/config",
        "/sub/.GIT/HEAD",
        "/.svn/wc.db",
        "/sub/.Hg/store/data",
        "/sub/.DS_Store",
        "/sub/.data.txt.4242-7.pelorin-tmp.txt",
        "/config.pelorin3",
        "/CONFIG.PELORIN3",
        "/env-link.txt",
        "/a%00.html",
    };
    for (const char* target : refused) {
        auto resolution = resolve(target);
        EXPECT_FALSE(resolution.filePath) << target << " gave " << resolution.filePath.value_or("");
    }
    // Without the project as a reachable root, a link into it leads out.
    EXPECT_FALSE(
        PreviewPathResolver(folder.publicRoot()).resolve(RequestTarget("/in-project.txt"), true).filePath);
    // An empty root must serve nothing; joined with "/" it would otherwise name the root of the
    // file system.
    EXPECT_FALSE(PreviewPathResolver("").resolve(RequestTarget("/"), true).filePath);
}

// The request path itself is harmless in these cases; what varies is where the served folder
// leads. Each refused root is a link placed inside the project, so checking only the written path
// would accept it.
TEST_F(PreviewPathResolverTest, AServedFolderThatLeadsOutOfTheProjectServesNothing) {
    namespace fs = std::filesystem;
    const std::string project = folder.projectRoot();
    fs::create_symlink("/", project + "/to-system-root");
    fs::create_symlink(folder.base() + "/outside", project + "/to-outside");
    fs::create_symlink("../outside", project + "/relative-outside");
    fs::create_symlink(folder.publicRoot(), project + "/to-public");
    struct Case {
        std::string root;
        const char* target;
        bool contained;
        Kind kind;
    };
    const Case cases[] = {
        {project + "/to-system-root", "/etc/passwd", false, Kind::missing},
        {project + "/to-system-root", "/", false, Kind::missing},
        {project + "/to-outside", "/secret.txt", false, Kind::missing},
        {project + "/relative-outside", "/secret.txt", false, Kind::missing},
        {project + "/to-outside/", "/secret.txt", false, Kind::missing},
        {project + "/to-public", "/style.css", true, Kind::file},  // a link that stays inside is followed
        {folder.publicRoot(), "/style.css", true, Kind::file},
        {project + "/not-made-yet", "/x.html", true, Kind::missing},  // a build folder before the first build
    };
    for (const auto& c : cases) {
        PreviewPathResolver resolver(c.root, {project});
        EXPECT_EQ(resolver.documentRootIsContained(), c.contained) << c.root;
        auto resolution = resolver.resolve(RequestTarget(c.target), true);
        // The path is present exactly when the root is contained, whether or not the file exists:
        // "/x.html" in the folder not made yet has a path but reads as missing.
        EXPECT_EQ(resolution.filePath.has_value(), c.contained) << c.root << c.target;
        EXPECT_EQ(resolution.existence.kind, c.kind) << c.root << c.target;
    }
}

// One resolver is used for all three stages, so anything it keeps from an earlier request would
// show up as old content in a later one.
TEST_F(PreviewPathResolverTest, AFolderPutInPlaceOfTheServedOneIsSeenAtOnce) {
    namespace fs = std::filesystem;
    // The served folder is the whole project: the case where it is kept open
    // between requests.
    const std::string root = folder.publicRoot();
    // Reads through the descriptor and not the path, so the text proves which file was really
    // opened. A read error or an empty file gives an empty string, and pread leaves the file
    // offset where it was.
    auto contentOf = [](const PreviewPathResolver::Resolution& resolution) {
        std::string bytes(64, '\0');
        if (!resolution.opened) return std::string("(not opened)");
        const ssize_t n = ::pread(resolution.opened->descriptor(), bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return bytes;
    };
    PreviewPathResolver resolver(root, {root});
    EXPECT_EQ(contentOf(resolver.resolve(RequestTarget("/style.css"), true)), "body { color: red; }");

    // The old folder lives on under its new name, so a descriptor still held on it would read the
    // old 20 bytes. The 3 bytes of "p{}" can only come from the new folder.
    fs::rename(root, folder.projectRoot() + "/public-was");
    fs::create_directories(root);
    testing::PreviewTestFolder::write(root + "/style.css", "p{}");
    auto replaced = resolver.resolve(RequestTarget("/style.css"), true);
    EXPECT_EQ(replaced.existence, PreviewPathResolver::Existence::file(3));
    EXPECT_EQ(contentOf(replaced), "p{}");

    // Then a link in its place: followed as a link, to where it leads.
    fs::remove_all(root);
    // The root is its own reachable root here, so both follow the same link and the outside folder
    // counts as contained. With the project as the further root, the same link would be refused.
    fs::create_symlink(folder.base() + "/outside", root);
    auto linked = resolver.resolve(RequestTarget("/secret.txt"), true);
    EXPECT_EQ(linked.filePath, folder.base() + "/outside/secret.txt");
    EXPECT_FALSE(resolver.resolve(RequestTarget("/style.css"), true).existence.kind == Kind::file);
}

// A FIFO and a device exist on disk but have no fixed content to send; opening a FIFO to read can
// also block until a writer comes.
TEST_F(PreviewPathResolverTest, NonRegularFilesReadAsMissing) {
    auto resolution = resolve("/fifo.txt");
    EXPECT_EQ(resolution.existence.kind, Kind::missing);
    EXPECT_EQ(PreviewPathResolver::existence("/dev/null").kind, Kind::missing);
}

// A lone "/" has to survive the trimming, since an empty root would serve nothing.
TEST_F(PreviewPathResolverTest, ARootWithTrailingSlashesIsUsedWithoutThem) {
    PreviewPathResolver resolver(folder.publicRoot() + "///");
    EXPECT_EQ(resolver.documentRoot(), folder.publicRoot());
    EXPECT_EQ(resolver.resolve(RequestTarget("/"), false).filePath, folder.publicRoot());
    EXPECT_EQ(PreviewPathResolver("/").documentRoot(), "/");
}

}  // namespace
}  // namespace pelorin
