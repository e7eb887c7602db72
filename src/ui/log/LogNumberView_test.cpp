#include "ui/log/LogNumberView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/kit/Palette.h"

namespace pelorin {
namespace {

using RT = LPCompilerResultType;

TEST(LogNumberViewTest, NumberIsNeverBelowOne) {
    struct Case {
        std::int64_t set;
        std::int64_t kept;
        const char* shown;
    } cases[] = {{0, 1, "1"}, {-5, 1, "1"}, {1, 1, "1"}, {999, 999, "999"}};
    for (const Case& c : cases) {
        LogNumberView badge;
        badge.setLogEntryNumber(c.set);
        EXPECT_EQ(badge.logEntryNumber(), c.kept) << c.set;
        EXPECT_EQ(badge.text().toStdString(), c.shown) << c.set;
    }
}

TEST(LogNumberViewTest, ChevronChangeIsReportedOnlyWhenItChanges) {
    LogNumberView badge;
    EXPECT_FALSE(badge.drawChevron());
    EXPECT_FALSE(badge.setDrawChevron(false));
    EXPECT_TRUE(badge.setDrawChevron(true));
    EXPECT_FALSE(badge.setDrawChevron(true));
    EXPECT_TRUE(badge.setDrawChevron(false));
}

// The badge drawn big enough to sample its fill, its border and its text.
QImage drawn(RT type, bool chevron, const Palette& palette) {
    QImage image(64, 36, QImage::Format_ARGB32);
    image.fill(palette.appBackgroundColor);
    QPainter painter(&image);
    LogNumberView badge;
    badge.setResultType(type);
    badge.setLogEntryNumber(8);
    badge.setDrawChevron(chevron);
    badge.paint(painter, QRectF(0, 0, 64, 36), palette);
    return image;
}

TEST(LogNumberViewTest, ColoursFollowTheResultLightAndDark) {
    for (bool dark : {false, true}) {
        const Palette palette = Palette::build({.useDarkMode = dark});
        struct Case {
            RT type;
            QColor fill;
            QColor border;
        } cases[] = {
            {RT::error, palette.statusRedFillColor, palette.statusRedStrokeColor},
            {RT::warning, palette.statusYellowFillColor, palette.statusYellowStrokeColor},
            {RT::success, palette.appBackgroundColor, palette.statusGreenStrokeColor},
            // No result yet looks like a success.
            {RT::none, palette.appBackgroundColor, palette.statusGreenStrokeColor},
        };
        for (const Case& c : cases) {
            const QImage image = drawn(c.type, false, palette);
            // Inside, away from the number; and on the left border's middle.
            EXPECT_TRUE(Palette::similar(image.pixelColor(6, 18), c.fill)) << dark << " " << toInt(c.type);
            EXPECT_TRUE(Palette::similar(image.pixelColor(0, 18), c.border)) << dark << " " << toInt(c.type);
        }
    }
}

TEST(LogNumberViewTest, ChevronTakesTheNumbersPlace) {
    const Palette palette = Palette::build({});
    const QImage number = drawn(RT::error, false, palette);
    const QImage chevron = drawn(RT::error, true, palette);
    EXPECT_NE(number, chevron);
    // The chevron's left arm runs down to its point at the bottom middle of
    // its 10 x 6 box, drawn in the colour the number would have.
    const QColor point = chevron.pixelColor(31, 19);
    EXPECT_TRUE(Palette::similar(point, palette.appBackgroundColor)) << point.name().toStdString();
}

}  // namespace
}  // namespace pelorin
