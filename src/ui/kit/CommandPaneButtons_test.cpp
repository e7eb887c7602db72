// The command pane's buttons: the command button's circle and icon, the
// rotating button's turns, the server button's circle, the preview
// button's click, hold and menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/UserDefaults.h"
#include "platform/testing/Eventually.h"
#include "platform/testing/LoopTesting.h"
#include "preview/ServerController.h"
#include "ui/kit/CommandButton.h"
#include "ui/kit/DrawnControl.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PreviewButton.h"
#include "ui/kit/RotatingButton.h"
#include "ui/kit/ServerButton.h"

namespace pelorin {
namespace {

// Each check first handles pending events for up to 20 ms, because timers in this thread fire only
// while its event loop runs.
bool spinUntil(const std::function<bool()>& condition) {
    return testing::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    });
}

// Of `candidates`, the colour nearest to `color`.
QColor nearest(const QColor& color, const std::vector<QColor>& candidates) {
    // The sum of the differences in red, green and blue; alpha is left out.
    auto distance = [&color](const QColor& c) {
        return std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue());
    };
    // The list must not be empty, since the end iterator would then be dereferenced. Of two
    // equally near colours the earlier one is taken.
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](const QColor& a, const QColor& b) { return distance(a) < distance(b); });
}

TEST(CommandButtonTest, CircleIsTheShorterSideCentredAlongTheLonger) {
    EXPECT_EQ(CommandButton::circleRect({40, 30}), QRectF(5, 0, 30, 30));
    EXPECT_EQ(CommandButton::circleRect({30, 40}), QRectF(0, 5, 30, 30));
    EXPECT_EQ(CommandButton::circleRect({32, 32}), QRectF(0, 0, 32, 32));
}

// The circle's colour (its leftmost pixels, halfway down) and the icon's
// (a filled square icon), light and dark.
TEST(CommandButtonTest, CircleAndIconColoursFollowStateAndSetting) {
    // The palette is shared by the whole process, so it is put back at the end; later tests would
    // otherwise run with the dark one.
    const Palette saved = Palette::current();
    for (bool dark : {false, true}) {
        const Palette p = Palette::build({.useDarkMode = dark});
        Palette::setCurrent(p);
        // Filled to its edges, so that the pixel read at its centre lies inside the stencil and
        // shows the tint.
        QPixmap square(12, 12);
        square.fill(Qt::black);
        struct Row {
            const char* name;
            bool on;
            bool down;
            bool enabled;
            bool colorCircle;
            QColor circle;
            QColor icon;
        } rows[] = {
            {"off", false, false, true, true, p.quaternaryLabelColor, p.secondaryLabelColor},
            {"on", true, false, true, true, p.accentColor, p.accentColor},
            {"pressed", false, true, true, true, p.secondaryLabelColor, p.secondaryLabelColor},
            {"on, plain circle", true, false, true, false, p.quaternaryLabelColor, p.accentColor},
            {"pressed, plain circle", false, true, true, false, p.quaternaryLabelColor, p.secondaryLabelColor},
            {"disabled", false, false, false, true, p.quaternaryLabelColor, p.quaternaryLabelColor},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (dark ? " (dark)" : " (light)"));
            CommandButton button;
            button.resize(32, 32);
            button.setIcon(QIcon(square));
            button.setIconSize({12, 12});
            // Must come before setChecked, which has no effect on a button that is not checkable.
            button.setCheckable(true);
            button.setChecked(row.on);
            // Sets the pressed look directly, without a mouse event and so without a click.
            button.setDown(row.down);
            button.setEnabled(row.enabled);
            button.setShouldColorOuterCircle(row.colorCircle);
            const QImage image = button.grab().toImage();
            // The circle's one visible point at its left, halfway down, is
            // smoothed: it is told by the colour it is nearest to.
            EXPECT_EQ(nearest(image.pixelColor(0, 16), {p.accentColor, p.secondaryLabelColor, p.quaternaryLabelColor}).rgb(),
                      row.circle.rgb())
                << "circle";
            // The icon of 12 in a button of 32 starts at (32 - 12) / 2 = 10 and ends at 21, so
            // this point is well within it.
            EXPECT_EQ(image.pixelColor(16, 16).rgb(), row.icon.rgb()) << "icon";
        }
    }
    Palette::setCurrent(saved);
}

TEST(RotatingButtonTest, TurnsUntilStoppedThenFinishesItsTurn) {
    RotatingButton button;
    button.setSpeed(0.05);
    QSignalSpy stopped(&button, &RotatingButton::rotationDidStop);
    button.startRotating();
    // A second start while turning must change nothing: the single stop below still ends the
    // rotation, with one signal.
    button.startRotating();
    EXPECT_TRUE(button.isRotating());
    // Several turns go by while no stop is asked.
    ASSERT_TRUE(spinUntil([&] { return button.angle() > 180; }));
    // An angle below 90 after one above 180 shows that a new turn has begun.
    ASSERT_TRUE(spinUntil([&] { return button.angle() < 90 && button.angle() > 0; }));
    EXPECT_TRUE(button.isRotating());
    EXPECT_EQ(stopped.count(), 0);

    // A start during a pending stop keeps the stop.
    button.stopRotating();
    button.startRotating();
    EXPECT_TRUE(button.isRotating());
    ASSERT_TRUE(spinUntil([&] { return !button.isRotating(); }));
    EXPECT_EQ(stopped.count(), 1);
    // The stop takes effect at the end of the turn, so the button rests at its starting angle.
    EXPECT_EQ(button.angle(), 0);

    // A finished stop leaves nothing pending: the button turns again, and its next stop is
    // reported once more, which makes two.
    button.startRotating();
    EXPECT_TRUE(button.isRotating());
    button.stopRotating();
    ASSERT_TRUE(spinUntil([&] { return !button.isRotating(); }));
    EXPECT_EQ(stopped.count(), 2);
}

// Starting (2) is yellow and running (4) green; every other state is the
// red of a server that is not running. Pressed, the circle fills with its
// border colour.
TEST(ServerButtonTest, CircleShowsTheServerState) {
    const Palette saved = Palette::current();
    const Palette p = Palette::build({});
    Palette::setCurrent(p);
    struct Row {
        int state;
        QColor fill;
        QColor border;
    } rows[] = {
        {0, p.statusRedFillColor, p.statusRedStrokeColor},       {1, p.statusRedFillColor, p.statusRedStrokeColor},
        {2, p.statusYellowFillColor, p.statusYellowStrokeColor}, {3, p.statusRedFillColor, p.statusRedStrokeColor},
        {4, p.statusGreenFillColor, p.statusGreenStrokeColor},   {5, p.statusRedFillColor, p.statusRedStrokeColor},
    };
    ServerButton button;
    button.resize(button.sizeHint());
    // The middle of the circle is read because it lies farthest from the border, whose colour
    // would otherwise mix in.
    const QPoint centre = ServerButton::circleRect(button.size()).center().toPoint();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        button.setServerState(row.state);
        // The row before left the button pressed, so this is cleared before the fill is read.
        button.setDown(false);
        EXPECT_EQ(button.grab().toImage().pixelColor(centre).rgb(), row.fill.rgb());
        button.setDown(true);
        EXPECT_EQ(button.grab().toImage().pixelColor(centre).rgb(), row.border.rgb());
    }
    Palette::setCurrent(saved);
}

// The button follows a real server controller from its start to running,
// and outlives it.
TEST(ServerButtonTest, FollowsTheServerControllersState) {
    UserDefaults defaults;
    ServerController::Hooks hooks;
    // The hooks give no project and no addresses and turn network watching off, so that the test
    // brings about the state changes itself with the restart below.
    hooks.activeProject = [] { return nullptr; };
    hooks.discoverAddresses = [] { return DiscoveredAddresses{}; };
    hooks.watchNetwork = false;
    auto controller = ServerController::make(defaults, hooks, 0, 0);
    ServerButton button;
    // A state set by hand first, so that the 0 read after the next call must come from the
    // controller.
    button.setServerState(4);
    button.setServerController(controller);
    EXPECT_EQ(button.serverState(), 0);
    std::vector<int> seen;
    // Records what the button shows, not the state passed in. The watch is added after the button
    // has its controller, so a first entry of 2 means that the button had already followed when
    // this callback ran.
    Subscription watch = controller->observeState([&](ServerState) { seen.push_back(button.serverState()); });
    controller->restartServers(false);
    ASSERT_TRUE(testing::runLoopUntil(
        [&] { return !controller->isRestarting() && controller->state() == ServerState::running; },
        std::chrono::seconds(30)));
    // Ends the test here if nothing was recorded, as front on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 2);
    EXPECT_EQ(button.serverState(), 4);
    // The watch ends before the test gives up its controller; after that the button must still
    // show the last state it was told.
    watch.cancel();
    controller.reset();
    EXPECT_EQ(button.serverState(), 4);
}

// Gives each test a shown button with a fixed list of two browsers and a callback that only notes
// the identifier chosen, so no browser is looked up or started. The mouse helpers act at points
// inside the 28 by 24 button.
class PreviewButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        button_.resize(28, 24);
        button_.setBrowsers([] {
            return std::vector<PreviewBrowser::Installed>{{"firefox.desktop", "Firefox", "firefox %u"},
                                                          {"chromium.desktop", "Chromium", "chromium %U"}};
        });
        button_.setPreviewInBrowser([this](const PreviewBrowser& browser) { chosen_.push_back(browser.identifier()); });
        button_.show();
    }
    void TearDown() override {
        // A failed assertion can end a test with its menu still open, so it is hidden while the
        // button exists.
        if (QMenu* menu = button_.browsersMenu()) menu->hide();
    }

    void press() { QTest::mousePress(&button_, Qt::LeftButton, {}, QPoint(10, 10)); }
    void release() { QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(10, 10)); }
    void drag() {
        // A move has no button of its own, hence NoButton, but the left one is reported as held,
        // which makes it a drag. It ends 2 pixels to the right of the press.
        QMouseEvent move(QEvent::MouseMove, QPointF(12, 10), button_.mapToGlobal(QPointF(12, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&button_, &move);
    }

    PreviewButton button_;
    std::vector<std::string> chosen_;
};

TEST_F(PreviewButtonTest, AQuickClickPreviewsAndShowsNoMenu) {
    QSignalSpy clicked(&button_, &QAbstractButton::clicked);
    press();
    EXPECT_TRUE(button_.isDown());
    release();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button_.isDown());
    // The hold timer of that press finds the button released.
    QTest::qWait(PreviewButton::holdMilliseconds + 100);
    EXPECT_EQ(button_.browsersMenu(), nullptr);
}

TEST_F(PreviewButtonTest, HoldingShowsTheBrowsersAndReleasingThenSendsNothing) {
    QSignalSpy clicked(&button_, &QAbstractButton::clicked);
    press();
    // An assertion rather than an expectation, because the lines below use the menu and would
    // follow a null pointer without it.
    ASSERT_TRUE(spinUntil([&] { return button_.browsersMenu() && button_.browsersMenu()->isVisible(); }));
    release();
    // Once the menu is open the release must not count as a click, or holding would preview at
    // once besides offering the choice.
    EXPECT_EQ(clicked.count(), 0);
    QStringList titles;
    for (QAction* item : button_.browsersMenu()->actions()) titles << item->text();
    EXPECT_EQ(titles, QStringList({"Firefox", "Chromium"}));

    // Index 1 is Chromium in the list given by the fixture; the callback is expected to get its
    // identifier, not its title.
    button_.browsersMenu()->actions().at(1)->trigger();
    // Triggering an action from code does not close its menu, so the test does; the button must
    // then have let go of the menu and be up again.
    button_.browsersMenu()->hide();
    EXPECT_EQ(chosen_, std::vector<std::string>{"chromium.desktop"});
    EXPECT_EQ(button_.browsersMenu(), nullptr);
    EXPECT_FALSE(button_.isDown());
}

TEST_F(PreviewButtonTest, DraggingShowsTheMenuAtOnceAndDismissingItReadiesTheNextClick) {
    QSignalSpy clicked(&button_, &QAbstractButton::clicked);
    press();
    drag();
    // Checked without waiting: sendEvent returns after the move is handled, so the menu must come
    // from the drag and not from the hold timer.
    ASSERT_NE(button_.browsersMenu(), nullptr);
    button_.browsersMenu()->hide();
    EXPECT_FALSE(button_.isDown());
    EXPECT_TRUE(chosen_.empty());

    press();
    release();
    // One click in all: the second press works normally after the dismissed menu, and the first
    // press, which turned into a drag, sent none.
    EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
}  // namespace pelorin
