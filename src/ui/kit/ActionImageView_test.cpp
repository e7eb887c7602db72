/*
 * Renders a 48 by 48 view holding a white picture and compares single pixels, one inside the
 * picture and one inside the corner triangle, as the view is hovered, pressed and disabled. A
 * second test counts the triggered() signals sent by press and release. White is the picture
 * because darkening then shows directly as lower lightness.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "ui/kit/ActionImageView.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

using testing::pixelAt;
using testing::renderWidget;

class ActionImageViewTest : public ::testing::Test {
protected:
    ActionImageViewTest() {
        QImage white(48, 48, QImage::Format_ARGB32);
        white.fill(Qt::white);
        view_.setImage(white);
        view_.resize(48, 48);
    }
    // Sends the enter event straight to the view, so the test does not depend on where the real
    // pointer is.
    void enter() {
        QEnterEvent event(QPointF(24, 24), QPointF(24, 24), QPointF(24, 24));
        QApplication::sendEvent(&view_, &event);
    }
    // The middle of the picture and the middle of the corner triangle.
    QColor centre() { return pixelAt(renderWidget(view_), 20, 20); }
    // Samples the centroid, which for this size is x = (45 + 37 + 41) / 3 = 41 and y = (37 + 37 +
    // 42) / 3, about 38.7.
    QColor triangle() {
        const QPolygonF t = ActionImageView::cornerTriangle(view_.size());
        const QPointF middle = (t[0] + t[1] + t[2]) / 3;
        return pixelAt(renderWidget(view_), middle.x(), middle.y());
    }

    ActionImageView view_;
};

// Plain, under the pointer, pressed: the picture darkens by steps and the
// triangle shows (darker while pressed). Disabled, none of it shows.
TEST_F(ActionImageViewTest, DarkensAndShowsTheTriangleUnderThePointer) {
    const QColor plain = centre();
    EXPECT_EQ(plain, QColor(Qt::white));
    EXPECT_EQ(triangle(), QColor(Qt::transparent)) << "the corner lies outside the circle";

    enter();
    const QColor hovered = centre();
    EXPECT_LT(hovered.lightness(), plain.lightness());
    // The grey is 0.4 of 255, which is 102; while pressed it is 0.1 of 255, about 26. The
    // tolerance of 2 covers rounding.
    EXPECT_NEAR(triangle().red(), 102, 2);

    QTest::mousePress(&view_, Qt::LeftButton, {}, QPoint(24, 24));
    EXPECT_LT(centre().lightness(), hovered.lightness());
    EXPECT_NEAR(triangle().red(), 26, 2);
    QTest::mouseRelease(&view_, Qt::LeftButton, {}, QPoint(24, 24));

    // The test sends no leave event, so the enabled check in paintEvent has to hide the hover
    // look.
    view_.setEnabled(false);
    QTest::mousePress(&view_, Qt::LeftButton, {}, QPoint(24, 24));
    EXPECT_EQ(centre(), plain);
    EXPECT_EQ(triangle(), QColor(Qt::transparent));
}

TEST_F(ActionImageViewTest, ReleasingSendsTheActionWhereverThePointerIs) {
    QSignalSpy triggered(&view_, &ActionImageView::triggered);
    QTest::mousePress(&view_, Qt::LeftButton, {}, QPoint(24, 24));
    EXPECT_TRUE(view_.isPressed());
    EXPECT_EQ(triggered.count(), 0);
    // The point lies far outside the 48 by 48 view, yet the release must still count.
    QTest::mouseMove(&view_, QPoint(200, 200));
    QTest::mouseRelease(&view_, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_FALSE(view_.isPressed());
    // Must hold before front() is called, which needs a non-empty list.
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered.front().front().value<ActionImageView*>(), &view_);

    view_.setEnabled(false);
    QTest::mousePress(&view_, Qt::LeftButton, {}, QPoint(24, 24));
    QTest::mouseRelease(&view_, Qt::LeftButton, {}, QPoint(24, 24));
    EXPECT_EQ(triggered.count(), 1);
}

}  // namespace
}  // namespace pelorin
