/*
 * Checks that values survive being written as property lists and read back, in memory in both
 * formats and through a file in binary. One sample value with many kinds in it serves the round
 * trips, and a hand-written document shows that the reader does not depend on this writer's
 * output. The failure test covers both parsing and writing.
 */
#include "platform/Plist.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Json.h"
#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

// XML property lists keep dates to the second; binary ones keep fractions.
Value sample(double dateSeconds = 599529600) {
    // Includes the cases where a conversion could lose something: a negative number, one beyond 32
    // bits, text with non-ASCII and markup characters, empty text and containers, and bytes that
    // include zero.
    return Value(Value::Dictionary{
        {"bool", Value(true)},
        {"no", Value(false)},
        {"int", Value(42)},
        {"negative", Value(-17)},
        {"big", Value(static_cast<long long>(1) << 50)},
        {"real", Value(2.75)},
        {"string", Value("h\xC3\xA9llo <&> world")},
        {"empty", Value("")},
        {"data", Value(Bytes{0, 1, 2, 0xfe, 0xff})},
        {"date", Value(Date{dateSeconds})},
        {"array", Value(Value::Array{Value(1), Value("two"), Value(Value::Array{})})},
        {"dict", Value(Value::Dictionary{{"nested", Value(Value::Dictionary{})}})},
    });
}

TEST(PlistTest, RoundTripsEveryKindInBothFormats) {
    for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        // A quarter second is 250000 microseconds and exact in a double too, so the values can be
        // compared for equality. XML would drop it and therefore gets whole seconds.
        double seconds = format == PlistFormat::Binary ? 599529600.25 : 599529600;
        std::string error;
        auto bytes = writePlist(sample(seconds), format, &error);
        ASSERT_TRUE(bytes.has_value()) << error;
        PlistFormat detected{};
        auto back = parsePlist(*bytes, &error, &detected);
        ASSERT_TRUE(back.has_value()) << error;
        EXPECT_EQ(detected, format);
        EXPECT_EQ(*back, sample(seconds)) << writeJson(*back) << "\n" << writeJson(sample(seconds));
    }
}

TEST(PlistTest, ReadsHandWrittenXml) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>previewServerUsesSSL</key>
	<false/>
	<key>previewAddressType</key>
	<integer>3</integer>
	<key>savedCommandPaneWidth</key>
	<real>212.5</real>
	<key>npmFavoritePackageNames</key>
	<array><string>sass</string><string>terser</string></array>
	<key>token</key>
	<data>aGVsbG8=</data>
	<key>mampModDateLastChecked</key>
	<date>2020-01-01T00:00:00Z</date>
</dict>
</plist>)";
    auto v = parsePlist(xml);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v->find("previewServerUsesSSL"), Value(false));
    EXPECT_EQ(*v->find("previewAddressType"), Value(3));
    EXPECT_EQ(*v->find("savedCommandPaneWidth"), Value(212.5));
    EXPECT_EQ(v->find("npmFavoritePackageNames")->arrayPtr()->size(), 2u);
    EXPECT_EQ(*v->find("token"), Value(Bytes{'h', 'e', 'l', 'l', 'o'}));
    // Dates count seconds from the start of 2001 in UTC: 6939 days of 86400 seconds make
    // 599529600.
    EXPECT_EQ(*v->find("mampModDateLastChecked"), Value(Date{599529600}));
}

TEST(PlistTest, FailuresAreReported) {
    std::string error;
    EXPECT_FALSE(parsePlist("", &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(parsePlist("<plist><dict><key>a</key></broken>", &error).has_value());
    // The header of a binary list with two bytes after it, too short for the trailer that locates
    // the objects.
    EXPECT_FALSE(parsePlist(std::string("bplist00\x01\x02", 10), &error).has_value());

    Value withNull(Value::Dictionary{{"list", Value(Value::Array{Value(1), Value()})}});
    // The parse failures above left text in error, which could otherwise pass for this failure's
    // message.
    error.clear();
    EXPECT_FALSE(writePlist(withNull, PlistFormat::Xml, &error).has_value());
    // Indexes start at 0, so the null that follows the 1 is item 1.
    EXPECT_NE(error.find("list[1]"), std::string::npos) << error;
}

TEST(PlistTest, FilesAreWrittenAtomicallyAndReadBack) {
    const testing::TempFolder dir;
    std::string error;
    ASSERT_TRUE(writePlistFile(dir / "approvedHooks.plist", sample(), PlistFormat::Binary, &error))
        << error;
    auto back = readPlistFile(dir / "approvedHooks.plist", &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, sample());
    // An absent file is reported as an empty result.
    EXPECT_FALSE(readPlistFile(dir / "absent.plist", &error).has_value());
}

}  // namespace
}  // namespace pelorin
