/*
 * Checks where the focus ring appears, that it fits its control and that it has the accent colour.
 * The fixture shows an active window and moves the focus with real Tab presses, because the
 * indicator listens to the application's focus changes and draws only in a window where the
 * keyboard moved the focus. Each test makes its own indicator after the window is up and before it
 * moves the focus. The last test asks drawsFor() directly and needs no window.
 */
#include "ui/kit/FocusIndicator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTest>
#include <QTreeView>

#include "ui/kit/CommandButton.h"
#include "ui/kit/LinkButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlusPopUpButton.h"
#include "ui/kit/WrappingCheckBox.h"

namespace pelorin {
namespace {

// A window with a standard button, a drawn round button, a link button and
// a list, in that order of the keyboard.
class FocusIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Palette::current();
        auto* row = new QHBoxLayout(&window_);
        push_ = new QPushButton("Push", &window_);
        mode_ = new CommandButton(&window_);
        mode_->setFixedSize(30, 30);
        link_ = LinkButton::linkButton("Open Website", Qt::AlignLeft, std::nullopt, &window_);
        list_ = new QTreeView(&window_);
        // Tab follows the order in which the widgets were created, not the layout: push, mode,
        // link, list, then push again. The same focus policy on all four lets both Tab and a click
        // reach them.
        for (QWidget* w : std::initializer_list<QWidget*>{push_, mode_, link_, list_}) {
            w->setFocusPolicy(Qt::StrongFocus);
            row->addWidget(w);
        }
        window_.resize(500, 120);
        window_.show();
        // Without an active window no widget has the keyboard, and tab() would have no widget to
        // send its key to.
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }
    // The current palette is shared by the whole process, so a look set by one test would
    // otherwise reach the next.
    void TearDown() override { Palette::setCurrent(saved_); }
    // Tab from the control with the keyboard, as the user does.
    void tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

    Palette saved_ = Palette::current();
    QWidget window_;
    QPushButton* push_ = nullptr;
    CommandButton* mode_ = nullptr;
    QAbstractButton* link_ = nullptr;
    QTreeView* list_ = nullptr;
};

TEST_F(FocusIndicatorTest, TheKeyboardsPlaceIsRingedOnControlsThatDoNotDrawIt) {
    FocusIndicator indicator;
    // A click's focus leaves no ring.
    QTest::mouseClick(mode_, Qt::LeftButton);
    // Focus given with a mouse reason does not mark the window as moved by the keyboard, which
    // focusMoved() asks for before it makes a ring.
    mode_->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(indicator.shownOn(), nullptr);

    // Starts on the first widget, so that the first Tab lands on the round button.
    push_->setFocus(Qt::MouseFocusReason);
    struct Step {
        const char* what;
        QWidget* focus;
        bool ringed;
    };
    // The last step wraps from the list round to the first button, and shows that the ring goes
    // away when the focus reaches a control that draws its own.
    const Step steps[] = {
        {"the drawn round button", mode_, true},
        {"the link button", link_, true},
        {"the list", list_, true},
        {"the style's own button", push_, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        tab();
        ASSERT_EQ(QApplication::focusWidget(), step.focus);
        EXPECT_EQ(indicator.shownOn(), step.ringed ? step.focus : nullptr);
        if (step.ringed) {
            ASSERT_NE(indicator.ring(), nullptr);
            // The ring is a child of its control, so its geometry is in the control's coordinates
            // and equals rect(), not the control's place in the window.
            EXPECT_EQ(indicator.ring()->geometry(), step.focus->rect());
        }
    }
    // The ring follows its control's size.
    tab();
    ASSERT_EQ(indicator.shownOn(), mode_);
    // Grows the button from 30 to 34; the resize event passes the indicator's event filter, which
    // fits the ring again.
    mode_->setFixedSize(34, 34);
    EXPECT_EQ(indicator.ring()->geometry(), mode_->rect());
}

TEST_F(FocusIndicatorTest, TheRingIsDrawnInTheAccentOfEitherLook) {
    FocusIndicator indicator;
    push_->setFocus(Qt::MouseFocusReason);
    tab();
    ASSERT_EQ(indicator.shownOn(), mode_);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const Palette palette = Palette::build({.useDarkMode = dark});
        // The ring reads the current palette each time it paints, so the ring already shown
        // changes colour without another focus move.
        Palette::setCurrent(palette);
        window_.update();
        // Grabbing the button also renders its children, the ring among them.
        const QImage picture = mode_->grab().toImage();
        // The ring's left edge, halfway down the round button.
        bool found = false;
        // The ellipse is inset from the button's circle, so a few columns are searched instead of
        // one: x from 0 to 6 in a picture 30 pixels wide.
        for (int x = 0; x < picture.width() / 4 && !found; ++x)
            found = Palette::similar(picture.pixelColor(x, picture.height() / 2), palette.accentColor);
        EXPECT_TRUE(found);
    }
}

TEST(FocusIndicatorKinds, RingsWhatTheStyleLeavesUndrawn) {
    QToolButton tool;
    PlusPopUpButton plus;
    QScrollArea pane;
    QCheckBox box("Box");
    WrappingCheckBox wrapping("Wrapping");
    struct Case {
        const char* what;
        const QWidget& control;
        bool ringed;
    };
    // A plain QToolButton is told from its subclasses by its meta-object, so the first two rows
    // differ although both are tool buttons.
    const Case cases[] = {
        {"a tool button the style draws", tool, false},
        {"a tool button that paints itself", plus, true},
        {"a scrolled pane", pane, true},
        {"a check box", box, false},
        {"a check box that draws its own focus", wrapping, false},
    };
    for (const Case& c : cases) EXPECT_EQ(FocusIndicator::drawsFor(c.control), c.ringed) << c.what;
}

}  // namespace
}  // namespace pelorin
