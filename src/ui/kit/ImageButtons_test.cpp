// Buttons that show images by state: the lock's two padlocks, the copy
// button's copied moment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "platform/testing/Eventually.h"
#include "ui/kit/CopyToClipboardButton.h"
#include "ui/kit/LockButton.h"

namespace pelorin {
namespace {

// The open and the closed padlock are different drawings; a pressed lock
// changes colour, not drawing.
TEST(LockButtonTest, OnShowsOnlyTheClosedPadlock) {
    LockButton lock;
    lock.resize(18, 18);
    auto shape = [&lock] {
        const QImage image = lock.grab().toImage();
        QImage mask(image.size(), QImage::Format_Mono);
        QVector<bool> covered;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) covered.push_back(image.pixelColor(x, y) != image.pixelColor(0, 0));
        }
        return covered;
    };
    const auto open = shape();
    lock.setChecked(true);
    const auto closed = shape();
    lock.setDown(true);
    const auto closedPressed = shape();
    EXPECT_NE(open, closed);
    EXPECT_EQ(closed, closedPressed);
}

// The copying itself is the pane's action (the frameworks page's test).
TEST(CopyToClipboardButtonTest, ShowsCopiedForAMoment) {
    CopyToClipboardButton button;
    const QImage before = button.grab().toImage();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
    EXPECT_NE(button.grab().toImage(), before);
    ASSERT_TRUE(testing::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !button.isChecked();
    }));
    EXPECT_EQ(button.grab().toImage(), before);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy to clipboard"));
}

}  // namespace
}  // namespace pelorin
