// The kit's shapes: where their paths go, and what they paint.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>

#include "ui/kit/CheckShapeLayer.h"
#include "ui/kit/PlusShapeLayer.h"
#include "ui/kit/ShieldShapeLayer.h"
#include "ui/kit/VerticallyCenteredTextLayer.h"

namespace pelorin {
namespace {

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(ShapeLayerTest, PlusSignCrossesAtTheCeilingOfHalfItsLength) {
    for (auto [length, crossing] : {std::pair{9.0, 5.0}, std::pair{10.0, 5.0}, std::pair{11.0, 6.0}}) {
        SCOPED_TRACE(length);
        const PlusShapeLayer plus(length);
        EXPECT_EQ(plus.frame, QRectF(0, 0, length, length));
        ASSERT_EQ(plus.path.elementCount(), 4);
        EXPECT_EQ(QPointF(plus.path.elementAt(0)), QPointF(0, crossing));
        EXPECT_EQ(QPointF(plus.path.elementAt(1)), QPointF(length, crossing));
        EXPECT_EQ(QPointF(plus.path.elementAt(2)), QPointF(crossing, 0));
        EXPECT_EQ(QPointF(plus.path.elementAt(3)), QPointF(crossing, length));
    }
}

TEST(ShapeLayerTest, CheckMarkStrokeFollowsTheControlSize) {
    for (auto [size, width] : {std::pair{ControlSize::regular, 2.0}, std::pair{ControlSize::small, 1.8},
                               std::pair{ControlSize::mini, 1.8}}) {
        const CheckShapeLayer check({13, 13}, size);
        EXPECT_DOUBLE_EQ(check.checkmarkLayer().lineWidth, width);
        EXPECT_DOUBLE_EQ(check.checkmarkShadowLayer().lineWidth, width);
    }
    const auto p = CheckShapeLayer::points({20, 10});
    EXPECT_EQ(p[0], QPointF(5, 5.8));
    EXPECT_EQ(p[1], QPointF(8, 7.5));
    EXPECT_EQ(p[2], QPointF(14.4, 2.6));
}

// Recolouring the check leaves its shadow black; the shadow lies one point
// lower and only shows as much as its opacity.
TEST(ShapeLayerTest, RecolouredCheckKeepsABlackShadow) {
    CheckShapeLayer check({40, 40}, ControlSize::regular);
    check.setStrokeColor(Qt::red);
    EXPECT_EQ(check.checkmarkLayer().strokeColor, QColor(Qt::red));
    EXPECT_EQ(check.checkmarkShadowLayer().strokeColor, QColor(Qt::black));

    check.checkmarkShadowLayer().opacity = 1.0;
    QImage image = canvas(40, 40);
    {
        QPainter painter(&image);
        check.paint(painter);
    }
    const auto p = CheckShapeLayer::points({40, 40});
    // The middle of the long stroke is red; just below the bottom vertex,
    // out of the red stroke's reach, lies the shadow's black.
    const QColor stroke = image.pixelColor(((p[1] + p[2]) / 2).toPoint());
    EXPECT_GT(stroke.red(), 200);
    EXPECT_LT(stroke.green(), 30);
    const QColor shadow = image.pixelColor((p[1] + QPointF(0, 1)).toPoint());
    EXPECT_GT(shadow.alpha(), 128);
    EXPECT_LT(std::max({shadow.red(), shadow.green(), shadow.blue()}), 60);
}

// The shield is fitted with the aspect kept but scaled about the origin:
// 28 x 20 scales by 20 / 14 and is not centred across.
TEST(ShapeLayerTest, ShieldScalesAboutTheOrigin) {
    const ShieldShapeLayer shield({28, 20});
    const QRectF bounds = shield.path.boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 1e-9);
    EXPECT_NEAR(bounds.top(), 0, 1e-9);
    EXPECT_NEAR(bounds.width(), 20, 1e-9);
    EXPECT_NEAR(bounds.height(), 20, 1e-9);
    // The point at the bottom, (7, 14) in the design.
    EXPECT_TRUE(shield.path.contains(QPointF(10, 19.5)));
    EXPECT_FALSE(shield.path.contains(QPointF(24, 10)));
}

TEST(ShapeLayerTest, CentredTextMovesDownByHalfTheRoomLessATenthOfTheFont) {
    struct Row {
        double height;
        double fontSize;
        double shift;
    } rows[] = {{20, 10, 4}, {17, 12, 1.3}, {12, 12, -1.2}};
    for (const Row& row : rows) EXPECT_NEAR(VerticallyCenteredTextLayer::downwardShift(row.height, row.fontSize), row.shift, 1e-9);
}

TEST(ShapeLayerTest, ScaledShapeShrinksAboutItsCentreAndHiddenPaintsNothing) {
    ShapeLayer square;
    square.frame = QRectF(10, 10, 20, 20);
    square.path.addRect(0, 0, 20, 20);
    square.fillColor = Qt::blue;
    square.scale = 0.5;
    QImage image = canvas(40, 40);
    {
        QPainter painter(&image);
        square.paint(painter);
        square.hidden = true;
        square.frame.moveTo(0, 0);
        square.paint(painter);
    }
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(12, 12).alpha(), 0);
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
}

}  // namespace
}  // namespace pelorin
