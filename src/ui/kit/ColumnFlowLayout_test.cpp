#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

#include "ui/kit/ColumnFlowLayout.h"

namespace pelorin {
namespace {

// Items of fixed wishes in a parent of a given width: as many columns as
// fit, never an item narrower than it asks, no two overlapping, and the
// height the layout asks for at that width holds them all.
TEST(ColumnFlowLayoutTest, TakesTheColumnsTheWidthHoldsAndWrapsTheRest) {
    struct Case {
        int maximumColumns;
        int items;
        int width;
        int columns;
    };
    // Items 100 wide and 20 high, 18 apart across and 4 apart down.
    const Case cases[] = {
        {4, 7, 454, 4},   // exactly four: 4 × 100 + 3 × 18
        {4, 7, 453, 3},   // a pixel short of four
        {4, 7, 2000, 4},  // never more than asked
        {2, 7, 90, 1},    // narrower than one item: still one column
        {3, 2, 600, 3},   // fewer items than columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.items << " items in " << c.width << " px, at most " << c.maximumColumns);
        QWidget parent;
        auto* layout = new ColumnFlowLayout(c.maximumColumns, &parent);
        std::vector<QWidget*> items;
        for (int i = 0; i < c.items; ++i) {
            auto* item = new QWidget(&parent);
            item->setFixedSize(100, 20);
            layout->addWidget(item);
            items.push_back(item);
        }
        EXPECT_EQ(layout->columnsFor(c.width), c.columns);
        const int height = layout->heightForWidth(c.width);
        const int rows = (c.items + c.columns - 1) / c.columns;
        EXPECT_EQ(height, rows * 20 + (rows - 1) * 4);
        layout->setGeometry(QRect(0, 0, c.width, height));
        for (int i = 0; i < c.items; ++i) {
            const QRect r = items[i]->geometry();
            EXPECT_EQ(r.width(), 100) << i;
            EXPECT_EQ(r.top(), (i / c.columns) * 24) << i;
            EXPECT_LE(r.bottom(), height) << i;
            if (i % c.columns) {
                EXPECT_GE(r.left(), items[i - 1]->geometry().right() + 18) << i;
            }
        }
    }
}

TEST(ColumnFlowLayoutTest, AsksForOneColumnAtLeastAndAllColumnsAtBest) {
    QWidget parent;
    auto* layout = new ColumnFlowLayout(3, &parent);
    for (int width : {60, 140, 90, 100}) {
        auto* item = new QWidget(&parent);
        item->setFixedSize(width, 20);
        layout->addWidget(item);
    }
    // The widest item sets every column.
    EXPECT_EQ(layout->minimumSize(), QSize(140, 4 * 20 + 3 * 4));
    EXPECT_EQ(layout->sizeHint(), QSize(3 * 140 + 2 * 18, 2 * 20 + 4));
    // A hidden item takes no cell.
    layout->itemAt(1)->widget()->hide();
    EXPECT_EQ(layout->minimumSize(), QSize(100, 3 * 20 + 2 * 4));
}

}  // namespace
}  // namespace pelorin
