#include "preview/HTMLInjector.h"

#include <gtest/gtest.h>

#include <string>

namespace pelorin {
namespace {

TEST(HTMLInjectorTest, ChoosesTheFirstMarkerByPriority) {
    struct Case {
        std::string page;
        std::optional<std::size_t> offset;
    };
    const Case cases[] = {
        {"<html><head></head><body></body></html>", 12},
        {"<p>x</p></body></body>", 8},           // the first closing body tag
        {"<!DOCTYPE html>hello", 15},            // just after the doctype
        {"<!doctype HTML>", 15},                 // any letter case, never past the end
        {"<HTML><HEAD></HEAD>", 12},             // closing head tag in capitals
        {"<head></head ><body>", std::nullopt},  // a space before ">" is no marker
        {"<!DOCTYPE  html>x", std::nullopt},     // two spaces
        {"<!DOCTYPE html PUBLIC \"x\">", std::nullopt},
        {"<p>fragment</p>", std::nullopt},
        {"", std::nullopt},
        {"</head", std::nullopt},               // shorter than any marker
        {"</body><!DOCTYPE html></head>", 22},  // head wins over earlier markers
    };
    for (const auto& c : cases) EXPECT_EQ(HTMLInjector::injectionOffset(c.page), c.offset) << c.page;
}

TEST(HTMLInjectorTest, SearchesOnlyTheFirstTwoMillionBytes) {
    std::string endsAtLimit(1999993, 'a');
    endsAtLimit += "</head>";
    EXPECT_EQ(HTMLInjector::injectionOffset(endsAtLimit), 1999993u);

    std::string crossesLimit(1999996, 'a');
    crossesLimit += "</head>";
    EXPECT_EQ(HTMLInjector::injectionOffset(crossesLimit), std::nullopt);
}

TEST(HTMLInjectorTest, OffsetIsInTheSlicesOwnNumbering) {
    std::string page = std::string(100, 'x') + "<a></head>";
    std::string_view slice(page);
    slice.remove_prefix(100);
    auto offset = HTMLInjector::injectionOffset(slice);
    ASSERT_TRUE(offset);
    EXPECT_EQ(100 + *offset, 103u);
}

}  // namespace
}  // namespace pelorin
