#include "ui/log/LogViewController.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "log/LogAnchorText.h"
#include "log/SyntaxErrorEntry.h"
#include "platform/RecordingDesktopServices.h"
#include "ui/log/LogPaneTesting.h"
#include "ui/log/LogScopePopover.h"

namespace pelorin::testing {
namespace {

using LogPaneTest = LogPaneFixture;

TEST_F(LogPaneTest, AThousandEntriesKeepTheRowLimit) {
    // Every tenth entry is a file result with rows three levels deep, all
    // open, so that dropping an entry also drops open rows below it.
    auto title = [](int i) { return (i % 10 == 0 ? "/m" : "m") + std::to_string(i); };
    struct Case {
        std::int64_t sortStyle;
        int firstRow;
        int lastRow;
    } cases[] = {
        // Newest first: the newest at the top, the oldest (1) gone from the
        // bottom.
        {1, 1000, 2},
        // Oldest first: 1 gone from the top, the newest appended.
        {0, 2, 1000},
    };
    for (const Case& c : cases) {
        makePane(c.sortStyle);
        std::shared_ptr<LogAnchorEntry> oldest;
        for (int i = 1; i <= 1000; ++i) {
            std::shared_ptr<LogAnchorEntry> entry;
            if (i % 10 == 0) {
                auto result = fileResult("m" + std::to_string(i), RT::error, {"Problems"});
                report({{"/home/ann/Site/js/a.js", 2}, {"/home/ann/Site/js/b.js", 1}}).apply(*result);
                entry = result;
            } else {
                entry = message(title(i));
            }
            if (i == 1) oldest = entry;
            log->addEntry(entry);
        }
        ASSERT_TRUE(caughtUp());
        ASSERT_EQ(rows()->rowCount(), 999) << c.sortStyle;
        EXPECT_EQ(rootTitles().front(), title(c.firstRow)) << c.sortStyle;
        EXPECT_EQ(rootTitles().back(), title(c.lastRow)) << c.sortStyle;
        EXPECT_FALSE(indexOf(oldest).isValid()) << c.sortStyle;
        // The 1,000th entry took the number after 999.
        const LogAnchorEntryPtr& newest = log->shownEntries()[c.sortStyle ? 0 : 998];
        EXPECT_EQ(newest->logEntryNumber(), 1);
        // The newest entry is in view: at the top, or scrolled to at the
        // bottom.
        const QModelIndex newestRow = indexOf(newest);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return outline()->viewport()->rect().intersects(outline()->visualRect(newestRow));
        })) << c.sortStyle;
        if (c.sortStyle) {
            EXPECT_EQ(outline()->indexAt(QPoint(60, 4)), newestRow);
        }
    }
}

TEST_F(LogPaneTest, PaneMadeAfterEntriesShowsThem) {
    log->addEntry(message("Before"));
    LogViewController second(*log);
    EXPECT_EQ(second.itemModel()->rowCount(), 1);
    EXPECT_EQ(second.itemModel()->index(0, 0).data().toString(), "Before");
}

}  // namespace
}  // namespace pelorin::testing
