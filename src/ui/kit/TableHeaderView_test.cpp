#include <gtest/gtest.h>

#include <QImage>
#include <QStandardItemModel>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <memory>
#include <vector>

#include "ui/kit/Palette.h"
#include "ui/kit/TableHeaderView.h"

namespace pelorin {
namespace {

struct Column {
    const char* title;
    int width;
    Qt::Alignment alignment = {};
};

// A header of `width` with the columns given, shown and ready to grab.
class Header {
public:
    Header(const std::vector<Column>& columns, int width) : model_(0, static_cast<int>(columns.size())) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            model_.setHeaderData(static_cast<int>(i), Qt::Horizontal, QString::fromUtf8(columns[i].title));
            if (columns[i].alignment)
                model_.setHeaderData(static_cast<int>(i), Qt::Horizontal, int(columns[i].alignment),
                                     Qt::TextAlignmentRole);
        }
        view_.setModel(&model_);
        for (std::size_t i = 0; i < columns.size(); ++i) view_.resizeSection(static_cast<int>(i), columns[i].width);
        view_.setFixedSize(width, TableHeaderView::kHeight);
        view_.show();
    }
    TableHeaderView& view() { return view_; }
    QImage image() { return view_.grab().toImage(); }

private:
    QStandardItemModel model_;
    TableHeaderView view_;
};

bool isInk(QRgb pixel, const QColor& background) {
    const QColor c(pixel);
    return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
               std::abs(c.blue() - background.blue()) >
           90;
}

// Ink pixels in the columns [from, to) of the image.
int inkIn(const QImage& image, int from, int to, const QColor& background) {
    int count = 0;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y) count += isInk(image.pixel(x, y), background);
    return count;
}

// Separate runs of ink along row `y` between the columns [from, to).
int inkRuns(const QImage& image, int y, int from, int to, const QColor& background) {
    int runs = 0;
    bool inside = false;
    for (int x = from; x < to; ++x) {
        const bool ink = isInk(image.pixel(x, y), background);
        if (ink && !inside) ++runs;
        inside = ink;
    }
    return runs;
}

TEST(TableHeaderViewTest, SeparatorsStopShortOfTheHeaderEdgeAndHairlinesFollowTheLastColumn) {
    const Palette& palette = Palette::current();
    const QRgb tertiary = palette.tertiaryLabelColor.rgb();
    struct Case {
        const char* what;
        std::vector<Column> columns;
        std::vector<int> separators;  // the x of each separator drawn
        bool hairlines;               // drawn in the separator colour
    } cases[] = {
        {"one column", {{"A", 300}}, {}, false},
        {"three columns filling the header", {{"A", 100}, {"B", 100}, {"C", 100}}, {99, 199}, false},
        {"last column ending 4 short of the edge", {{"A", 100}, {"B", 100}, {"C", 96}}, {99, 199}, false},
        {"last column ending 60 short of the edge", {{"A", 80}, {"B", 80}, {"C", 80}}, {79, 159, 239}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Header header(c.columns, 300);
        const QImage image = header.image();
        const QRgb background = palette.appBackgroundColor.rgb();
        for (int x = 0; x < 300; ++x) {
            const bool separator = std::find(c.separators.begin(), c.separators.end(), x) != c.separators.end();
            if (separator) {
                for (int y : {3, 12, 20}) EXPECT_EQ(image.pixel(x, y), tertiary) << x << "," << y;
                // Inset 3 points at the top and the bottom.
                EXPECT_EQ(image.pixel(x, 2), background) << x;
                EXPECT_EQ(image.pixel(x, 21), background) << x;
            } else if (x % 20 == 19) {
                EXPECT_NE(image.pixel(x, 12), tertiary) << x;
            }
        }
        const QRgb hairline = c.hairlines ? tertiary : background;
        for (int x : {10, 150, 290}) {
            EXPECT_EQ(image.pixel(x, 0), hairline) << x;
            EXPECT_EQ(image.pixel(x, 23), hairline) << x;
        }
    }
}

TEST(TableHeaderViewTest, BackgroundIsThePaletteColourOfItsType) {
    const Palette& palette = Palette::current();
    struct Case {
        TableHeaderView::Background background;
        QColor colour;
    } cases[] = {
        {TableHeaderView::Background::appBackground, palette.appBackgroundColor},
        {TableHeaderView::Background::secondaryPaneBackground, palette.appSecondaryPaneBackgroundColor},
    };
    ASSERT_NE(palette.appBackgroundColor.rgb(), palette.appSecondaryPaneBackgroundColor.rgb());
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.background));
        Header header({{"A", 100}, {"B", 100}}, 200);
        header.view().setBackground(c.background);
        const QImage image = header.image();
        for (QPoint at : {QPoint(60, 12), QPoint(150, 3), QPoint(195, 20)}) EXPECT_EQ(image.pixel(at), c.colour.rgb());
    }
}

TEST(TableHeaderViewTest, TheSortColumnHasABoldShortenedTitleAndAChevronPointingTheSortWay) {
    const QColor background = Palette::current().appBackgroundColor;
    const QRect indicator = TableHeaderView::sortIndicatorRect(QRect(0, 0, 150, TableHeaderView::kHeight));
    ASSERT_EQ(indicator.x(), 137);
    const int titleEnd = 5 + int(TableHeaderView::titleRect(QRect(0, 0, 150, 24),
                                                            TableHeaderView::SortStyle::descending).width());

    Header unsorted({{"A title far too long for its narrow column", 150}, {"Size", 100}}, 250);
    const QImage plain = unsorted.image();
    EXPECT_GT(inkIn(plain, titleEnd, indicator.right() + 1, background), 0);  // the title runs on

    struct Case {
        Qt::SortOrder order;
        int topRuns;     // ink runs along the chevron's top row
        int bottomRuns;  // and along its bottom row
    } cases[] = {
        {Qt::DescendingOrder, 2, 1},  // pointing down
        {Qt::AscendingOrder, 1, 2},   // pointing up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        Header sorted({{"A title far too long for its narrow column", 150}, {"Size", 100}}, 250);
        sorted.view().setSortIndicatorShown(true);
        sorted.view().setSortIndicator(0, c.order);
        EXPECT_EQ(sorted.view().sortStyle(1), TableHeaderView::SortStyle::none);
        const QImage image = sorted.image();
        EXPECT_EQ(inkIn(image, titleEnd, indicator.x(), background), 0);
        EXPECT_GT(inkIn(image, indicator.x(), indicator.right() + 1, background), 0);
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (inkRuns(image, y, indicator.x(), indicator.right() + 1, background) == 0) continue;
            if (top < 0) top = y;
            bottom = y;
        }
        ASSERT_LT(top, bottom);
        EXPECT_EQ(inkRuns(image, top, indicator.x(), indicator.right() + 1, background), c.topRuns);
        EXPECT_EQ(inkRuns(image, bottom, indicator.x(), indicator.right() + 1, background), c.bottomRuns);
    }

    // The sort column's title is bold: the same short title takes more ink.
    Header regular({{"Name", 150}}, 150);
    Header bold({{"Name", 150}}, 150);
    bold.view().setSortIndicatorShown(true);
    bold.view().setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_GT(inkIn(bold.image(), 0, indicator.x() - 3, background),
              inkIn(regular.image(), 0, indicator.x() - 3, background) * 6 / 5);
}

TEST(TableHeaderViewTest, TitlesKeepTheirColumnsAlignment) {
    const QColor background = Palette::current().appBackgroundColor;
    struct Case {
        Qt::Alignment alignment;
        int inkFrom;  // the first column with ink lies in [inkFrom, inkTo)
        int inkTo;
    } cases[] = {
        {{}, 5, 12},  // left by default
        {Qt::AlignLeft, 5, 12},
        {Qt::AlignRight, 100, 145},
        {Qt::AlignHCenter, 40, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.alignment));
        Header header({{"Size", 150, c.alignment}, {"B", 50}}, 200);
        const QImage image = header.image();
        int first = -1;
        for (int x = 0; x < 145 && first < 0; ++x)
            if (inkIn(image, x, x + 1, background) > 0) first = x;
        EXPECT_GE(first, c.inkFrom);
        EXPECT_LT(first, c.inkTo);
    }
}

}  // namespace
}  // namespace pelorin
