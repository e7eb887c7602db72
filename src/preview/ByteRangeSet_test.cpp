/*
 * Runs a table of Range headers through ByteRangeSet::evaluate() and compares both the verdict and
 * the spans. The rows cover the three forms of a range, clamping to the content, order, overlap,
 * malformed text and the limits on number size and count.
 */
#include "preview/ByteRangeSet.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using Kind = ByteRangeSet::Outcome::Kind;
using Span = ByteRangeSet::Span;

// Spans are written as start and length, not start and end: "0-499" is {0, 500}. They stay empty
// for verdicts other than satisfiable.
struct RangeCase {
    const char* header;
    std::uint64_t length;
    Kind kind;
    std::vector<Span> spans;
};

TEST(ByteRangeSet, EvaluatesHeadersAgainstTheContentLength) {
    // Several rows sit on either side of a limit. The largest 64-bit number is read and clamped,
    // while a longer one makes the header ignored; ten ranges are served, eleven are not; a start
    // of 1000 in 1000 bytes is already outside.
    const RangeCase cases[] = {
        {"bytes=0-499", 1000, Kind::satisfiable, {{0, 500}}},
        {"bytes=500-", 1000, Kind::satisfiable, {{500, 500}}},
        {"bytes=-200", 1000, Kind::satisfiable, {{800, 200}}},
        {"bytes=-5000", 1000, Kind::satisfiable, {{0, 1000}}},
        {"bytes=0-1999", 1000, Kind::satisfiable, {{0, 1000}}},
        {"bytes=1000-", 1000, Kind::unsatisfiable, {}},
        {"bytes=1500-1600", 1000, Kind::unsatisfiable, {}},
        {"bytes=-0", 1000, Kind::unsatisfiable, {}},
        {"bytes=0-", 0, Kind::unsatisfiable, {}},
        {"bytes=-1", 0, Kind::unsatisfiable, {}},
        {"bytes=0-9,2000-3000", 1000, Kind::satisfiable, {{0, 10}}},
        {"bytes=500-599,0-99", 1000, Kind::satisfiable, {{0, 100}, {500, 100}}},
        {"bytes=0-9,10-19", 1000, Kind::satisfiable, {{0, 10}, {10, 10}}},
        {"bytes=0-10,10-19", 1000, Kind::ignore, {}},
        {"bytes=0-0,0-0", 1000, Kind::ignore, {}},
        {"bytes=9-5", 1000, Kind::ignore, {}},
        {"bytes=abc", 1000, Kind::ignore, {}},
        {"bytes=1-2;x", 1000, Kind::ignore, {}},
        {"bytes=+1-2", 1000, Kind::ignore, {}},
        {"bytes=-", 1000, Kind::ignore, {}},
        {"bytes=", 1000, Kind::ignore, {}},
        {"bytes=0-1,", 1000, Kind::ignore, {}},
        {"items=0-1", 1000, Kind::ignore, {}},
        {"bytes 0-1", 1000, Kind::ignore, {}},
        {" Bytes = 0 - 9 ", 1000, Kind::satisfiable, {{0, 10}}},
        {"bytes=0-99999999999999999999", 1000, Kind::ignore, {}},
        {"bytes=0-18446744073709551615", 1000, Kind::satisfiable, {{0, 1000}}},
        {"bytes=0-0,2-2,4-4,6-6,8-8,10-10,12-12,14-14,16-16,18-18",
         1000,
         Kind::satisfiable,
         {{0, 1}, {2, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}, {12, 1}, {14, 1}, {16, 1}, {18, 1}}},
        {"bytes=0-0,2-2,4-4,6-6,8-8,10-10,12-12,14-14,16-16,18-18,20-20", 1000, Kind::ignore, {}},
    };
    for (const auto& c : cases) {
        auto outcome = ByteRangeSet::evaluate(c.header, c.length);
        // The header is printed on failure because the loop gives no other hint of which row went
        // wrong.
        EXPECT_EQ(outcome.kind, c.kind) << c.header;
        EXPECT_EQ(outcome.spans, c.spans) << c.header;
    }
}

}  // namespace
}  // namespace pelorin
