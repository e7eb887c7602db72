// The stored form of the Rollup externals and replacements.
#include <gtest/gtest.h>

#include "ui/settings/tools/RollupEntries.h"

namespace pelorin {
namespace {

// Quoting goes by a list of characters, not by whether the name is a valid identifier, so "with
// space" and "9lives" stay bare while a hyphen, dot or em dash brings the apostrophes.
TEST(RollupEntries, QuotingOnlyForCharactersAnIdentifierCannotHold) {
    struct Case {
        const char* name;
        const char* quoted;
    } cases[] = {{"jquery", "jquery"},          {"$", "$"},
                 {"lodash-es", "'lodash-es'"},   {"@scope/pkg", "'@scope/pkg'"},
                 {"'already-quoted'", "'already-quoted'"}, {"'", "'"},
                 {"", ""},                      {"with space", "with space"},
                 {"9lives", "9lives"},          {"a\u2014b", "'a\u2014b'"},
                 {"process.env.NODE_ENV", "'process.env.NODE_ENV'"}};
    for (const Case& c : cases) EXPECT_EQ(quoteIdentifierIfNeeded(c.name), c.quoted) << c.name;
}

// The split takes the first three colons it meets: "a::::b" gives "a" and ":b". In "a:::b:::c" the
// third part is dropped.
TEST(RollupEntries, ParsingSplitsAtTripleColonsFromTheLeft) {
    struct Case {
        const char* raw;
        RollupEntry entry;
    } cases[] = {{"jquery:::$", {"jquery", "$"}},
                 {"jquery", {"jquery", ""}},
                 {"jquery:::", {"jquery", ""}},
                 {"a::::b", {"a", ":b"}},
                 {"a:::b:::c", {"a", "b"}},
                 {"", {"", ""}},
                 {"lodash-es:::_", {"'lodash-es'", "_"}}};
    for (const Case& c : cases) EXPECT_EQ(RollupEntry::fromRawString(c.raw), c.entry) << c.raw;
}

// By code point the apostrophe (0x27) comes before "Z" (0x5A), and "Z" before the small letters.
// The two jquery entries keep their given order.
TEST(RollupEntries, WritingSortsByTheFirstFieldAndRoundTrips) {
    const std::vector<RollupEntry> entries = {{"zepto", "$"}, {"Zed", ""}, {"'@a/b'", "ab"}, {"jquery", "$"},
                                              {"jquery", "jQuery"}};
    const std::vector<std::string> stored = stringifyRollupEntries(entries);
    EXPECT_EQ(stored, (std::vector<std::string>{"'@a/b':::ab", "Zed:::", "jquery:::$", "jquery:::jQuery", "zepto:::$"}));
    // The caller's order is left alone; reading gives the sorted entries back.
    EXPECT_EQ(entries.front().first, "zepto");
    // Parsing a stored list and writing it again must change nothing; "'@a/b'" in particular must
    // not be quoted twice.
    EXPECT_EQ(stringifyRollupEntries(rollupEntriesFromStrings(stored)), stored);
}

}  // namespace
}  // namespace pelorin
