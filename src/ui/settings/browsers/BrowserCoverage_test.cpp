/*
 * Checks how tool output, exit statuses and locale regions become rows, percentages, log lines and
 * label texts, without starting the tool. The parse tests pass in the text a run would have
 * written, together with a log callback that records its lines. The country test makes a temporary
 * region folder, asks countryFor() for a code and hands that code on to localText(), the same path
 * the page takes. The argument list is compared word for word.
 */
#include "ui/settings/browsers/BrowserCoverage.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/TempFolder.h"

namespace pelorin {
namespace {

using Row = BrowserCoverage::Row;

// The input mixes mobile and desktop browsers in no order, so the grouping and sorting must come
// from parse().
TEST(BrowserCoverageTest, ReadsTheToolsOutputIntoMobileThenDesktopRows) {
    // Sorted by name whatever the case ("iOS" among the "I"s).
    const std::string out = R"({"browsers": ["safari 17.1", "ios_saf 15.0-15.1", "chrome 120", "chrome 9",
        "zzbrowser 1", "nospace", "samsung 20", "and_chr 120", "kaios 3.0-3.1"], "coverage": {"global": 12.5, "DE": 3.25}})";
    std::vector<std::string> logged;
    BrowserCoverage::Result r =
        BrowserCoverage::parse(0, out, "", "DE", [&](const std::string& l) { logged.push_back(l); });
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(logged.empty());
    EXPECT_DOUBLE_EQ(r.global, 12.5);
    EXPECT_DOUBLE_EQ(r.local, 3.25);
    // "nospace" has no version after a space and gives no row. "[Unknown Browser]" stands before
    // "Google Chrome" because '[' sorts before a lower-case 'g'. The two Chrome rows share a name,
    // and 120 stays ahead of 9.
    const std::vector<Row> expected = {
        {"Mobile", "mobile", "", true},
        {"Chrome for Android", "and_chr", "120", false},
        {"iOS Safari", "ios_saf", "15.0 - 15.1", false},
        {"KaiOS Browser", "kaios", "3.0 - 3.1", false},
        {"Samsung Internet", "samsung", "20", false},
        {"Desktop", "desktop", "", true},
        {"[Unknown Browser]", "zzbrowser", "1", false},
        {"Google Chrome", "chrome", "120", false},
        {"Google Chrome", "chrome", "9", false},
        {"Safari", "safari", "17.1", false},
    };
    auto names = [](const std::vector<Row>& rows) {
        std::vector<std::string> out;
        out.reserve(rows.size());
        for (const Row& row : rows) out.push_back(row.name + " " + row.version);
        return out;
    };
    // Comparing plain strings first gives a readable message on failure; the full comparison after
    // it also covers rawName and isGroup.
    EXPECT_EQ(names(r.rows), names(expected));
    EXPECT_EQ(r.rows, expected);
}

// "[1, 2]" is valid JSON but not an object, and has to fail just as text that is no JSON does.
TEST(BrowserCoverageTest, FailuresAreLoggedAndGiveNoRows) {
    struct Case {
        int status;
        std::string out, err, logStart;
    } cases[] = {
        {1, "", "Unknown browser query", "BrowsersList failed with error: Unknown browser query"},
        {0, "not json", "", "BrowsersList ran correctly, but we failed to parse the JSON output with error"},
        {0, "[1, 2]", "", "BrowsersList ran correctly, but we failed to parse the JSON output with error"},
        {-1, "", "could not start", "BrowsersList failed with error: could not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out + c.err);
        std::string logged;
        BrowserCoverage::Result r =
            BrowserCoverage::parse(c.status, c.out, c.err, "US", [&](const std::string& l) { logged = l; });
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(r.rows.empty());
        // rfind() with position 0 is a prefix test, so the wording the JSON parser adds after the
        // prefix may vary.
        EXPECT_EQ(logged.rfind(c.logStart, 0), 0u) << logged;
    }
    // A query that selects nothing still has both headings, and a missing
    // coverage counts as 0.
    BrowserCoverage::Result none = BrowserCoverage::parse(0, R"({"browsers": []})", "", "US", {});
    // The log callback here is an empty std::function, which throws when called, so this run must
    // log nothing.
    EXPECT_FALSE(none.failed);
    EXPECT_EQ(none.rows,
              (std::vector<Row>{{"Mobile", "mobile", "", true}, {"Desktop", "desktop", "", true}}));
    EXPECT_EQ(none.global, 0);
}

TEST(BrowserCoverageTest, TheCountryIsTheLocalesWhenTheToolKnowsItElseTheUnitedStates) {
    testing::TempFolder regions{"regions"};
    // Only DE has a file, so FR falls back to US although it is a real country code.
    std::ofstream(regions.path() / "DE.js") << "module.exports = {}";
    struct Case {
        std::optional<std::string> region;
        std::string country, text;
    } cases[] = {
        {"DE", "DE", "3.0% of users in Germany"},
        {"ZZ", "US", "3.0% of users in the United States"},
        {"FR", "US", "3.0% of users in the United States"},
        {std::nullopt, "US", "3.0% of users in the United States"},
        {"", "US", "3.0% of users in the United States"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region.value_or("(none)"));
        const std::string country = BrowserCoverage::countryFor(c.region, regions.path());
        EXPECT_EQ(country, c.country);
        EXPECT_EQ(BrowserCoverage::localText(3, country), c.text);
    }
    // 1.25 is exact in binary, a true tie, and rounds to the even digit: 1.2.
    EXPECT_EQ(BrowserCoverage::localText(1.25, "NL"), "1.2% of users in the Netherlands");
    EXPECT_EQ(BrowserCoverage::worldwideText(87.46), "87.5% of users worldwide");
    // The query stays one argument, spaces and comma included.
    EXPECT_EQ(BrowserCoverage::arguments("/e/cli.js", "DE", "last 2 versions, not dead"),
              (std::vector<std::string>{"/e/cli.js", "--coverage=DE,global", "--json",
                                        "last 2 versions, not dead"}));
}

}  // namespace
}  // namespace pelorin
