/*
 * Checks single pairs for the exact result, -1, 0 or 1, and then the ordering as std::sort uses
 * it.
 */
#include "platform/FinderCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelorin {
namespace {

TEST(FinderCompareTest, OrdersLikeAFileBrowser) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"file2", "file10", -1},
        {"file10", "file2", 1},
        {"File", "file", 0},                   // case ignored
        {"e", "\xC3\xA9", -1},                 // e before e-acute: diacritics count
        {"\xC3\xA9", "e\xCC\x81", 0},          // composed equals decomposed
        {"\xEF\xBC\xA1", "A", 0},              // full-width A equals A
        {"a-b", "ab", -1},                     // punctuation is significant
        {"", "a", -1},
        {"same", "same", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(finderCompare(c.a, c.b), c.order) << c.a << " vs " << c.b;

    // Byte order would put "Img1.png" first, for its capital, and "img12.png" before "img2.png".
    // Here "image.png" leads because a comes before g, and the others follow by number: 1, 2, 12.
    std::vector<std::string> names{"img12.png", "Img1.png", "img2.png", "image.png"};
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return finderLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"image.png", "Img1.png", "img2.png", "img12.png"}));
}

}  // namespace
}  // namespace pelorin
