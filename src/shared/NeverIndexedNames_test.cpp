#include "shared/NeverIndexedNames.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(NeverIndexedNames, NamesAndWhereTheyAreKept) {
    struct Case {
        const char* name;
        bool indexed;
        bool served;
    } cases[] = {
        // Version control and folder metadata: nowhere, whatever the case
        // for the preview.
        {".git", false, false},
        {".svn", false, false},
        {".hg", false, false},
        {".DS_Store", false, false},
        {".GIT", true, false},
        {".ds_store", true, false},
        // Build caches: kept out of the model, served (source maps point
        // into them).
        {".pelorin-cache", false, true},
        {".sass-cache", false, true},
        {".Pelorin-Cache", true, true},
        // Our own temporary files: an atomic write, outputs staged beside
        // their place with and without their own extension and map.
        {".config.pelorin3.tmp-abcdefghij", false, false},
        {".site.css.tmp-0123456789", false, false},
        {".site.css.4242-7.pelorin-tmp", false, false},
        {".site.css.4242-7.pelorin-tmp.css", false, false},
        {".site.css.4242-7.pelorin-tmp.css.map", false, false},
        // Names that only look alike, and ordinary hidden files and folders.
        {"site.css.tmp-0123456789", true, true},
        {".site.css.tmp-012345678", true, true},
        {".site.css.x-7.pelorin-tmp", true, true},
        {".gitignore", true, true},
        {".git.", true, true},
        {"git", true, true},
        {".babelrc", true, true},
        {"node_modules", true, true},
        {"Thumbs.db", true, true},
        {"index.html~", true, true},
        {"", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!isNeverIndexedName(c.name), c.indexed) << '"' << c.name << '"';
        EXPECT_EQ(!isNeverServedName(c.name), c.served) << '"' << c.name << '"';
    }
}

}  // namespace
}  // namespace pelorin
