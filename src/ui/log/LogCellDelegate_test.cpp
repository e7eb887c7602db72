/*
 * Checks static helpers of the delegate by calling them directly, so no delegate, view or painter
 * is built. Two tests run tables of inputs with their expected results; the third sends a local
 * time through seconds since the epoch and inspects the text that comes back.
 */
#include "ui/log/LogCellDelegate.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "log/SyntaxErrorEntry.h"
#include "platform/Dates.h"

namespace pelorin {
namespace {

TEST(LogCellDelegateTest, MarkedCharacterIsTheReportedColumn) {
    struct Case {
        const char* evidence;
        std::int64_t column;
        int index;
    } cases[] = {
        {"const value = 1;", 1, 0},     // column 1 marks the first character
        {"const value = 1;", 7, 6},
        {"const value = 1;", 16, 15},   // the last character
        {"const value = 1;", 17, -1},   // past the end: nothing
        {"const value = 1;", 0, -1},
        {"const value = 1;", -3, -1},
        {"", 1, -1},
        {"let café = ß;", 9, 8},        // columns count characters, not bytes
        {"let café = ß;", 13, 12},
    };
    for (const Case& c : cases) {
        SyntaxErrorEntry issue;
        issue.setEvidence(c.evidence);
        // In the text with é and ß, column 9 must give index 8, the space after é; counted in
        // UTF-8 bytes, index 8 would fall inside é.
        issue.setAdjustedCharacterNumber(c.column);
        EXPECT_EQ(LogCellDelegate::highlightIndex(issue), c.index) << c.evidence << " @" << c.column;
    }
}

TEST(LogCellDelegateTest, RuleLinkTitleLosesItsOuterBrackets) {
    struct Case {
        const char* title;
        const char* rule;
    } cases[] = {
        {"[no-unused-vars]", "no-unused-vars"},
        {"no-unused-vars", "no-unused-vars"},
        {"[[eqeqeq]]", "eqeqeq"},
        {"]react/jsx-key[", "react/jsx-key"},
        {"[a[b]c]", "a[b]c"},  // brackets inside stay
        {"[]", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LogCellDelegate::ruleNameFromLinkTitle(c.title), c.rule) << c.title;
}

TEST(LogCellDelegateTest, TimestampShowsSeconds) {
    const QDateTime when(QDate(2026, 3, 4), QTime(13, 5, 9));
    const QString shown = LogCellDelegate::timestampText(dateFromUnixSeconds(static_cast<double>(when.toSecsSinceEpoch())));
    // Only the padded minutes and seconds are looked for, since a locale may write hour 13 as 13
    // or as 1 PM.
    EXPECT_TRUE(shown.contains("05")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("09")) << shown.toStdString();
}

}  // namespace
}  // namespace pelorin
