// Buttons that show images by state: the toggle button's image and
// opacity, the lock's two padlocks, the copy button's copied moment.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include "platform/testing/Eventually.h"
#include "ui/kit/CopyToClipboardButton.h"
#include "ui/kit/LPLockButton.h"
#include "ui/kit/LPToggleButton.h"

namespace pelorin {
namespace {

QIcon filled(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

TEST(ToggleButtonTest, ShowsTheAlternateImageWhileOnAndDimsAsAsked) {
    struct Row {
        const char* name;
        bool on;
        bool enabled;
        bool dims;
        QColor color;
        int alpha;
    } rows[] = {
        {"off", false, true, true, Qt::red, 255},
        {"on", true, true, true, Qt::blue, 255},
        {"off disabled", false, false, false, Qt::red, 128},
        {"on disabled, dimming", true, false, true, Qt::blue, 128},
        {"on disabled, not dimming", true, false, false, Qt::blue, 255},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LPToggleButton toggle;
        toggle.resize(20, 20);
        toggle.setImage(filled(Qt::red));
        toggle.setAlternateImage(filled(Qt::blue));
        toggle.setChecked(row.on);
        toggle.setEnabled(row.enabled);
        toggle.setDimsImageInActiveState(row.dims);
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        toggle.render(&image, {}, {}, QWidget::RenderFlags());
        const QColor pixel = image.pixelColor(10, 10);
        EXPECT_EQ(pixel.alpha(), row.alpha > 200 ? 255 : pixel.alpha());
        EXPECT_NEAR(pixel.alpha(), row.alpha, 2);
        EXPECT_EQ(QColor(pixel.red(), pixel.green(), pixel.blue()), row.color);
    }
}

// The open and the closed padlock are different drawings; a pressed lock
// changes colour, not drawing.
TEST(LockButtonTest, OnShowsOnlyTheClosedPadlock) {
    LPLockButton lock;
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

TEST(CopyToClipboardButtonTest, ShowsCopiedForAMomentAndCopiesItsText) {
    CopyToClipboardButton button;
    button.setTextToCopy([] { return QStringLiteral("npm install"); });
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QImage before = button.grab().toImage();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
    EXPECT_NE(button.grab().toImage(), before);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("npm install"));
    ASSERT_TRUE(testing::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !button.isChecked();
    }));
    EXPECT_EQ(button.grab().toImage(), before);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Copy to clipboard"));
}

}  // namespace
}  // namespace pelorin
