#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include "ui/kit/BackgroundScrollView.h"
#include "ui/kit/BackgroundView.h"
#include "ui/kit/Palette.h"
#include "ui/kit/testing/WidgetPixels.h"

namespace pelorin {
namespace {

using testing::pixelAt;
using testing::renderWidget;

// Every surface shows its palette colour, in the look current at the
// paint: switching looks needs nothing but a repaint.
TEST(BackgroundViewTest, SurfacesPaintThePalettesColourOfTheMoment) {
    const Palette saved = Palette::current();
    BackgroundScrollView app(BackgroundScrollView::Shade::app);
    BackgroundScrollView secondary(BackgroundScrollView::Shade::secondary);
    BackgroundScrollView tertiary(BackgroundScrollView::Shade::tertiary);
    BackgroundView appView(BackgroundView::Shade::app);
    BackgroundView secondaryView(BackgroundView::Shade::secondary);
    // The same views, repainted after each change of look.
    for (bool dark : {false, true, false}) {
        SCOPED_TRACE(dark);
        Palette::Inputs inputs;
        inputs.useDarkMode = dark;
        Palette::setCurrent(Palette::build(inputs));
        const Palette& p = Palette::current();
        struct Case {
            QWidget* view;
            QColor colour;
        };
        for (const Case& c : {Case{&app, p.appBackgroundColor}, Case{&secondary, p.appSecondaryPaneBackgroundColor},
                              Case{&tertiary, p.appTertiaryPaneBackgroundColor},
                              Case{&appView, p.appBackgroundColor},
                              Case{&secondaryView, p.appSecondaryPaneBackgroundColor}}) {
            SCOPED_TRACE(c.view->metaObject()->className());
            c.view->resize(60, 40);
            const QImage shown = renderWidget(*c.view);
            EXPECT_EQ(pixelAt(shown, 2, 2), c.colour);
            EXPECT_EQ(pixelAt(shown, 57, 37), c.colour);
        }
    }
    Palette::setCurrent(saved);
}

// A document shown with setDocumentView lets the colour show behind its
// own content.
TEST(BackgroundViewTest, TheScrollViewsColourShowsBehindItsDocument) {
    BackgroundScrollView view(BackgroundScrollView::Shade::tertiary);
    view.setWidgetResizable(true);
    auto* document = new QWidget;
    auto* layout = new QVBoxLayout(document);
    layout->addWidget(new QLabel("Output"));
    layout->addStretch();
    view.setDocumentView(document);
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(pixelAt(renderWidget(view), 150, 150), Palette::current().appTertiaryPaneBackgroundColor);
}

// Pressing and dragging on the background moves the window by the drag;
// a click in place leaves it where it was and reaches nothing behind.
TEST(BackgroundViewTest, DraggingTheBackgroundMovesTheWindow) {
    class Recorder : public QWidget {
    public:
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } window;
    auto* background = new BackgroundView(BackgroundView::Shade::secondary, &window);
    background->setGeometry(0, 0, 200, 100);
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(200, 100);
    window.move(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();

    // The pointer's place on the screen does not move with the window.
    const QPoint screenOrigin = background->mapToGlobal(QPoint(0, 0));
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(background->mapFromGlobal(screenOrigin + at)), QPointF(screenOrigin + at),
                          Qt::LeftButton, buttons, {});
        QApplication::sendEvent(background, &event);
    };
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_EQ(window.pos(), start);
    EXPECT_EQ(window.presses, 0);

    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseMove, {40, 30}, Qt::LeftButton);
    send(QEvent::MouseMove, {60, 40}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {60, 40}, Qt::NoButton);
    EXPECT_EQ(window.pos(), start + QPoint(50, 30));
    EXPECT_EQ(window.presses, 0);
}

}  // namespace
}  // namespace pelorin
