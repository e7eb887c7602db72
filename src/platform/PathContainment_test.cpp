#include "platform/PathContainment.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

struct ContainmentCase {
    std::string path;
    std::string folder;
    bool in;     // liesIn
    bool below;  // liesBelow
};

TEST(PathContainmentTest, ComparesWholeComponents) {
    const ContainmentCase cases[] = {
        {"/a/b", "/a", true, true},
        {"/a/b/c", "/a", true, true},
        {"/a", "/a", true, false},
        {"/ab", "/a", false, false},
        {"/a", "/ab", false, false},
        {"/a", "/a/b", false, false},
        {"/b/a", "/a", false, false},
        // The root holds every absolute path, itself included.
        {"/a", "/", true, true},
        {"/", "/", true, false},
        {"//", "/", true, false},
        {"a", "/", false, false},
        // Trailing slashes on either side say nothing.
        {"/a/", "/a", true, false},
        {"/a", "/a/", true, false},
        {"/a/b/", "/a/", true, true},
        {"/ab/", "/a/", false, false},
        // Nothing lies in an empty folder, and an empty path lies nowhere.
        {"", "", false, false},
        {"/a", "", false, false},
        {"", "/", false, false},
        {"", "/a", false, false},
        // Relative paths compare the same way.
        {"a/b", "a", true, true},
        {"ab", "a", false, false},
        // Letter case counts, as it does on the file system here.
        {"/A/b", "/a", false, false},
    };
    for (const ContainmentCase& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\" folder \"" + c.folder + "\"");
        EXPECT_EQ(liesIn(c.path, c.folder), c.in);
        EXPECT_EQ(liesBelow(c.path, c.folder), c.below);
    }
}

}  // namespace
}  // namespace pelorin
