#include "ui/kit/RowDragStarter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <vector>

namespace pelorin {
namespace {

// What a row sees before any drag starts: which moves it must pass on,
// which the starter keeps, and that a refused drag disarms the press.
// (A started drag runs the platform's drag loop, so no case reaches it.)
TEST(RowDragStarterTest, MovesArePassedOnUnlessAnArmedPressIsBeingDragged) {
    const int far = QApplication::startDragDistance() + 5;
    struct Step {
        enum Kind { press, move } kind;
        Qt::MouseButton button;  // the press's button, or the one held while moving
        int dx;
        bool handled;  // the move's answer
    };
    struct Case {
        std::string name;
        bool dragAllowed;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a move without a press", true, {{Step::move, Qt::LeftButton, far, false}}},
        {"a right-button press does not arm", true,
         {{Step::press, Qt::RightButton, 0, false}, {Step::move, Qt::LeftButton, far, false}}},
        {"the button was let go", true,
         {{Step::press, Qt::LeftButton, 0, false}, {Step::move, Qt::NoButton, far, false}}},
        {"within the drag distance", true,
         {{Step::press, Qt::LeftButton, 0, false}, {Step::move, Qt::LeftButton, 1, true}}},
        {"a refused drag disarms the press", false,
         {{Step::press, Qt::LeftButton, 0, false},
          {Step::move, Qt::LeftButton, far, true},
          {Step::move, Qt::LeftButton, far + 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        row.resize(200, 40);
        RowDragStarter starter;
        int askedToDrag = 0;
        int identityAsked = 0;
        const auto canDrag = [&] {
            ++askedToDrag;
            return c.dragAllowed;
        };
        const auto identity = [&] {
            ++identityAsked;
            return QString("row");
        };
        const QPointF origin(10, 10);
        for (const Step& s : c.steps) {
            const QPointF at = origin + QPointF(s.dx, 0);
            if (s.kind == Step::press) {
                QMouseEvent event(QEvent::MouseButtonPress, at, at, s.button, s.button, Qt::NoModifier);
                starter.press(&event);
            } else {
                QMouseEvent event(QEvent::MouseMove, at, at, Qt::NoButton, s.button, Qt::NoModifier);
                EXPECT_EQ(starter.move(&row, &event, canDrag, identity), s.handled);
            }
        }
        EXPECT_EQ(askedToDrag, c.dragAllowed ? 0 : 1);
        EXPECT_EQ(identityAsked, 0);
    }
}

}  // namespace
}  // namespace pelorin
