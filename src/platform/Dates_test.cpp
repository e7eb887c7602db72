/*
 * Checks the date conversions against fixed moments and then by going there and back. The fixed
 * values lie on both sides of the 2001 reference date, because negative seconds take a different
 * rounding path.
 */
#include "platform/Dates.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(DatesTest, ReferenceDateConversions) {
    EXPECT_EQ(dateFromUnixSeconds(978307200.0).secondsSinceReferenceDate, 0.0);
    EXPECT_EQ(unixSecondsFromDate(Date{-978307200.0}), 0.0);
    EXPECT_EQ(iso8601String(Date{0}), "2001-01-01T00:00:00Z");
    // Half a second before the reference date must round down to the previous day, not toward
    // zero.
    EXPECT_EQ(iso8601String(Date{-0.5}, true), "2000-12-31T23:59:59.500Z");
    EXPECT_EQ(iso8601String(Date{-978307200.0}), "1970-01-01T00:00:00Z");

    Date now = dateNow();
    auto back = dateFromTimePoint(timePointFromDate(now));
    // The system clock counts in whole ticks, so the way back may lose a fraction of a
    // microsecond.
    EXPECT_NEAR(back.secondsSinceReferenceDate, now.secondsSinceReferenceDate, 1e-6);
    EXPECT_GT(now.secondsSinceReferenceDate, 7.0e8);  // after 2023
}

TEST(DatesTest, ParseISO8601) {
    struct Case {
        const char* text;
        double seconds;
    } cases[] = {
        {"2001-01-01T00:00:00Z", 0},
        {"2001-01-01T01:00:00+01:00", 0},
        {"2000-12-31T19:00:00-0500", 0},
        {"2001-01-02T00:00:00.250Z", 86400.25},
        {"2024-02-29T12:34:56Z", 730902896},
        {"1970-01-01T00:00:00Z", -978307200},
    };
    for (const auto& c : cases) {
        auto d = dateFromISO8601(c.text);
        ASSERT_TRUE(d.has_value()) << c.text;
        EXPECT_NEAR(d->secondsSinceReferenceDate, c.seconds, 1e-6) << c.text;
    }
    const char* bad[] = {"", "2001-01-01", "2001-01-01T00:00:00", "2001-13-01T00:00:00Z",
                         "2001-01-01T00:00:00Zjunk", "2001-01-01T00:00:00.Z", "yesterday"};
    for (const char* text : bad) EXPECT_FALSE(dateFromISO8601(text).has_value()) << text;

    Date d{123456789.5};
    // Exact equality works because a half has an exact binary form and survives the rounding to
    // milliseconds.
    EXPECT_EQ(dateFromISO8601(iso8601String(d, true)), d);
}

}  // namespace
}  // namespace pelorin
