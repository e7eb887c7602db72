#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "ui/kit/AutoWidthColumnDocumentView.h"

namespace pelorin {
namespace {

TEST(AutoWidthColumnDocumentViewTest, TheColumnIsTheMinimumOrAShareOfTheWidth) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double viewWidth, minimum, percentage;
        double threshold, width, x;
    } cases[] = {
        {1000, 500, 0.75, 666.666667, 750, 125},
        {600, 500, 0.75, 666.666667, 500, 50},
        {666, 500, 0.75, 666.666667, 500, 83},
        {667, 500, 0.75, 666.666667, 500.25, 83.375},
        {400, 500, 0.75, 666.666667, 500, -50},  // overhangs both sides
        {500, 300, 0.75, 400, 375, 62.5},
        {399, 300, 0.75, 400, 300, 49.5},
        {2000, 500, 0, inf, 500, 750},            // no share: always the minimum
        {800, 0, 0, std::nan(""), 0, 400},        // not a number: the share, here nothing
        {800, 500, 1, 500, 800, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewWidth << " " << c.minimum << " " << c.percentage);
        const double t = AutoWidthColumnDocumentView::threshold(c.minimum, c.percentage);
        if (std::isnan(c.threshold)) {
            EXPECT_TRUE(std::isnan(t));
        } else if (std::isinf(c.threshold)) {
            EXPECT_TRUE(std::isinf(t));
        } else {
            EXPECT_NEAR(t, c.threshold, 1e-4);
        }
        const QRectF column = AutoWidthColumnDocumentView::columnRect({c.viewWidth, 900}, QMarginsF(15, 46, 15, 0),
                                                                      c.minimum, c.percentage);
        EXPECT_DOUBLE_EQ(column.width(), c.width);
        EXPECT_DOUBLE_EQ(column.x(), c.x);
        EXPECT_DOUBLE_EQ(column.y(), 46);
        EXPECT_DOUBLE_EQ(column.bottom(), 900);
    }
}

// The real view: the column is placed on resizing and on changing any of
// the two settings; the side margins change nothing.
TEST(AutoWidthColumnDocumentViewTest, PlacesItsColumnAsTheSettingsSay) {
    AutoWidthColumnDocumentView view;
    // At first: a column of 500 at least, with 15 on either side, and 75% of
    // a wide page (the margins' top and bottom show in the geometry below).
    EXPECT_EQ(view.sizeHint().width(), 530);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.columnView()->geometry(), QRect(125, 46, 750, 554));
    view.resize(600, 600);
    EXPECT_EQ(view.columnView()->geometry(), QRect(50, 46, 500, 554));
    view.setColumnMinimumWidth(300);
    EXPECT_EQ(view.columnView()->geometry(), QRect(75, 46, 450, 554));
    view.setColumnMinimumMargins(QMarginsF(80, 10, 90, 20));
    EXPECT_EQ(view.columnView()->geometry(), QRect(75, 10, 450, 570));
}

// In a scroll area the page is as tall as its column's content at the
// column's width, plus the margins.
TEST(AutoWidthColumnDocumentViewTest, ThePageIsAsTallAsItsColumnsContent) {
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* page = new AutoWidthColumnDocumentView;
    auto* layout = new QVBoxLayout(page->columnView());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* block = new QWidget;
    block->setFixedHeight(700);
    layout->addWidget(block);
    scroll.setWidget(page);
    scroll.resize(1000, 400);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->height() == 746; }, 30000)) << page->height();
    EXPECT_EQ(page->columnView()->geometry().height(), 700);

    block->setFixedHeight(900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->height() == 946; }, 30000)) << page->height();
}

}  // namespace
}  // namespace pelorin
