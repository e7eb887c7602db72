/*
 * Checks link buttons through what they cause: recorded desktop calls, signals, the clipboard and
 * painted pixels. The fixture puts a recorder in place of the desktop services for each test and
 * the former ones back afterwards, so a click opens no real browser. The geometry test calls a
 * static function and needs neither.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "platform/RecordingDesktopServices.h"
#include "ui/kit/DrawnControl.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Palette.h"

namespace pelorin {
namespace {

class LinkButtonTest : public ::testing::Test {
protected:
    // install() hands back the services in force until then; they are held here for TearDown.
    void SetUp() override { previous_ = DesktopServices::install(desktop_); }
    void TearDown() override { DesktopServices::install(previous_); }

    // The button has no parent, so the returned pointer is its only owner.
    std::unique_ptr<LinkButton> make(const std::optional<QString>& address) {
        return std::unique_ptr<LinkButton>(LinkButton::linkButton("Learn More", Qt::AlignLeft, address));
    }

    std::shared_ptr<RecordingDesktopServices> desktop_ = std::make_shared<RecordingDesktopServices>();
    std::shared_ptr<DesktopServices> previous_;
};

// Only web addresses leave the application, however the click comes.
TEST_F(LinkButtonTest, ClickOpensOnlyHttpAndHttpsAddresses) {
    // The rows cover a scheme in capitals, schemes other than http and https, an address without a
    // scheme, one without a host, and an empty one, which still counts as an address and so sends
    // no action.
    struct Row {
        const char* address;
        bool opens;
    } rows[] = {
        {"https://example.com/docs", true},
        {"http://localhost:5757/index.html", true},
        {"HTTPS://Example.com", true},
        {"javascript:alert(1)", false},
        {"JavaScript://example.com/%0Aalert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/file", false},
        {"mailto:someone@example.com", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"example.com", false},
        {"http:///no-host", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        // The recorder is shared by the rows, so each starts with an empty list.
        desktop_->clear();
        auto link = make(QString::fromUtf8(row.address));
        QSignalSpy triggered(link.get(), &LinkButton::triggered);
        QTest::mouseClick(link.get(), Qt::LeftButton);
        link->click();  // as the keyboard or a script clicks
        const std::vector<DesktopCall> expected(row.opens ? 2 : 0, DesktopCall{"openURL", {row.address}});
        EXPECT_EQ(desktop_->calls(), expected);
        EXPECT_EQ(triggered.count(), 0) << "a button with an address sends no action";
    }
}

TEST_F(LinkButtonTest, WithoutAnAddressAClickSendsTheActionAndNoMenuShows) {
    auto link = make(std::nullopt);
    QSignalSpy triggered(link.get(), &LinkButton::triggered);
    QTest::mouseClick(link.get(), Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(desktop_->calls().empty());
    EXPECT_EQ(link->contextMenu(), nullptr);

    // Released outside: nothing.
    link->resize(100, 17);
    QTest::mousePress(link.get(), Qt::LeftButton, {}, QPoint(5, 5));
    // The move carries the held left button, without which the button would ignore it and not
    // learn that the pointer has left.
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 5), link->mapToGlobal(QPointF(300, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(link.get(), &move);
    QTest::mouseRelease(link.get(), Qt::LeftButton, {}, QPoint(300, 5));
    // Still the one from the first click.
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(LinkButtonTest, CopyLinkPutsExactlyTheAddressOnTheClipboard) {
    auto link = make(QStringLiteral("https://example.com/a?b=c#d"));
    QMenu* menu = link->contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* copy = menu->actions().front();
    EXPECT_EQ(copy->text(), QStringLiteral("Copy Link"));
    // A known text first, so that an address left on the clipboard earlier cannot pass the check.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.com/a?b=c#d"));

    // Its menu item is off while the button is disabled; an address taken
    // away takes the menu with it.
    link->setEnabled(false);
    // The item's state is set in answer to this signal, so sending it by hand checks the state
    // without opening a menu.
    emit menu->aboutToShow();
    EXPECT_FALSE(copy->isEnabled());
    link->setLinkURLString(std::nullopt);
    EXPECT_EQ(link->contextMenu(), nullptr);
}

TEST_F(LinkButtonTest, TextTakesTheLinkColourOnlyWhileEnabledInTheMainWindow) {
    // The palette is shared by the whole process, so it is put back at the end. The checks in
    // between are EXPECTs, which do not leave the test before that.
    const Palette saved = Palette::current();
    const Palette p = Palette::build({});
    Palette::setCurrent(p);
    auto link = make(QStringLiteral("https://example.com"));
    link->setText(QStringLiteral("MMMM HHHH"));
    struct Row {
        const char* name;
        bool down;
        bool main;
        bool enabled;
        QColor color;
    } rows[] = {
        {"enabled", false, true, true, p.linkTextColor},
        {"pressed", true, true, true, p.primaryLabelColor},
        {"window not main", false, false, true, p.primaryLabelColor},
        {"disabled", false, true, false, p.quaternaryLabelColor},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // One button serves every row, so each row sets the enabled flag, the press and the window
        // afresh.
        link->setEnabled(true);
        link->setDown(row.down);
        link->setEnabled(row.enabled);
        link->setProperty(DrawnControl::mainWindowProperty, row.main);
        const QImage image = link->grab().toImage();
        // Smoothed edges blend with the background, so one pixel of exactly the expected colour is
        // enough.
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y) {
            for (int x = 0; x < image.width() && !found; ++x) found = image.pixelColor(x, y).rgb() == row.color.rgb();
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(link->cursor().shape(), row.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    Palette::setCurrent(saved);
}

TEST(LinkButtonGeometryTest, TextFrameIsCentredAndRoundedUp) {
    // (17 - 16.8) / 2 = 0.1 rounds up to 1, while (30 - 14) / 2 is 8 already.
    EXPECT_EQ(LinkButton::textFrame({100, 17}, 12), QRectF(0, 1, 100, 16.8));
    EXPECT_EQ(LinkButton::textFrame({80, 30}, 10), QRectF(0, 8, 80, 14));
}

}  // namespace
}  // namespace pelorin
