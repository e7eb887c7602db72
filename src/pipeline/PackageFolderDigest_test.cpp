/*
 * Checks the package digest against real files and links in a temporary folder. The fixture lays
 * out a project "site" whose package is "node_modules/plug", and digest() takes its digest anew at
 * each call, so a test changes the disk and compares outcomes. The path lookup is tested apart
 * from this, by a table, as it needs no files. Steps within a test build on the files the earlier
 * steps left, so their order matters.
 */
#include "pipeline/PackageFolderDigest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class PackageFolderDigestTest : public ::testing::Test {
protected:
    // Makes the folders on the way and replaces a file that already exists, so the same call adds
    // a file or changes one.
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    PackageFolderDigest::Outcome digest() const {
        return PackageFolderDigest::of(root.string(), "node_modules/plug");
    }
    pelorin::testing::TempFolder folder_{"pelorin-package-digest"};
    // Initialised from folder_, so it must stay declared after it.
    fs::path root = folder_.path() / "site";
};

TEST(PackageFolderDigest, PackageFolderOfAPath) {
    // The paths without a package stop short in different ways: a file directly in node_modules, a
    // file directly in a scope's folder, no node_modules on the way, and nothing after it. With
    // nested node_modules the innermost package is the answer.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"node_modules/pkg/index.js", "node_modules/pkg"},
        {"node_modules/pkg/package.json", "node_modules/pkg"},
        {"node_modules/@scope/pkg/dist/a.js", "node_modules/@scope/pkg"},
        {"css/node_modules/pkg/index.js", "css/node_modules/pkg"},
        {"node_modules/pkg/node_modules/dep/index.js", "node_modules/pkg/node_modules/dep"},
        {"node_modules/plugin.js", std::nullopt},
        {"node_modules/@scope/plugin.js", std::nullopt},
        {"css/plug.js", std::nullopt},
        {"node_modules", std::nullopt},
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ(PackageFolderDigest::packageFolderOf(path), folder) << path;
}

// Any change to what the package may load changes the digest: a file's
// contents anywhere in its folder, nested node_modules too, a file added or
// renamed; the same files give the same digest.
TEST_F(PackageFolderDigestTest, FollowsEveryFileOfThePackage) {
    put("node_modules/plug/package.json", R"({"name":"plug","main":"index.js"})");
    put("node_modules/plug/index.js", "module.exports = require('./lib/a');\n");
    put("node_modules/plug/lib/a.js", "module.exports = 1;\n");
    put("node_modules/plug/node_modules/dep/index.js", "module.exports = 2;\n");
    put("node_modules/other/index.js", "module.exports = 3;\n");
    const PackageFolderDigest::Outcome first = digest();
    ASSERT_TRUE(first.refusal.empty()) << first.refusal;
    // A second run over untouched files must agree with the first, whether file digests come from
    // the table or from the disk.
    EXPECT_EQ(digest().digest, first.digest);

    // Outside the package's folder: not its code.
    put("node_modules/other/index.js", "module.exports = 4;\n");
    EXPECT_EQ(digest().digest, first.digest);

    std::string before = first.digest;
    // Each change is compared with the state just before it, not with the first digest, so every
    // step has to show an effect of its own.
    const auto expectChanged = [&](const char* what) {
        const std::string now = digest().digest;
        EXPECT_NE(now, before) << what;
        before = now;
    };
    put("node_modules/plug/index.js", "module.exports = require('./lib/a') + 1;\n");
    expectChanged("the entry file");
    // The new text is as long as the old one, so the file's size alone could not show this change.
    put("node_modules/plug/lib/a.js", "module.exports = 5;\n");
    expectChanged("a file it requires");
    put("node_modules/plug/node_modules/dep/index.js", "module.exports = 6;\n");
    expectChanged("its own dependency");
    put("node_modules/plug/lib/b.js", "\n");
    expectChanged("a file added");
    // The contents stay the same here; only the relative path in the digested text differs.
    fs::rename(root / "node_modules/plug/lib/b.js", root / "node_modules/plug/lib/c.js");
    expectChanged("a file renamed");
    // The target is relative to the link's own folder, so it leads to the package's lib/a.js and
    // is accepted.
    fs::create_symlink("lib/a.js", root / "node_modules/plug/alias.js");
    expectChanged("a link inside it");
}

// What cannot be read whole inside the project is refused, never read where
// it leads.
TEST_F(PackageFolderDigestTest, RefusesWhatLeadsOut) {
    fs::create_directories(folder_.path() / "outside/plug");
    std::ofstream(folder_.path() / "outside/plug/index.js") << "module.exports = 1;\n";
    fs::create_directories(root / "node_modules");
    fs::create_directory_symlink(folder_.path() / "outside/plug", root / "node_modules/plug");
    EXPECT_NE(digest().refusal, "");
    EXPECT_EQ(digest().digest, "");

    // Removes the link only; the folder outside stays and serves as the next link's target. put()
    // then makes a real folder in its place.
    fs::remove(root / "node_modules/plug");
    put("node_modules/plug/index.js", "module.exports = require('./helper');\n");
    fs::create_symlink(folder_.path() / "outside/plug/index.js", root / "node_modules/plug/helper.js");
    EXPECT_NE(digest().refusal.find("helper.js is a link leading out"), std::string::npos)
        << digest().refusal;
    // Nor to elsewhere in the project.
    fs::remove(root / "node_modules/plug/helper.js");
    // The target lies inside the project but outside the package's folder, and it is the package's
    // folder that bounds the links within it.
    put("src/helper.js", "\n");
    fs::create_symlink(root / "src/helper.js", root / "node_modules/plug/helper.js");
    EXPECT_NE(digest().refusal, "");

    // A package laid out through links inside the project is read where it
    // lies.
    fs::remove_all(root / "node_modules/plug");
    put("node_modules/.store/plug/index.js", "module.exports = 1;\n");
    fs::create_directory_symlink(root / "node_modules/.store/plug", root / "node_modules/plug");
    const PackageFolderDigest::Outcome linked = digest();
    EXPECT_EQ(linked.refusal, "");
    // The file is changed at its real place, while digest() still names the package through the
    // link, so a new digest shows that the link was followed.
    put("node_modules/.store/plug/index.js", "module.exports = 2;\n");
    EXPECT_NE(digest().digest, linked.digest);
}

}  // namespace
}  // namespace pelorin
