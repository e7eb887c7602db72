/*
 * Checks when an old source map is deleted after a file's run and when it has to stay. Each case
 * writes an output and its map into p/js, calls before(), changes the files as a build would, and
 * then calls removeIfNoLongerMade(). The order matters, because before() takes the stamps that the
 * later call compares with. The first test varies the files, the run and the project root, the
 * second only how the link is written. Both compare the return value and the disk, so a removal
 * that is reported but not made fails too.
 */
#include "pipeline/LeftoverSourceMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pipeline/EngineTesting.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLinked = "console.log(1);\n//# sourceMappingURL=app.js.map\n";
constexpr const char* kUnlinked = "console.log(1);console.log(2);\n";
constexpr const char* kMap = R"({"version":3,"file":"app.js","sources":["../src/app.js"],"mappings":"AAAA"})";

// A project whose js/app.js links to js/app.js.map, built again by `run`:
// whether the map is gone afterwards.
TEST(LeftoverSourceMapTest, OnlyAMapTheOutputLinkedToAndTheRunLeftAloneGoes) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& js)> prepare;  // before the run
        std::function<void(const fs::path& js)> run;
        // Only before() is given this root. With "p/inner" the map at p/js/app.js.map does not lie
        // below it, so before() returns an object that is not linked and nothing is removed.
        const char* root;  // the project, relative to the test's folder
        bool removed;
    };
    const auto writeUnlinked = [](const fs::path& js) { testing::writeAll(js / "app.js", kUnlinked); };
    const std::vector<Case> cases{
        {"the output no longer links to a map", {}, writeUnlinked, "p", true},
        {"the run wrote the map again",
         {},
         [](const fs::path& js) {
             // The extra newline makes the output differ from the one the setup wrote, and the map
             // below gets one too. The map's changed stamp alone is enough to keep it: that
             // comparison comes before the output is looked at.
             testing::writeAll(js / "app.js", std::string(kLinked) + "\n");
             testing::writeAll(js / "app.js.map", std::string(kMap) + "\n");
         },
         "p",
         false},
        {"the output still links to it",
         {},
         [](const fs::path& js) { testing::writeAll(js / "app.js", std::string(kLinked) + " "); },
         "p",
         false},
        {"the run did not write the output", {}, [](const fs::path&) {}, "p", false},
        {"the map is not a source map",
         [](const fs::path& js) { testing::writeAll(js / "app.js.map", "my notes\n"); }, writeUnlinked, "p",
         false},
        {"the output linked to no map before",
         [](const fs::path& js) { testing::writeAll(js / "app.js", "console.log(0);\n"); }, writeUnlinked,
         "p", false},
        {"the map lies outside the project", {}, writeUnlinked, "p/inner", false},
        {"the map is a link",
         [](const fs::path& js) {
             // The link's target holds a proper source map, so what keeps the map here is that it
             // is a symbolic link and not a regular file.
             testing::writeAll(js.parent_path() / "elsewhere.map", kMap);
             fs::remove(js / "app.js.map");
             fs::create_symlink(js.parent_path() / "elsewhere.map", js / "app.js.map");
         },
         writeUnlinked, "p", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pelorin::testing::TempFolder folder("leftover-map");
        const fs::path js = folder.path() / "p/js";
        testing::writeAll(js / "app.js", kLinked);
        testing::writeAll(js / "app.js.map", kMap);
        // Calling an empty std::function throws, so the cases with nothing to prepare have to be
        // skipped.
        if (c.prepare) c.prepare(js);
        const LeftoverSourceMap leftover =
            LeftoverSourceMap::before((js / "app.js").string(), (folder.path() / c.root).string());
        c.run(js);
        EXPECT_EQ(leftover.removeIfNoLongerMade(), c.removed);
        // symlink_status looks at the link itself, so the symlink case asks whether the link is
        // still there, not whether its target is.
        EXPECT_EQ(fs::exists(fs::symlink_status(js / "app.js.map")), !c.removed);
    }
}

// The output's link names its map as an address: percent-encoded, or by a
// path; only a link that leads to the map beside the output counts.
TEST(LeftoverSourceMapTest, TheLinkIsReadAsTheAddressOfTheMapBesideTheOutput) {
    struct Case {
        const char* output;  // the output's name; its map is this name and ".map"
        const char* link;    // the output's last line
        bool removed;
    };
    const Case cases[] = {
        {"my page.css", "/*# sourceMappingURL=my%20page.css.map */", true},
        {"my page.css", "/*# sourceMappingURL=my page.css.map */", true},
        {"my page.css", "/*# sourceMappingURL=my page.css */", false},
        {"100%25.css", "/*# sourceMappingURL=100%25.css.map */", true},
        {"caf\xc3\xa9.js", "//# sourceMappingURL=caf%C3%A9.js.map", true},
        {"app.css", "/*# sourceMappingURL=./app.css.map */", true},
        {"app.css", "/*# sourceMappingURL=../js/app.css.map */", true},
        {"app.css", "/*# sourceMappingURL=maps/app.css.map */", false},
        {"app.css", "/*# sourceMappingURL=/app.css.map */", false},
        {"app.css", "/*# sourceMappingURL=data:application/json;base64,e30= */", false},
        {"app.css", "/*# sourceMappingURL=old.css.map */ /* app.css.map */", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.link);
        pelorin::testing::TempFolder folder("leftover-map-link");
        const fs::path js = folder.path() / "p/js";
        const fs::path output = js / c.output;
        const fs::path map = js / (std::string(c.output) + ".map");
        testing::writeAll(output, std::string("a {}\n") + c.link + "\n");
        testing::writeAll(map, kMap);
        const LeftoverSourceMap leftover =
            LeftoverSourceMap::before(output.string(), (folder.path() / "p").string());
        // The new output links to no map in every case, so the result depends on the link that
        // before() read from the old one.
        testing::writeAll(output, "a{}\n");
        EXPECT_EQ(leftover.removeIfNoLongerMade(), c.removed);
        EXPECT_EQ(fs::exists(map), !c.removed);
    }
}

}  // namespace
}  // namespace pelorin
